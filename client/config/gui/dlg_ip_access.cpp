/*
 * Registers a 790 by 620 pixel child dialog template without controls and its constructor.
 */
#include "dlg_ip_access.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_IP_ACCESS, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});

CDlgIPAccess::CDlgIPAccess() : CDialog(IDD_DLG_IP_ACCESS) {}
