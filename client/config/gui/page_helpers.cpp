#include "page_helpers.h"

#include <cstdlib>

namespace client::config {

void FitToTab(CDialog& page) {
  if (auto* tab = dynamic_cast<CTabCtrl*>(page.GetParent())) {
    RECT r;
    tab->GetClientRect(&r);
    tab->AdjustRect(FALSE, &r);
    page.MoveWindow(&r);
  }
}

std::string EditText(CWnd& dialog, UINT id) {
  CString t;
  if (CWnd* w = dialog.GetDlgItem(id)) w->GetWindowText(t);
  return t.str();
}

long long EditNumber(CWnd& dialog, UINT id) {
  const std::string t = EditText(dialog, id);
  if (t.empty() || t.size() > 12 || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtoll(t.c_str(), nullptr, 10);
}

}  // namespace client::config
