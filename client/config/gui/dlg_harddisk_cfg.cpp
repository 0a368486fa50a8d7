#include "dlg_harddisk_cfg.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_HARDDISK_CFG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});

CDlgHardDiskCfg::CDlgHardDiskCfg() : CDialog(IDD_DLG_HARDDISK_CFG) {}
