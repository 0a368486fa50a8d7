// The device tree of the broadcast and talk-redirect dialogs: root, devices by login state and
// their audio channels, numbered as voice/voice_talk.h says.
#pragma once

#include <mfc/mfc.h>

#include <functional>

namespace voice {

struct VoiceTreeTexts {
  const char* root;
  const char* workStateFailLog;
};

// Empties and fills the tree; `checked(device, channelIndex)` gives a channel's check.
void buildVoiceTree(CTreeCtrl& tree, CImageList& images, const VoiceTreeTexts& texts,
                    const std::function<bool(int, int)>& checked);
// The item a click on the tree hit, selected; *newCheck is the opposite of its check, and the
// item shows it unless the click was on its check box (the tree toggles that itself).
HTREEITEM clickedVoiceItem(CTreeCtrl& tree, bool* newCheck);

}  // namespace voice
