#include "vca_dialogs.h"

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

bool CDlgVcaBase::readFormForCombo(CComboBox& combo, int heldItem) {
  if (UpdateData(TRUE)) return true;
  combo.SetCurSel(heldItem);
  return false;
}
