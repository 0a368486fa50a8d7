#include "vca_dialogs.h"

#include <widgets/lang_message_box.h>

using namespace mfc;

// Empty frames with their captions; each dialog's rules and drawing replace them.

CDlgVcaBase::CDlgVcaBase(UINT id) : CDialog(id, nullptr) {}

bool CDlgVcaBase::readFormForCheck(int id, int& held) {
  const int before = held;
  if (UpdateData(TRUE)) return true;
  held = before;
  CheckDlgButton(id, before ? BST_CHECKED : BST_UNCHECKED);
  return false;
}

bool CDlgVcaBase::settleEdits(const Edits& edits) {
  if (!UpdateData(TRUE)) return false;  // the failed check has shown its box
  return client::leaveUnstored(
      edits.edited && edits.edited(), [this] { return client::askBeforeReload(this); },
      [&] { return edits.save && edits.save(); }, edits.discard);
}

bool CDlgVcaBase::readFormForCombo(CComboBox& combo, int heldItem, const Edits& edits) {
  if (settleEdits(edits)) return true;
  combo.SetCurSel(heldItem);
  return false;
}
