/*
 * Builds a tree of devices and audio channels with check boxes, and turns clicks and Space into
 * check changes. The order for one notification is voiceTreeHit, then the caller's own check
 * changes, then finishVoiceHit last, because the control may still toggle the box once the handler
 * returns. The number stored with each item tells root, device and channel apart.
 */
#include "voice_tree.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <voice/voice_talk.h>

#include <MVNetSDK.h>

#include <widgets/tree_images.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace voice {

int audioChannels(const DEVICE_RECORD& d) { return std::clamp(d.audioChannelCount, 0, 2); }

void addLog(int device, int level, const char* fmt, int value) {
  if (g_pMainDlg) g_pMainDlg->AddLog(device, level, fmt, value);
}

namespace {
// Root, device not logged in, device logged in, audio channel.
void fillImages(CImageList& list) { client::fillTreeSquares(list, {0xFF3060C0, 0xFF808080, 0xFF20A020, 0xFFE0A000}); }
}  // namespace

void buildVoiceTree(CTreeCtrl& tree, CImageList& images, const VoiceTreeTexts& texts,
                    const std::function<bool(int, int)>& checked) {
  fillImages(images);
  tree.SetImageList(&images, TVSIL_NORMAL);
  tree.DeleteAllItems();
  HTREEITEM root = tree.InsertItem(texts.root, 0, 0);
  tree.SetItemData(root, kRootNumber);
  for (int d = 0; d < MAX_DEVICES; ++d) {
    DEVICE_RECORD& dev = g_DeviceTable[d];
    // A channelCount of -1 marks a table slot to leave out of the tree.
    if (dev.channelCount == -1) continue;
    const bool in = dev.loginId >= 0;
    HTREEITEM item = tree.InsertItem(dev.name, in ? 2 : 1, in ? 2 : 1, root);
    tree.SetItemData(item, static_cast<DWORD_PTR>(deviceNumber(d, in)));
    if (!in) continue;
    auto ws = std::make_unique<DEVICE_WORK_STATE>();
    std::memset(ws.get(), 0, sizeof(*ws));
    // A failed query is logged and the zeroes are restored, so the device still gets its channels,
    // each with state 0 and the text "not used".
    if (!MVNET_GetDVRWorkState_V30(dev.loginId, ws.get())) {
      if (g_pMainDlg) g_pMainDlg->AddLog(d, 2, "%s", texts.workStateFailLog);
      std::memset(ws.get(), 0, sizeof(*ws));
    }
    for (int i = 1; i <= dev.audioChannelCount && i <= 2; ++i) {
      const uint8_t state = ws->audioChanStates[i - 1];
      HTREEITEM ch = tree.InsertItem(channelText(i, state).c_str(), 3, 3, item);
      tree.SetItemData(ch, static_cast<DWORD_PTR>(channelNumber(i, state)));
      // Texts and numbers count channels from 1, the callback from 0: "audio2" asks for checked(d,
      // 1).
      tree.SetCheck(ch, checked(d, i - 1) ? TRUE : FALSE);
    }
    tree.Expand(item, TVE_EXPAND);
  }
  tree.Expand(root, TVE_EXPAND);
}

VoiceHit voiceTreeHit(CTreeCtrl& tree, const NMHDR* nm) {
  VoiceHit hit;
  if (nm != nullptr && nm->code == TVN_KEYDOWN) {
    if (reinterpret_cast<const NMTVKEYDOWN*>(nm)->wVKey != VK_SPACE) return hit;
    hit.item = tree.GetSelectedItem();
    hit.boxToggles = true;
  } else {
    POINT pt;
    GetCursorPos(&pt);
    tree.ScreenToClient(&pt);
    UINT flags = 0;
    hit.item = tree.HitTest(CPoint(pt.x, pt.y), &flags);
    if (!hit.item) return hit;
    tree.SelectItem(hit.item);
    hit.boxToggles = (flags & TVHT_ONITEMSTATEICON) != 0;
  }
  if (!hit.item) return hit;
  // The handler runs before the control's own toggle, so the box still shows the old check and the
  // new one is its opposite.
  hit.on = !tree.GetCheck(hit.item);
  tree.SetCheck(hit.item, hit.on ? TRUE : FALSE);
  return hit;
}

bool heldSpaceRepeat(const CTreeCtrl& tree, const MSG* msg) {
  // The null test matters because a tree without a window also gives a null handle, which would
  // equal the hwnd of a thread message.
  return msg != nullptr && msg->hwnd != nullptr && msg->hwnd == tree.GetSafeHwnd() && msg->message == WM_KEYDOWN &&
         msg->wParam == VK_SPACE && (msg->lParam & (1L << 30)) != 0;
}

void finishVoiceHit(CTreeCtrl& tree, const VoiceHit& hit) {
  // Flips the check now shown, not hit.on, so a check the handler changed its mind about survives
  // too: left on, it is set off here and the control turns it on again.
  if (hit.item && hit.boxToggles) tree.SetCheck(hit.item, tree.GetCheck(hit.item) ? FALSE : TRUE);
}

}  // namespace voice
