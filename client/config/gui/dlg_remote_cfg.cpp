#include "dlg_remote_cfg.h"

#include "page_helpers.h"

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <string>

using namespace mfc;

// 540 x 321 units are the 947 x 562 pixels the main window gives its configuration panes: the
// tabs and the button row below them stay whole in the 950 x 700 window.
MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_CFG, "", 541, 321, Units::DialogUnits, kChildDialog, {
  // After the tab row and its page, the keys meet the buttons as they stand, left to right.
  {IDC_TAB_REMOTE_CFG, Kind::Tab, "Tab1", 0, 0, 540, 303, 0},
  {IDC_BTN_REBOOT, Kind::Button, "重启", 20, 306, 50, 14, 0},
  {IDC_BTN_REFRESH, Kind::Button, "刷新", 354, 306, 50, 14, 0},
  {IDC_BTN_SAVE_PARAM, Kind::DefButton, "保存参数", 411, 306, 50, 14, 0},
  {IDC_BTN_RESTORE_DEFAULT, Kind::Button, "恢复默认值", 470, 306, 60, 14, kHidden},
}});

BEGIN_MESSAGE_MAP(CDlgRemoteCfg, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, IDC_TAB_REMOTE_CFG, OnSelchangeTabRemoteCfg)
  ON_BN_CLICKED(IDC_BTN_SAVE_PARAM, OnBtnSaveParam)
  ON_BN_CLICKED(IDC_BTN_REFRESH, OnBtnRefresh)
  ON_BN_CLICKED(IDC_BTN_REBOOT, OnBtnReboot)
END_MESSAGE_MAP()

CDlgRemoteCfg::CDlgRemoteCfg() : CDialog(IDD_DLG_REMOTE_CFG) {}

CDlgRemoteCfg::~CDlgRemoteCfg() {
  for (int t = 0; t < kTabs; ++t)
    if (CDialog* p = page(t); p && p->GetSafeHwnd()) p->DestroyWindow();
}

void CDlgRemoteCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TAB_REMOTE_CFG, m_tabRemoteCfg);
}

client::config::CRemoteCfgPage* CDlgRemoteCfg::protocolPage(int tab) {
  client::config::CRemoteCfgPage* pages[] = {&m_subDlgDeviceCfg, &m_subDlgChanCfg,     &m_subDlgSerialCfg,
                                             &m_subDlgAlarmCfg,  &m_subDlgUserCfg,     &m_subDlgExceptionCfg,
                                             &m_subDlgATMInfoCfg};
  // The decoder page (7) keeps its own protocol and has no save.
  return tab >= 0 && tab < 7 ? pages[tab] : nullptr;
}

CDialog* CDlgRemoteCfg::page(int tab) {
  if (tab == 7) return &m_subDlgMatDecCfg;
  return dynamic_cast<CDialog*>(protocolPage(tab));
}

BOOL CDlgRemoteCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  const struct {
    const char* zh;
    const char* en;
  } tabs[kTabs] = {{"设备参数配置", "Device Setup"},     {"通道参数配置", "Channel Setup"},
                   {"串口参数配置", "Serial Port Setup"}, {"报警参数配置", "Alarm Setup"},
                   {"用户配置", "User Setup"},           {"异常信息", "Exception Setup"},
                   {"交易信息", "Transaction Setup"},     {"多路解码器配置", "Multi Decoder Setup"}};
  for (int t = 0; t < kTabs; ++t) {
    char text[64];
    SelectLangText(text, tabs[t].zh, tabs[t].en);
    m_tabRemoteCfg.InsertItem(t, text);
  }
  m_tabRemoteCfg.SetCurSel(0);
  // Created in the order device, channel, serial, alarm, exception, user, transaction, decoder.
  const std::pair<CDialog*, UINT> pages[] = {
      {&m_subDlgDeviceCfg, IDD_SUB_DLG_DEVICE_CFG},       {&m_subDlgChanCfg, IDD_SUB_DLG_CHAN_CFG},
      {&m_subDlgSerialCfg, IDD_SUB_DLG_SERIAL_CFG},       {&m_subDlgAlarmCfg, IDD_SUB_DLG_ALARM_CFG},
      {&m_subDlgExceptionCfg, IDD_SUB_DLG_EXCEPTION_CFG}, {&m_subDlgUserCfg, IDD_SUB_DLG_USER_CFG},
      {&m_subDlgATMInfoCfg, IDD_SUB_DLG_ATM_INFO_CFG},    {&m_subDlgMatDecCfg, IDD_SUB_DLG_MAT_DEC_CFG}};
  // Every page lies in the tab control's display area, below the tab row, so that the tabs stay
  // reachable whichever page is shown.
  for (auto [p, id] : pages) {
    p->Create(id, &m_tabRemoteCfg);
    client::config::FitToTab(*p);
    p->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

void CDlgRemoteCfg::UpdatePage(int tab) {
  if (!keepOrDrop(tab, false)) {
    // The user stays with the page's values: the tree goes back to the device they are of, so
    // that what the page sends later goes where the tree shows.
    auto* p = protocolPage(tab);
    const int held = p ? p->HeldDevice() : tab == 7 ? m_subDlgMatDecCfg.HeldDevice() : -1;
    if (g_pMainDlg && held >= 0 && held != g_pMainDlg->GetCurDeviceIndex()) g_pMainDlg->ChooseDevice(held);
    ShowPage(m_iCurTab);
    return;
  }
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  const bool loggedIn = d && d->loginId != -1;
  for (UINT id : {IDC_BTN_SAVE_PARAM, IDC_BTN_RESTORE_DEFAULT, IDC_BTN_REFRESH, IDC_BTN_REBOOT})
    if (CWnd* b = GetDlgItem(id)) b->EnableWindow(loggedIn);
  g_NeedReboot = 0;
  if (tab == 1) {
    m_editsDropped[tab] = false;
    m_subDlgChanCfg.RefreshPage();
  } else if (tab == 7) {
    m_subDlgMatDecCfg.RefreshPage();
  } else if (auto* p = protocolPage(tab)) {
    m_editsDropped[tab] = false;
    p->RefreshPage();
    if (tab == m_iCurTab && p->ReadFailed())
      if (CWnd* b = GetDlgItem(IDC_BTN_SAVE_PARAM)) b->EnableWindow(FALSE);
  } else {
    m_iCurTab = 0;
    UpdatePage(0);
    return;
  }
  ShowPage(m_iCurTab);
}

void CDlgRemoteCfg::ShowPage(int tab) {
  for (int t = 0; t < kTabs; ++t)
    if (CDialog* p = page(t); p && p->GetSafeHwnd()) p->ShowWindow(t == tab ? SW_SHOW : SW_HIDE);
}

void CDlgRemoteCfg::OnSelchangeTabRemoteCfg(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  const int chosen = m_tabRemoteCfg.GetCurSel();
  // The page left is read again on return when it keeps nothing between refreshes; the page
  // chosen is read again when it holds another device's records.
  if (chosen != m_iCurTab) {
    // While the user is asked, the row shows the page that is still shown.
    m_tabRemoteCfg.SetCurSel(m_iCurTab);
    if (!keepOrDrop(m_iCurTab, false) || !keepOrDrop(chosen, false)) return;
    m_tabRemoteCfg.SetCurSel(chosen);
  }
  m_iCurTab = chosen;
  UpdatePage(m_iCurTab);
}

bool CDlgRemoteCfg::keepOrDrop(int tab, bool forget) {
  const int device = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  return settle(tab, device, forget, true);
}

bool CDlgRemoteCfg::mayChooseDevice(int device, bool ask) {
  // Another device fills the page with its values; for the same device the refresh that follows
  // asks (a right click on it fills nothing).
  auto* p = protocolPage(m_iCurTab);
  return mayFill(device, p && p->HeldDevice() != device, ask);
}

bool CDlgRemoteCfg::mayChooseChannel(int device, int channel, bool ask) {
  auto* p = protocolPage(m_iCurTab);
  return mayFill(device, p && p->ShowsOtherFor(device, channel), ask);
}

bool CDlgRemoteCfg::mayFill(int device, bool refilled, bool ask) {
  if (!GetSafeHwnd() || !IsWindowVisible()) return true;
  // The decoder page is filled again for another device; for the same one (a channel of it too)
  // the refresh that follows a click asks, and a right click fills nothing.
  if (m_iCurTab == 7) return device == m_subDlgMatDecCfg.HeldDevice() || m_subDlgMatDecCfg.LeaveChoices(ask);
  if (!asksFirst(m_iCurTab, refilled) && !wouldDrop(m_iCurTab, device, false)) return true;
  return ask && settle(m_iCurTab, device, false, refilled);
}

// A page disabled for the device shown (none, or one it does not serve) holds nothing the user
// could have changed or left unsent: the records of a device gone are no edits.
bool CDlgRemoteCfg::holdsNothing(int tab) {
  CDialog* shown = page(tab);
  return shown && shown->GetSafeHwnd() && !shown->IsWindowEnabled();
}

bool CDlgRemoteCfg::asksFirst(int tab, bool refilled) {
  auto* p = protocolPage(tab);
  return refilled && p && !m_editsDropped[tab] && !holdsNothing(tab) && p->UnappliedEdits();
}

bool CDlgRemoteCfg::settle(int tab, int device, bool forget, bool refilled) {
  // The decoder page empties its groups whenever it is shown again: a value chosen there and not
  // set is asked about at every leaving and refresh.
  if (tab == 7) return m_subDlgMatDecCfg.LeaveChoices(true);
  auto* p = protocolPage(tab);
  if (!p) return true;
  bool drop = false;
  if (asksFirst(tab, refilled)) {
    switch (client::config::AskApplyBeforeShowingAgain(this, p->ApplyButton(), p->ApplyButtonEnglish())) {
      case IDYES:
        if (!p->ApplyEdits()) return false;  // a check refused: the page said why, the user stays
        break;
      case IDNO:
        // What the question names goes now, also from the records the page keeps between refills.
        p->DropUnappliedEdits();
        drop = true;
        break;
      default: return false;
    }
  }
  if (wouldDrop(tab, device, forget) && !askKeepOrDrop(tab)) return false;
  // Dropped edits stay on the page until it is filled again, which asks nothing more of them.
  if (drop) m_editsDropped[tab] = true;
  return true;
}

bool CDlgRemoteCfg::wouldDrop(int tab, int device, bool forget) {
  auto* p = protocolPage(tab);
  if (!p || holdsNothing(tab) || !p->UnsentValues()) return false;
  return p->RereadsEveryRefresh() || forget || p->HeldDevice() != device;
}

bool CDlgRemoteCfg::askKeepOrDrop(int tab) {
  auto* p = protocolPage(tab);
  if (!p) return true;
  switch (client::config::AskSaveBeforeLeaving(this, p->ApplyButton(), p->ApplyButtonEnglish())) {
    case IDYES: return savePage(tab);
    case IDNO: p->DropUnsentValues(); return true;
    default: return false;
  }
}

void CDlgRemoteCfg::OnBtnSaveParam() { savePage(m_iCurTab); }

bool CDlgRemoteCfg::savePage(int tab) {
  bool saved = false, dropped = false;
  CDialog* shown = page(tab);
  auto* p = protocolPage(tab);
  if (p) {
    // A page disabled for the device shown holds nothing it could send: no success for nothing.
    if (shown && shown->GetSafeHwnd() && !shown->IsWindowEnabled()) {
      client::langBox("没有可保存的参数", "No parameters to save", this);
    } else {
      // What the user changed and the page's 确定 has not taken would not be sent: the user
      // chooses to apply it first, to save without it (and is told so), or not to save.
      if (p->UnappliedEdits()) {
        const int answer = client::config::AskApplyFirst(this, p->ApplyButton(), p->ApplyButtonEnglish());
        if (answer == IDCANCEL) return false;
        if (answer == IDYES && !p->ApplyEdits()) return false;  // a check refused: the page said why
        dropped = answer == IDNO;
        if (dropped) p->DropUnappliedEdits();  // not sent with the rest
      }
      saved = p->WritePageParams();
    }
  }
  if (saved) {
    if (dropped) {
      // Named by the page's own button.
      const std::string zh = std::string(g_NeedReboot ? "参数保存成功.需要重启后方生效." : "参数保存成功.") +
                             "页面上未按“" + p->ApplyButton() + "”应用的修改没有保存";
      const std::string en = std::string(g_NeedReboot ? "Save parameter successfully, need reboot to be valid; "
                                                      : "Save parameter successfully; ") +
                             "the changes not applied with " + p->ApplyButtonEnglish() + " were not saved";
      client::langBox(zh.c_str(), en.c_str(), this);
    } else if (g_NeedReboot) {
      client::langBox("参数保存成功.需要重启后方生效",
                      "Save parameter successfully, need reboot to be valid", this);
    } else {
      client::langBox("参数保存成功.", "Save parameter successfully.", this);
    }
  }
  g_NeedReboot = 0;
  return saved;
}

void CDlgRemoteCfg::OnBtnRefresh() {
  if (!keepOrDrop(m_iCurTab, true)) return;
  if (auto* p = protocolPage(m_iCurTab)) p->ForgetCache();
  UpdatePage(m_iCurTab);
}

void CDlgRemoteCfg::OnBtnReboot() {
  if (g_pMainDlg) g_pMainDlg->OnMenuReboot();
}
