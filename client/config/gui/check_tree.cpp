#include "check_tree.h"

namespace client::config {

void CheckTree::onClick(int* flags, int count) {
  CPoint p;
  GetCursorPos(&p);
  tree_.ScreenToClient(&p);
  UINT hit = 0;
  HTREEITEM item = tree_.HitTest(p, &hit);
  if (!item) return;
  tree_.SelectItem(item);
  const BOOL before = tree_.GetCheck(item);
  const bool onBox = (hit & TVHT_ONITEMSTATEICON) != 0;
  if (readOnly_) {
    // The tree toggles a clicked box after this notification: undo it by toggling first.
    if (onBox) tree_.SetCheck(item, !before);
    return;
  }
  const int index = static_cast<int>(tree_.GetItemData(item) % 1000);
  if (index >= 0 && index < count) flags[index] = before ? 0 : 1;
  if (!onBox) tree_.SetCheck(item, !before);
}

void CheckTree::onKeyDown(const NMHDR* nm, int* flags, int count) {
  if (nm == nullptr || reinterpret_cast<const NMTVKEYDOWN*>(nm)->wVKey != VK_SPACE) return;
  HTREEITEM item = tree_.GetSelectedItem();
  if (!item) return;
  const BOOL before = tree_.GetCheck(item);
  if (readOnly_) {
    // The tree toggles the box after this notification: undo it by toggling first.
    tree_.SetCheck(item, !before);
    return;
  }
  const int index = static_cast<int>(tree_.GetItemData(item) % 1000);
  if (index >= 0 && index < count) flags[index] = before ? 0 : 1;
}

}  // namespace client::config
