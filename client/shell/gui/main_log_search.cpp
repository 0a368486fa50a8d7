// Menu "日志查询": the device log search for the device selected in the tree, on the stack.
#include <dlg_log_search.h>

#include "mirovar_dlg.h"

void CMirovarDlg::OnMenuLogSearch() {
  if (CommandDeviceIndex() < 0) return;
  CDlgLogSearch dlg(this);
  dlg.DoModal();
}
