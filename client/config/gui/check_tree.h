// A tree of check boxes over a copy of flags (alarm outputs, record channels): each item's data
// names its flag. A click on an item, on its box or its label, sets the flag to the opposite of
// the tick it had before the click and leaves the box showing that, toggled once; so does Space
// on the selected item. The tree is
// rebuilt by its owner when the dialog is shown and when the flags change, never while painting.
#pragma once

#include <mfc/check_boxes.h>
#include <mfc/mfc.h>

#include <functional>

namespace client::config {

class CheckTree {
 public:
  explicit CheckTree(CTreeCtrl& tree) : tree_(tree) {}
  // Items whose flags may not change (a user without the right): clicks change nothing.
  void setReadOnly(bool on) { readOnly_ = on; }
  // The NM_CLICK handler: hit-tests the cursor; flags[data % 1000] (0..count-1) := the new state.
  // The tree toggles a clicked box itself after the notification; a label click is toggled here.
  void onClick(int* flags, int count);
  // The TVN_KEYDOWN handler: Space toggles the selected item's box after the notification, so
  // its flag takes the opposite of the tick it shows now.
  void onKeyDown(const NMHDR* nm, int* flags, int count);
  // NM_CLICK or TVN_KEYDOWN, for a handler mapped to both.
  void onNotify(const NMHDR* nm, int* flags, int count) {
    nm != nullptr && nm->code == TVN_KEYDOWN ? onKeyDown(nm, flags, count) : onClick(flags, count);
  }

 private:
  CTreeCtrl& tree_;
  bool readOnly_ = false;
};

}  // namespace client::config
