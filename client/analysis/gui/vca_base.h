// What every analysis dialog is given before it runs.
#pragma once

#include <functional>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

// The values every analysis dialog is given before it runs.
class CDlgVcaBase : public CDialog {
 public:
  explicit CDlgVcaBase(UINT id);
  LONG loginId = -1;
  int startChannel = 0;
  int deviceIndex = -1;
  int channelCount = 0;

  // What a reload would drop of the form: `edited` tells (after the form was read) whether it
  // differs from what was loaded, `save` keeps it (false: not kept, so the reload waits) and
  // `discard` forgets it. Without `edited` nothing is dropped.
  struct Edits {
    std::function<bool()> edited;
    std::function<bool()> save;
    std::function<void()> discard = [] {};
  };

 protected:
  // Reads the form for a click on the check box `id` whose value is `held`. When a field fails
  // its check (the exchange has shown its box) the click is undone, so that the box shows what
  // the dialog keeps; the handler then does nothing.
  bool readFormForCheck(int id, int& held);
  // Before a reload: the form read and, when it differs from what was loaded, the user asked
  // whether to save it, drop it or stay. False when a field fails its check, the user stays or
  // the save fails.
  bool settleEdits(const Edits& edits);
  // Reads the form for a new selection of `combo` that reloads it (settleEdits); when the change
  // does not happen the combo goes back to `heldItem`, without asking again.
  bool readFormForCombo(CComboBox& combo, int heldItem, const Edits& edits);
  bool readFormForCombo(CComboBox& combo, int heldItem) { return readFormForCombo(combo, heldItem, Edits{}); }
  // Shows only the controls `exchange` names (members into controls): a change that loads some
  // of the form leaves what the user ticked or typed in the rest of it as it is.
  template <class Exchange>
  void showOnly(Exchange&& exchange) {
    if (GetSafeHwnd() == nullptr) return;
    CDataExchange dx(this, FALSE);
    exchange(&dx);
  }
};
