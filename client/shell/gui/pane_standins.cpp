#include "pane_standins.h"

#include <shell/client_records.h>

// Child-dialog templates of the panes; their controls come with their Parts.
MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_CFG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_IP_ACCESS, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_HARDDISK_CFG, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAYBACK, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});
