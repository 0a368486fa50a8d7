/*
 * Fills a check-box tree from g_DeviceTable and keeps its ticks in line with each device's login
 * state. Clicks and the Space key both end in apply, which reads the tick before the tree's own
 * toggle and sets the box so that the toggle lands on the wanted state. Login state is read from
 * the table at that moment, not from the item data set by build.
 */
#include "device_check_tree.h"

#include <shell/client_records.h>

#include <widgets/tree_images.h>

namespace client::config {

namespace {
constexpr int kLoggedIn = 2, kLoggedOut = 1;
}  // namespace

void DeviceCheckTree::build(const char* rootText) {
  // Root, device not logged in, device logged in.
  client::fillTreeSquares(images_, {0xFF3060C0, 0xFF808080, 0xFF20A020});
  tree_.SetImageList(&images_, TVSIL_NORMAL);
  tree_.DeleteAllItems();
  HTREEITEM root = tree_.InsertItem(rootText, 0, 0);
  tree_.SetItemData(root, 0);
  for (int d = 0; d < MAX_DEVICES; ++d) {
    const DEVICE_RECORD& dev = g_DeviceTable[d];
    if (dev.channelCount == -1) continue;
    const bool in = dev.loginId >= 0;
    HTREEITEM item = tree_.InsertItem(dev.name, in ? kLoggedIn : kLoggedOut, in ? kLoggedIn : kLoggedOut, root);
    // The bases keep device 0 apart from the root, whose data is 0.
    tree_.SetItemData(item, static_cast<DWORD_PTR>((in ? 2000 : 1000) + d));
  }
  tree_.Expand(root, TVE_EXPAND);
}

int DeviceCheckTree::onClick() {
  CPoint p;
  GetCursorPos(&p);
  tree_.ScreenToClient(&p);
  UINT hit = 0;
  HTREEITEM item = tree_.HitTest(p, &hit);
  if (!item) return -2;
  tree_.SelectItem(item);
  return apply(item, (hit & TVHT_ONITEMSTATEICON) != 0);
}

int DeviceCheckTree::onKeyDown(const NMHDR* nm) {
  if (nm == nullptr || reinterpret_cast<const NMTVKEYDOWN*>(nm)->wVKey != VK_SPACE) return -2;
  HTREEITEM item = tree_.GetSelectedItem();
  return item ? apply(item, true) : -2;
}

int DeviceCheckTree::apply(HTREEITEM item, bool boxToggles) {
  const BOOL before = tree_.GetCheck(item);
  // What this sets is what the box must show afterwards, so a box the tree toggles next is set to
  // the opposite first.
  auto show = [&](HTREEITEM i, BOOL state) { tree_.SetCheck(i, (i == item && boxToggles) ? !state : state); };
  const DWORD_PTR data = tree_.GetItemData(item);
  if (data == 0) {
    const BOOL now = !before;
    show(item, now);
    // The tree toggles only the clicked item, so the children get their final state directly.
    // Devices not logged in keep theirs.
    for (HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c))
      if (g_DeviceTable[deviceOf(tree_.GetItemData(c))].loginId >= 0) tree_.SetCheck(c, now);
    return -1;
  }
  const int d = deviceOf(data);
  // For a device not logged in the wanted state is the old one, so the toggle is cancelled out.
  show(item, g_DeviceTable[d].loginId >= 0 ? !before : before);
  return d;
}

std::vector<DeviceCheckTree::Checked> DeviceCheckTree::checked() const {
  std::vector<Checked> out;
  HTREEITEM root = tree_.GetRootItem();
  if (!root) return out;
  for (HTREEITEM c = tree_.GetChildItem(root); c; c = tree_.GetNextSiblingItem(c))
    if (tree_.GetCheck(c)) out.push_back({c, deviceOf(tree_.GetItemData(c))});
  return out;
}

}  // namespace client::config
