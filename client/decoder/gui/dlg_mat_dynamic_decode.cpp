/*
 * Has one decode channel of a logged-in decoder take its picture from another device, and stops it
 * again. The caller sets the login and the channel range before the dialog opens, since the
 * channel list is built from them at that moment. Start reads the controls through form(), lets
 * buildStreamSource check them and fill a record, and sends that record with the channel number;
 * Stop needs the channel number alone. Nothing is remembered here about which channels run, so the
 * SDK call's result alone tells whether a start or stop worked.
 */
#include "dlg_mat_dynamic_decode.h"

#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "decoder_boxes.h"

using namespace mfc;

// List texts are separated by \n, and OnInitDialog selects position 0 of each list, so the first
// item is also the default. Reordering the items therefore changes what an untouched form sends.
// The decode channel list is left empty here because its length is known only at run time.
MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_DYNAMIC_DECODE, "动态解码", 470, 400, Units::Pixels, 0, {
  {0, Kind::Static, "解码显示通道号", 20, 20, 120, 20, 0},
  {IDC_DYN_DEC_CHAN, Kind::DropList, "", 150, 18, 100, 24, 0},
  {0, Kind::Static, "远程主机IP", 20, 55, 120, 20, 0},
  {IDC_DYN_DEV_IP, Kind::Edit, "", 150, 53, 150, 22, 0},
  {0, Kind::Static, "远程主机端口", 20, 85, 120, 20, 0},
  {IDC_DYN_DEV_PORT, Kind::Edit, "", 150, 83, 80, 22, 0},
  {0, Kind::Static, "远程主机监控通道", 240, 85, 120, 20, 0},
  {IDC_DYN_DEV_CHAN, Kind::Edit, "", 370, 83, 60, 22, 0},
  {0, Kind::Static, "远程主机用户名", 20, 115, 120, 20, 0},
  {IDC_DYN_USER, Kind::Edit, "", 150, 113, 100, 22, 0},
  {0, Kind::Static, "远程主机密码", 260, 115, 100, 20, 0},
  {IDC_DYN_PASSWORD, Kind::Password, "", 370, 113, 80, 22, 0},
  {0, Kind::Static, "传输码流模式", 20, 145, 120, 20, 0},
  {IDC_DYN_STREAM, Kind::DropList, "主码流\n子码流", 150, 143, 100, 24, 0},
  {0, Kind::Static, "传输码流协议", 260, 145, 100, 20, 0},
  {IDC_DYN_TRANSPORT, Kind::DropList, "TCP\nUDP\nMCAST\nRTP", 370, 143, 80, 24, 0},
  {IDC_DYN_USE_SERVER, Kind::Check, "使用流媒体", 20, 185, 120, 20, 0},
  {0, Kind::Static, "流媒体服务器IP", 20, 215, 120, 20, 0},
  {IDC_DYN_SERVER_IP, Kind::Edit, "", 150, 213, 150, 22, 0},
  {0, Kind::Static, "流媒体服务器端口", 20, 245, 120, 20, 0},
  {IDC_DYN_SERVER_PORT, Kind::Edit, "", 150, 243, 80, 22, 0},
  {0, Kind::Static, "流媒体服务器协议", 240, 245, 120, 20, 0},
  {IDC_DYN_SERVER_TRANSPORT, Kind::DropList, "TCP\nUDP", 370, 243, 80, 24, 0},
  {IDC_DYN_START, Kind::Button, "启动动态解码", 20, 300, 130, 28, 0},
  {IDC_DYN_STOP, Kind::Button, "停止动态解码", 170, 300, 130, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 320, 300, 100, 28, 0},
}});

// The exit button needs no entry, as IDCANCEL goes to the cancel handling of CDialog.
BEGIN_MESSAGE_MAP(CDlgMatDynamicDecode, CDialog)
  ON_BN_CLICKED(IDC_DYN_USE_SERVER, OnCheckUseServer)
  ON_BN_CLICKED(IDC_DYN_START, OnBtnStart)
  ON_BN_CLICKED(IDC_DYN_STOP, OnBtnStop)
END_MESSAGE_MAP()

CDlgMatDynamicDecode::CDlgMatDynamicDecode(CWnd* parent)
    : CDialog(IDD_DLG_MAT_DYNAMIC_DECODE, parent) {}

void CDlgMatDynamicDecode::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DYN_DEC_CHAN, m_comboDecChan);
  DDX_Control(dx, IDC_DYN_DEV_IP, m_editDevIP);
  DDX_Control(dx, IDC_DYN_DEV_PORT, m_editDevPort);
  DDX_Control(dx, IDC_DYN_DEV_CHAN, m_editDevChan);
  DDX_Control(dx, IDC_DYN_USER, m_editUser);
  DDX_Control(dx, IDC_DYN_PASSWORD, m_editPassword);
  DDX_Control(dx, IDC_DYN_STREAM, m_comboStream);
  DDX_Control(dx, IDC_DYN_TRANSPORT, m_comboTransport);
  DDX_Control(dx, IDC_DYN_USE_SERVER, m_checkUseServer);
  DDX_Control(dx, IDC_DYN_SERVER_IP, m_editServerIP);
  DDX_Control(dx, IDC_DYN_SERVER_PORT, m_editServerPort);
  DDX_Control(dx, IDC_DYN_SERVER_TRANSPORT, m_comboServerTransport);
}

BOOL CDlgMatDynamicDecode::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the control members; using them before it
  // would act on no window.
  CDialog::OnInitDialog();
  char chan[32];
  SelectLangText(chan, "通道", "Chan");
  // The position in the list is the offset from m_iStartChan, which Start and Stop add again: with
  // a start of 1 and 4 channels the list reads 1 to 4, and position 2 means channel 3.
  for (int i = 0; i < m_iDecChanNum; ++i) {
    CString item;
    item.Format("%s%d", chan, m_iStartChan + i);
    m_comboDecChan.AddString(item);
  }
  // With no channels the list is empty and nothing gets selected; GetCurSel is then negative and
  // both buttons return at once.
  m_comboDecChan.SetCurSel(0);
  // Each edit holds no more than its record field (the terminating zero aside).
  m_editDevIP.LimitText(sizeof(MVNET_PU_STREAMCFG::sDevIP) - 1);
  m_editUser.LimitText(sizeof(MVNET_PU_STREAMCFG::sUserName) - 1);
  m_editPassword.LimitText(sizeof(MVNET_PU_STREAMCFG::sPassword) - 1);
  m_editServerIP.LimitText(sizeof(MVNET_PU_STREAMCFG::sStreamServerIP) - 1);
  // Five digits are enough for port 65535, but this limits length and not value: 99999 can still
  // be typed.
  m_editDevPort.LimitText(5);
  m_editServerPort.LimitText(5);
  m_editDevChan.LimitText(3);
  m_editDevPort.SetWindowText("8000");
  m_editDevChan.SetWindowText("1");
  m_editUser.SetWindowText("admin");
  if (g_pMainDlg) m_editPassword.SetWindowText(g_pMainDlg->settings().defaultDevicePassword.c_str());
  m_comboStream.SetCurSel(0);
  m_comboTransport.SetCurSel(0);
  m_checkUseServer.SetCheck(BST_UNCHECKED);
  m_editServerPort.SetWindowText("8888");
  m_comboServerTransport.SetCurSel(0);
  // Runs after the check box is cleared, so the server fields start out disabled.
  enableServerFields();
  return TRUE;
}

void CDlgMatDynamicDecode::enableServerFields() {
  const BOOL on = m_checkUseServer.GetCheck() == BST_CHECKED;
  m_editServerIP.EnableWindow(on);
  m_editServerPort.EnableWindow(on);
  m_comboServerTransport.EnableWindow(on);
}

void CDlgMatDynamicDecode::OnCheckUseServer() { enableServerFields(); }

decoder::StreamSourceForm CDlgMatDynamicDecode::form() const {
  return decoder::readStreamSourceForm({m_editDevIP, m_editDevPort, m_editDevChan, m_editUser,
                                        m_editPassword, m_comboStream, m_comboTransport,
                                        m_checkUseServer, m_editServerIP, m_editServerPort,
                                        m_comboServerTransport});
}

void CDlgMatDynamicDecode::OnBtnStart() {
  const int i = m_comboDecChan.GetCurSel();
  if (i < 0) return;
  MVNET_PU_STREAMCFG record{};  // fresh each time: nothing of an earlier start is reused
  // A wrong field ends the start here with a box naming the error, before the device is asked for
  // anything.
  const auto err = decoder::buildStreamSource(form(), &record);
  if (err != decoder::FormError::None) {
    const auto t = decoder::formErrorText(err);
    client::langBox(t.chinese, t.english, this);
    return;
  }
  // Set after the build, so the size holds whatever buildStreamSource did to the record.
  record.dwSize = sizeof(record);
  if (!MVNET_MatrixStartDynamic_V30(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), &record)) {
    decoder::formatBox(this, "Error: MVNET_MatrixStartDynamic = %lu\n",
                       static_cast<unsigned long>(MVNET_GetLastError()));
    return;
  }
  client::langBox("成功启动!", "Started!", this);
}

void CDlgMatDynamicDecode::OnBtnStop() {
  const int i = m_comboDecChan.GetCurSel();
  // The source fields are not read, so a stop works even when the form is empty or wrong.
  if (i < 0) return;
  if (!MVNET_MatrixStopDynamic(m_lLoginID, static_cast<DWORD>(m_iStartChan + i))) {
    decoder::formatBox(this, "Error Code : %lu", static_cast<unsigned long>(MVNET_GetLastError()));
    return;
  }
  client::langBox("成功停止", "Stopped", this);
}
