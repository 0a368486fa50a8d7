#include "dlg_playback.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_PLAYBACK, "", 790, 620, mfc::Units::Pixels, mfc::kChildDialog, {}});

CDlgPlayBack::CDlgPlayBack() : CDialog(IDD_DLG_PLAYBACK) {}
