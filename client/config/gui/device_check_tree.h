// The tree of devices with check boxes that the time sync, arming and configuration-file dialogs
// share: a root (item data 0) and one item per used device entry, 2000 + index when logged in
// (picture 2), 1000 + index when not (picture 1). Only logged-in devices can be checked; a click
// on the root checks or unchecks every logged-in device.
#pragma once

#include <mfc/check_boxes.h>
#include <mfc/mfc.h>

#include <vector>

namespace client::config {

class DeviceCheckTree {
 public:
  explicit DeviceCheckTree(CTreeCtrl& tree) : tree_(tree) {}
  // Fills the tree from g_DeviceTable and expands it.
  void build(const char* rootText);
  // The NM_CLICK handler: the item under the cursor is selected and its check follows the rules
  // above. The device index of a device item clicked, -1 for the root, -2 for no item.
  int onClick();
  // The TVN_KEYDOWN handler: Space on the selected item follows the same rules (the tree toggles
  // the box itself after the notification). The same results as onClick; -2 for any other key.
  int onKeyDown(const NMHDR* nm);
  // NM_CLICK or TVN_KEYDOWN, for a handler mapped to both.
  int onNotify(const NMHDR* nm) {
    return nm != nullptr && nm->code == TVN_KEYDOWN ? onKeyDown(nm) : onClick();
  }
  // Device items whose box is on, in tree order.
  struct Checked {
    HTREEITEM item;
    int deviceIndex;
  };
  std::vector<Checked> checked() const;
  static int deviceOf(DWORD_PTR data) { return data >= 1000 ? static_cast<int>(data % 1000) : -1; }

 private:
  // Sets the checks for `item`, whose box the tree toggles after the notification when `boxToggles`.
  int apply(HTREEITEM item, bool boxToggles);

  CTreeCtrl& tree_;
  CImageList images_;
};

}  // namespace client::config
