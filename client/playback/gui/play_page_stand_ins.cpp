#include "play_page_stand_ins.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_REMOTE_TIME, "", 933, 600, mfc::Units::Pixels, mfc::kChildDialog, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_EVENT, "", 933, 600, mfc::Units::Pixels, mfc::kChildDialog, {}});
