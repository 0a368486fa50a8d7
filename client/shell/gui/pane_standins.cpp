#include "pane_standins.h"

#include "dlg_output.h"

#include <shell/client_records.h>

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

BEGIN_MESSAGE_MAP(CDlgOutput, CDialog)
  ON_WM_PAINT()
END_MESSAGE_MAP()

// Background: the card colour while the decoder card shows live video, else white; a thin frame
// marks the window's place in the grid.
void CDlgOutput::OnPaint() {
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  bool card = LOCAL_SETTINGS.useDecodeCard && g_bCardActive;
  dc.FillSolidRect(&r, card ? RGB(0, 34, 255) : RGB(255, 255, 255));
  dc.Draw3dRect(&r, RGB(160, 160, 160), RGB(160, 160, 160));
}
