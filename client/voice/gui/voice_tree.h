// The device tree of the broadcast and talk-redirect dialogs: root, devices by login state and
// their audio channels, numbered as voice/voice_talk.h says.
#pragma once

#include <mfc/check_boxes.h>
#include <mfc/mfc.h>

#include <functional>

struct DEVICE_RECORD;

namespace voice {

// Audio channels a device's loops reach: what it has, at most the two the records hold.
int audioChannels(const DEVICE_RECORD& d);
// A line of the main window's log, while the window is there.
void addLog(int device, int level, const char* fmt, int value = 0);

struct VoiceTreeTexts {
  const char* root;
  const char* workStateFailLog;
};

// Empties and fills the tree; `checked(device, channelIndex)` gives a channel's check.
void buildVoiceTree(CTreeCtrl& tree, CImageList& images, const VoiceTreeTexts& texts,
                    const std::function<bool(int, int)>& checked);
// What the user changed on the tree: the item, the check it is to have, and whether the tree
// toggles the item's box itself once the notification returns (a click on the box, Space).
struct VoiceHit {
  HTREEITEM item = nullptr;
  bool on = false;
  bool boxToggles = false;
};
// NM_CLICK: the item under the cursor, selected. TVN_KEYDOWN: Space on the selected item; any
// other key gives no item. The item shows its new check at once.
VoiceHit voiceTreeHit(CTreeCtrl& tree, const NMHDR* nm);
// Whether `msg` is the repeat of a Space held on the tree (a key-down with bit 30 of lParam set).
// The dialogs drop it before the tree sees it: a hold toggles a channel once, as a press does,
// and the box, which the tree would toggle on every repeat, stays with it.
bool heldSpaceRepeat(const CTreeCtrl& tree, const MSG* msg);
// After the handler has set the checks it means: the item whose box the tree toggles next is set
// to the opposite, so that the toggle leaves it showing `on`.
void finishVoiceHit(CTreeCtrl& tree, const VoiceHit& hit);

}  // namespace voice
