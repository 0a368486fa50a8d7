// The tree of devices with check boxes that the time sync, arming and configuration-file dialogs
// share: a root (item data 0) and one item per used device entry, 2000 + index when logged in
// (picture 2), 1000 + index when not (picture 1). Only logged-in devices can be checked; a click
// on the root checks or unchecks every logged-in device.
#pragma once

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
  // Device items whose box is on, in tree order.
  struct Checked {
    HTREEITEM item;
    int deviceIndex;
  };
  std::vector<Checked> checked() const;
  static int deviceOf(DWORD_PTR data) { return data >= 1000 ? static_cast<int>(data % 1000) : -1; }

 private:
  CTreeCtrl& tree_;
  CImageList images_;
};

}  // namespace client::config
