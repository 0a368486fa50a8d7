#include "pane_standins.h"

#include "dlg_output.h"

// Child-dialog templates of the panes; their controls come with their Parts.
MFC_DIALOG_TEMPLATE({IDD_DLG_OUTPUT, "", 195, 155, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_CFG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_LOCAL_CONFIG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_IP_ACCESS, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_HARDDISK_CFG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_CONFIG_ALL, "", 155, 230, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_OUTPUT_CTRL, "", 155, 230, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAYBACK, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});

CDlgOutput g_OutputWindows[512];
