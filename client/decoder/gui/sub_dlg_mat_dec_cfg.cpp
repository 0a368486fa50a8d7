#include "sub_dlg_mat_dec_cfg.h"

#include <shell/client_helpers.h>
#include <shell/client_records.h>

#include <shell/main_window.h>

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_MAT_DEC_CFG, "", 780, 560, Units::Pixels, kChildDialog, {
  {IDC_LIST_DEC_CHAN, Kind::ListBox, "", 10, 10, 180, 300, 0},
  {IDC_LIST_DEC_CHAN2, Kind::ListBox, "", 200, 10, 180, 300, 0},
  {IDC_LIST_DEC_OTHER, Kind::ListBox, "", 390, 10, 180, 300, 0},
  {IDC_LIST_DEC_OTHER2, Kind::ListBox, "", 580, 10, 180, 300, 0},
}});

CSubDlgMatDecCfg::CSubDlgMatDecCfg(CWnd* parent) : CDialog(IDD_SUB_DLG_MAT_DEC_CFG, parent) {}

CSubDlgMatDecCfg::~CSubDlgMatDecCfg() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_bufferUsed = m_bufferCount = 0;
}

void CSubDlgMatDecCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_DEC_CHAN, m_listDecChan);
  DDX_Control(dx, IDC_LIST_DEC_CHAN2, m_listDecChan2);
}

BOOL CSubDlgMatDecCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Fill the host's tab area.
  if (CWnd* tab = GetParent()) {
    RECT r;
    tab->GetClientRect(&r);
    if (auto* t = dynamic_cast<CTabCtrl*>(tab)) t->AdjustRect(FALSE, &r);
    MoveWindow(&r);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CSubDlgMatDecCfg::RefreshPage() {
  int d = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  if (d < 0 || !g_pMainDlg->IsDecoderDevice(d)) {
    EnableWindow(FALSE);
    return;
  }
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  m_lLoginID = dev.loginId;
  m_iDecChanNum = dev.channelCount;
  m_iStartChan = dev.startChannel;
  EnableWindow(TRUE);
  m_listDecChan.ResetContent();
  m_listDecChan2.ResetContent();
  char chan[32];
  SelectLangText(chan, "通道", "Chan");
  for (int i = 0; i < m_iDecChanNum && i < MAX_CHANNELS; ++i) {
    CString text;
    text.Format("%s %d", chan, m_iStartChan + i);
    m_listDecChan.AddString(text);
    m_listDecChan2.AddString(text);
  }
  UpdateData(FALSE);
}
