#include "play_page_stand_ins.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_LOCAL_FILE, "", 933, 600, mfc::Units::Pixels, mfc::kChildDialog, {}});
