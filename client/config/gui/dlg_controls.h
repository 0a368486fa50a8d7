// Small accessors of a dialog's controls by ID, for the serial, alarm and transaction pages and
// their dialogs: a missing control reads as "no selection" / 0 and ignores writes.
#pragma once

#include <mfc/mfc.h>

#include <string>

namespace client::config::controls {

inline CComboBox* combo(CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); }
inline int sel(CDialog& d, UINT id) { return combo(d, id) ? combo(d, id)->GetCurSel() : -1; }
inline void select(CDialog& d, UINT id, int position) {
  if (CComboBox* c = combo(d, id)) c->SetCurSel(position >= 0 && position < c->GetCount() ? position : -1);
}
// The item data of the selection, or `none` without one.
inline long selData(CDialog& d, UINT id, long none = -1) {
  const int s = sel(d, id);
  return s < 0 ? none : static_cast<long>(combo(d, id)->GetItemData(s));
}
// Selects the first item whose data is `data`; false (selection unchanged) when there is none.
inline bool selectData(CDialog& d, UINT id, long data) {
  CComboBox* c = combo(d, id);
  if (!c) return false;
  for (int i = 0; i < c->GetCount(); ++i)
    if (static_cast<long>(c->GetItemData(i)) == data) {
      c->SetCurSel(i);
      return true;
    }
  return false;
}
inline void addItem(CDialog& d, UINT id, const std::string& text, long data) {
  if (CComboBox* c = combo(d, id)) c->SetItemData(c->AddString(text.c_str()), static_cast<DWORD_PTR>(data));
}
inline int checked(CDialog& d, UINT id) { return d.IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0; }
inline void setChecked(CDialog& d, UINT id, int on) { d.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
inline long number(CDialog& d, UINT id) { return static_cast<long>(static_cast<int>(d.GetDlgItemInt(id, nullptr, TRUE))); }
inline void setNumber(CDialog& d, UINT id, long value) { d.SetDlgItemInt(id, static_cast<UINT>(value), TRUE); }
inline std::string text(CDialog& d, UINT id) {
  CString t;
  d.GetDlgItemText(id, t);
  return t.GetString();
}
inline void enable(CDialog& d, UINT id, bool on) {
  if (CWnd* w = d.GetDlgItem(id)) w->EnableWindow(on);
}

// A page fills the display area of the host's tab control it is a child of.
inline void FitToTabArea(CDialog& page) {
  if (auto* tab = dynamic_cast<CTabCtrl*>(page.GetParent())) {
    RECT r;
    tab->GetClientRect(&r);
    tab->AdjustRect(FALSE, &r);
    page.MoveWindow(&r);
  }
}

}  // namespace client::config::controls
