#include "dlg_remote_cfg.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_CFG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});

CDlgRemoteCfg::CDlgRemoteCfg() : CDialog(IDD_DLG_REMOTE_CFG) {}
