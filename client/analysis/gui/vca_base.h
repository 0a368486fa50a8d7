// What every analysis dialog is given before it runs.
#pragma once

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

 protected:
  // Reads the form for a click on the check box `id` whose value is `held`. When a field fails
  // its check (the exchange has shown its box) the click is undone, so that the box shows what
  // the dialog keeps; the handler then does nothing.
  bool readFormForCheck(int id, int& held);
  // Reads the form for a new selection of `combo`; when a field fails its check the combo goes
  // back to `heldItem`.
  bool readFormForCombo(CComboBox& combo, int heldItem);
  // Shows only the controls `exchange` names (members into controls): a change that loads some
  // of the form leaves what the user ticked or typed in the rest of it as it is.
  template <class Exchange>
  void showOnly(Exchange&& exchange) {
    if (GetSafeHwnd() == nullptr) return;
    CDataExchange dx(this, FALSE);
    exchange(&dx);
  }
};
