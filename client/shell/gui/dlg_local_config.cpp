/*
 * Puts up the configuration page's button bar, the local settings pane, the weekly record schedule
 * and the list settings, and moves values between their controls and LOCAL_SETTINGS. The bar shows
 * one of four panes owned by the main dialog and remembers the choice in m_iPane, so that
 * ShowLastPane can come back to it. The pane and the two modal dialogs fill their controls in
 * OnInitDialog and write back when confirmed; the sound mode alone takes effect as soon as it is
 * selected. The schedule dialog works on one day at a time, and its edits must always belong to
 * the day in m_iDay. List positions double as stored values in several places, so the order of
 * list entries matters.
 */
#include "dlg_local_config.h"

#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <shell/local_config_check.h>

#include <MVNetSDK.h>

#include <cstdio>

#include "mirovar_dlg.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_CONFIG_ALL, "", 155, 230, Units::Pixels, kChildDialog, {
  {IDC_CA_REMOTE, Kind::Button, "远程配置", 10, 10, 135, 30, 0},
  {IDC_CA_LOCAL, Kind::Button, "本地配置", 10, 50, 135, 30, 0},
  {IDC_CA_IP_ACCESS, Kind::Button, "IP接入配置", 10, 90, 135, 30, 0},
  {IDC_CA_HARDDISK, Kind::Button, "硬盘配置", 10, 130, 135, 30, 0},
  {IDC_CA_PREVIEW, Kind::Button, "返回预览", 10, 180, 135, 30, 0},
}});

// The DropList entries are tied to stored numbers: OnInitDialog selects by the setting and OnBtnOK
// stores the position. Reordering "Disable, CRIT, INFO, DBG", for example, would change the level
// handed to MVNET_SetLogToFile. The two drive lists are empty here because OnInitDialog fills them
// from the main dialog.
MFC_DIALOG_TEMPLATE({IDD_DLG_LOCAL_CONFIG, "", 790, 560, Units::Pixels, kChildDialog, {
  {IDC_LC_CYCLE, Kind::Check, "循环播放", 20, 20, 120, 20, 0},
  {0, Kind::Static, "循环播放时间", 150, 20, 90, 20, 0},
  {IDC_LC_CYCLE_TIME, Kind::Edit, "", 245, 20, 60, 20, kNumber},
  {0, Kind::Static, "（建议大于等于20秒）", 310, 20, 160, 20, 0},
  {IDC_LC_STREAM_ONLY, Kind::Check, "不解码只取流", 20, 50, 120, 20, 0},
  {IDC_LC_PREVIEW_BLOCK, Kind::Check, "预览阻塞", 150, 50, 120, 20, 0},
  {0, Kind::Static, "丢B帧", 20, 80, 60, 20, 0},
  {IDC_LC_THROW_B, Kind::DropList, "0\n1\n2", 85, 80, 80, 24, 0},
  {0, Kind::Static, "SDKLog", 180, 80, 60, 20, 0},
  {IDC_LC_SDK_LOG, Kind::DropList, "Disable\nCRIT\nINFO\nDBG", 245, 80, 90, 24, 0},
  {IDC_LC_DECODE_CARD, Kind::Check, "采用硬解码", 20, 115, 120, 20, 0},
  {0, Kind::Static, "视频制式", 150, 115, 70, 20, 0},
  {IDC_LC_CARD_STANDARD, Kind::DropList, "PAL\nNTSC", 225, 115, 80, 24, 0},
  {0, Kind::Static, "声音模式", 320, 115, 70, 20, 0},
  {IDC_LC_SOUND_MODE, Kind::DropList, "独占\n共享", 395, 115, 80, 24, 0},
  {IDC_LC_AUTO_RECORD, Kind::Check, "自动录像", 20, 150, 100, 20, 0},
  {IDC_LC_SCHEDULE, Kind::Button, "时间设置", 125, 148, 90, 24, 0},
  {IDC_LC_AUTO_DELETE, Kind::Check, "循环录像", 230, 150, 100, 20, 0},
  {0, Kind::Static, "录像起始驱动器", 20, 185, 110, 20, 0},
  {IDC_LC_DRIVE_START, Kind::DropList, "", 135, 185, 70, 24, 0},
  {0, Kind::Static, "录像终止驱动器", 220, 185, 110, 20, 0},
  {IDC_LC_DRIVE_END, Kind::DropList, "", 335, 185, 70, 24, 0},
  {0, Kind::Static, "文件打包时间", 20, 220, 100, 20, 0},
  {IDC_LC_FILE_MINUTES, Kind::Edit, "", 125, 220, 60, 20, kNumber},
  {0, Kind::Static, "分钟(1--60)", 190, 220, 90, 20, 0},
  {0, Kind::Static, "远程文件下载保存路径", 20, 255, 150, 20, 0},
  {IDC_LC_DOWNLOAD_DIR, Kind::Edit, "", 175, 255, 300, 20, 0},
  {IDC_LC_BROWSE_DOWNLOAD, Kind::Button, "浏览", 480, 253, 60, 24, 0},
  {0, Kind::Static, "图片抓取文件保存路径", 20, 285, 150, 20, 0},
  {IDC_LC_PICTURE_DIR, Kind::Edit, "", 175, 285, 300, 20, 0},
  {IDC_LC_BROWSE_PICTURE, Kind::Button, "浏览", 480, 283, 60, 24, 0},
  {0, Kind::Static, "日志文件保存路径", 20, 315, 150, 20, 0},
  {IDC_LC_CONFIG_DIR, Kind::Edit, "", 175, 315, 300, 20, 0},
  {IDC_LC_BROWSE_CONFIG, Kind::Button, "浏览", 480, 313, 60, 24, 0},
  {IDC_LC_TIME_SYNC, Kind::Check, "自动校时", 20, 350, 100, 20, 0},
  {0, Kind::Static, "校时时间点", 125, 350, 80, 20, 0},
  {IDC_LC_TIME_SYNC_AT, Kind::Time, "", 210, 350, 100, 22, 0},
  {IDC_LC_OK, Kind::Button, "确定", 20, 400, 90, 28, 0},
}});

// The sixteen edits need consecutive ids from IDC_LS_FIRST_EDIT, four to a row: start hour, start
// minute, stop hour, stop minute. showDay and typedDay compute the ids from row and column. The
// day list begins with Monday, while the schedule array has Sunday at index 0, so entries must be
// converted before they index it.
MFC_DIALOG_TEMPLATE({IDD_DLG_LOCAL_RECORD_SCHEDULE, "本地录像计划表", 420, 300, Units::Pixels, 0, {
  {IDC_LS_DAY, Kind::DropList, "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天",
   20, 15, 100, 24, 0},
  {IDC_LS_FIRST_EDIT + 0, Kind::Edit, "", 40, 60, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 1, Kind::Edit, "", 90, 60, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 2, Kind::Edit, "", 160, 60, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 3, Kind::Edit, "", 210, 60, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 4, Kind::Edit, "", 40, 90, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 5, Kind::Edit, "", 90, 90, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 6, Kind::Edit, "", 160, 90, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 7, Kind::Edit, "", 210, 90, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 8, Kind::Edit, "", 40, 120, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 9, Kind::Edit, "", 90, 120, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 10, Kind::Edit, "", 160, 120, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 11, Kind::Edit, "", 210, 120, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 12, Kind::Edit, "", 40, 150, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 13, Kind::Edit, "", 90, 150, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 14, Kind::Edit, "", 160, 150, 40, 20, 0},
  {IDC_LS_FIRST_EDIT + 15, Kind::Edit, "", 210, 150, 40, 20, 0},
  {IDC_LS_OK, Kind::DefButton, "确定", 280, 60, 100, 26, 0},
  {0, Kind::Static, "复制到", 20, 200, 60, 20, 0},
  {IDC_LS_COPY_TO, Kind::DropList,
   "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天\n整个星期", 85, 200, 100, 24, 0},
  {IDC_LS_COPY, Kind::Button, "复制", 200, 198, 80, 26, kDisabled},
  {IDC_LS_EXIT, Kind::Button, "退出", 300, 250, 100, 26, 0},
}});

MFC_DIALOG_TEMPLATE({IDD_DLG_LOCAL_LOG_CONFIG, "列表相关配置", 300, 210, Units::Pixels, 0, {
  {IDC_LL_LOG_TO_FILE, Kind::Check, "自动记录列表信息", 20, 15, 200, 20, 0},
  {IDC_LL_SUCCESS, Kind::Check, "成功日志", 20, 45, 200, 20, 0},
  {IDC_LL_FAILURE, Kind::Check, "失败日志", 20, 75, 200, 20, 0},
  {IDC_LL_ALARM, Kind::Check, "报警消息", 20, 105, 200, 20, kHidden},
  {IDC_LL_DEBUG, Kind::Check, "OutputDebugString", 20, 135, 200, 20, 0},
  {IDC_LL_OK, Kind::DefButton, "确定", 40, 170, 90, 26, 0},
  {IDC_LL_CANCEL, Kind::Button, "取消", 160, 170, 90, 26, 0},
}});

// --- button bar ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgConfigAll, CDialog)
  ON_BN_CLICKED(IDC_CA_REMOTE, OnBtnRemoteCfg)
  ON_BN_CLICKED(IDC_CA_LOCAL, OnBtnLocalCfg)
  ON_BN_CLICKED(IDC_CA_IP_ACCESS, OnBtnIPAccess)
  ON_BN_CLICKED(IDC_CA_HARDDISK, OnBtnHardDisk)
  ON_BN_CLICKED(IDC_CA_PREVIEW, OnBtnPreview)
END_MESSAGE_MAP()

void CDlgConfigAll::showOnly(CDialog* pane, UINT button) {
  // A pane may be null or have no window yet, and both cases are skipped. If the wanted pane has
  // none, the others are still hidden and the buttons still change.
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  main->RestoreListSize();
  CDialog* panes[] = {main->remoteCfgPane(), main->localConfigPane(), main->ipAccessPane(),
                      main->hardDiskPane()};
  for (CDialog* p : panes)
    if (p && p != pane && p->GetSafeHwnd()) p->ShowWindow(SW_HIDE);
  if (pane && pane->GetSafeHwnd()) pane->ShowWindow(SW_SHOW);
  // The button of the pane on show is disabled and the other three enabled, so the bar also marks
  // where the user is. The preview button is not in this list and keeps its state.
  for (UINT id : {IDC_CA_REMOTE, IDC_CA_LOCAL, IDC_CA_IP_ACCESS, IDC_CA_HARDDISK})
    if (CWnd* b = GetDlgItem(id)) b->EnableWindow(id != button);
}

void CDlgConfigAll::OnBtnRemoteCfg() {
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  CDlgRemoteCfg* host = main->remoteCfgPane();
  // Any tab number here leads ShowLastPane into its default branch, which calls this method again.
  // The host's own current tab then decides what is shown, not the number remembered here.
  m_iPane = host ? host->currentTab() : 0;
  showOnly(host, IDC_CA_REMOTE);
  if (host && host->GetSafeHwnd()) host->UpdatePage(host->currentTab());
}
void CDlgConfigAll::OnBtnLocalCfg() {
  // Set before the main dialog is looked up, so the choice is remembered even when no pane can be
  // shown yet.
  m_iPane = 8;
  if (CMirovarDlg* main = mainDlg()) showOnly(main->localConfigPane(), IDC_CA_LOCAL);
}
void CDlgConfigAll::OnBtnIPAccess() { showIPAccess(true); }
void CDlgConfigAll::OnBtnHardDisk() { showHardDisk(true); }

// The button and the page shown again read the pane again; the tree's choice only when it shows
// another device. Changes not sent are never read over without a question.
void CDlgConfigAll::showIPAccess(bool reread) {
  m_iPane = 9;
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  showOnly(main->ipAccessPane(), IDC_CA_IP_ACCESS);
  if (CDlgIPAccessCfg* pane = main->ipAccessPane(); pane && pane->GetSafeHwnd()) pane->ShowForCurrentDevice(reread);
}
void CDlgConfigAll::showHardDisk(bool reread) {
  m_iPane = 10;
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  showOnly(main->hardDiskPane(), IDC_CA_HARDDISK);
  if (CDlgHardDiskCfg* pane = main->hardDiskPane(); pane && pane->GetSafeHwnd()) pane->ShowForCurrentDevice(reread);
}
// m_iPane stays as it is, so the configuration page later reopens on the pane that was left.
void CDlgConfigAll::OnBtnPreview() {
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  main->RestoreListSize();
  main->ShowPreviewPage();
}

// `reread` matters only to the IP-access and disk panes. The remote host has its current tab
// updated on each call, and the local pane is merely shown, with whatever was typed in it still
// there.
void CDlgConfigAll::ShowLastPane(bool reread) {
  switch (m_iPane) {
    case 8: OnBtnLocalCfg(); break;
    case 9: showIPAccess(reread); break;
    case 10: showHardDisk(reread); break;
    default: OnBtnRemoteCfg(); break;
  }
}

// --- local configuration pane -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgLocalConfig, CDialog)
  ON_BN_CLICKED(IDC_LC_OK, OnBtnOK)
  ON_BN_CLICKED(IDC_LC_CYCLE, OnCheckCycle)
  ON_BN_CLICKED(IDC_LC_AUTO_RECORD, OnCheckAutoRecord)
  ON_BN_CLICKED(IDC_LC_DECODE_CARD, OnCheckDecodeCard)
  ON_BN_CLICKED(IDC_LC_TIME_SYNC, OnCheckTimeSync)
  ON_CBN_SELCHANGE(IDC_LC_SOUND_MODE, OnSelSoundMode)
  ON_BN_CLICKED(IDC_LC_SCHEDULE, OnBtnSchedule)
  ON_BN_CLICKED(IDC_LC_BROWSE_DOWNLOAD, OnBrowseDownload)
  ON_BN_CLICKED(IDC_LC_BROWSE_PICTURE, OnBrowsePicture)
  ON_BN_CLICKED(IDC_LC_BROWSE_CONFIG, OnBrowseConfig)
END_MESSAGE_MAP()

namespace {

// Callers use the result without testing it, so `id` must name a combo box in that dialog's
// template.
CComboBox* combo(CDialog* d, UINT id) { return static_cast<CComboBox*>(d->GetDlgItem(id)); }

void enable(CDialog* d, UINT id, bool on) {
  if (CWnd* w = d->GetDlgItem(id)) w->EnableWindow(on);
}

}  // namespace

BOOL CDlgLocalConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& s = LOCAL_SETTINGS;
  CheckDlgButton(IDC_LC_CYCLE, s.cyclePlay ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(IDC_LC_CYCLE_TIME, static_cast<UINT>(s.cycleSeconds));
  CheckDlgButton(IDC_LC_STREAM_ONLY, s.streamOnly ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LC_PREVIEW_BLOCK, s.previewBlocking ? BST_CHECKED : BST_UNCHECKED);
  // The position in the list is the setting itself: 0, 1 or 2 frames here, and 0 to 3 for the log
  // level below.
  combo(this, IDC_LC_THROW_B)->SetCurSel(s.throwBFrames);
  combo(this, IDC_LC_SDK_LOG)->SetCurSel(s.sdkLogLevel);
  CheckDlgButton(IDC_LC_DECODE_CARD, s.useDecodeCard ? BST_CHECKED : BST_UNCHECKED);
  combo(this, IDC_LC_CARD_STANDARD)->SetCurSel(s.cardStandard);
  // The sound mode comes from the global g_bSoundShare, not from LOCAL_SETTINGS, because
  // OnSelSoundMode changes it without waiting for OnBtnOK.
  combo(this, IDC_LC_SOUND_MODE)->SetCurSel(g_bSoundShare ? 1 : 0);
  CheckDlgButton(IDC_LC_AUTO_RECORD, s.autoRecord ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LC_AUTO_DELETE, s.autoDelete ? BST_CHECKED : BST_UNCHECKED);
  CComboBox* start = combo(this, IDC_LC_DRIVE_START);
  CComboBox* end = combo(this, IDC_LC_DRIVE_END);
  if (CMirovarDlg* main = mainDlg()) {
    // Both lists get the same drives in the same order, at most one per letter of the alphabet. An
    // item such as "C:\" takes four bytes with its ending zero.
    for (int i = 0; i < main->fixedDriveCount() && i < 26; ++i) {
      char item[8];
      std::snprintf(item, sizeof(item), "%c:\\", main->fixedDrive(i));
      start->AddString(item);
      end->AddString(item);
    }
  }
  // Must follow the filling of the lists, since a position cannot be selected in an empty one. The
  // setting is a position among the fixed drives, not a drive letter: with C and E present, 1
  // means E.
  start->SetCurSel(s.recordDriveStart);
  end->SetCurSel(s.recordDriveEnd);
  SetDlgItemInt(IDC_LC_FILE_MINUTES, static_cast<UINT>(s.recordFileMinutes));
  SetDlgItemText(IDC_LC_DOWNLOAD_DIR, s.downloadDir);
  SetDlgItemText(IDC_LC_PICTURE_DIR, s.pictureDir);
  SetDlgItemText(IDC_LC_CONFIG_DIR, s.configFileDir);
  CheckDlgButton(IDC_LC_TIME_SYNC, s.timeSync ? BST_CHECKED : BST_UNCHECKED);
  SYSTEMTIME t{};
  // The control takes a whole SYSTEMTIME, so today's date fills the parts that the setting does
  // not hold.
  GetLocalTime(&t);
  int at = s.timeSyncAt;
  // timeSyncAt holds the time as decimal hhmmss. 83005 gives hour 8, then 830 % 100 = 30 minutes,
  // then 5 seconds. The further remainders by 24 and 60 bring an oversized stored value into a
  // range the control accepts.
  t.wHour = static_cast<WORD>((at / 10000) % 24);
  t.wMinute = static_cast<WORD>((at / 100) % 100 % 60);
  t.wSecond = static_cast<WORD>(at % 100 % 60);
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_LC_TIME_SYNC_AT))->SetTime(&t);
  // Comes last because it reads the check boxes set above; setting a check by code sends no click
  // that would do it.
  enableByChecks();
  return TRUE;
}

// Greys out what depends on an unchecked box. A disabled control keeps its content, and OnBtnOK
// still reads and stores it.
void CDlgLocalConfig::enableByChecks() {
  enable(this, IDC_LC_CYCLE_TIME, IsDlgButtonChecked(IDC_LC_CYCLE));
  enable(this, IDC_LC_SCHEDULE, IsDlgButtonChecked(IDC_LC_AUTO_RECORD));
  enable(this, IDC_LC_CARD_STANDARD, IsDlgButtonChecked(IDC_LC_DECODE_CARD));
  enable(this, IDC_LC_TIME_SYNC_AT, IsDlgButtonChecked(IDC_LC_TIME_SYNC));
}

void CDlgLocalConfig::OnCheckCycle() { enableByChecks(); }
void CDlgLocalConfig::OnCheckDecodeCard() { enableByChecks(); }
void CDlgLocalConfig::OnCheckTimeSync() { enableByChecks(); }

void CDlgLocalConfig::OnCheckAutoRecord() {
  enableByChecks();
  // Switched on: the record-drive check of the free-space timer runs at once.
  CMirovarDlg* main = mainDlg();
  // SendMessage returns only after the main dialog has handled the timer message.
  // LOCAL_SETTINGS.autoRecord still holds its old value at that moment, since the box is stored by
  // OnBtnOK.
  if (IsDlgButtonChecked(IDC_LC_AUTO_RECORD) && main) main->SendMessage(WM_TIMER, TIMER_DRIVE_SPACE, 0);
}

void CDlgLocalConfig::OnSelSoundMode() {
  CMirovarDlg* main = mainDlg();
  // Entry 1 is the shared mode. Any other result, including -1 for no selection, falls to
  // exclusive. The global has to change together with the library's mode, because CDlgOutput picks
  // its shared or exclusive sound calls by it.
  if (combo(this, IDC_LC_SOUND_MODE)->GetCurSel() == 1) {
    MVNET_SetAudioMode(2);
    g_bSoundShare = 1;
    if (main) main->AddLog(-1, 1, "SHARE_MODE");
  } else {
    MVNET_SetAudioMode(1);
    g_bSoundShare = 0;
    if (main) main->AddLog(-1, 1, "MONOPOLIZE_MODE");
  }
}

void CDlgLocalConfig::OnBtnSchedule() {
  CDlgLocalRecordSchedule dlg;
  dlg.DoModal();
}

// Only the edit changes here; the path reaches LOCAL_SETTINGS when OnBtnOK accepts it. A cancelled
// folder box returns null and leaves the edit alone.
void CDlgLocalConfig::browse(UINT edit) {
  // The shell writes the chosen folder's display name here and expects room for MAX_PATH
  // characters. The full path is fetched separately below.
  char name[MAX_PATH] = {};
  BROWSEINFO bi{};
  bi.hwndOwner = GetSafeHwnd();
  bi.pidlRoot = nullptr;  // the computer's drives
  bi.pszDisplayName = name;
  bi.lpszTitle = "文件夹";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolder(&bi);
  if (!list) return;
  char path[MAX_PATH] = {};
  if (SHGetPathFromIDList(list, path)) SetDlgItemText(static_cast<int>(edit), path);
  // The item list belongs to the caller and is freed whether or not it could be turned into a
  // path.
  CoTaskMemFree(list);
}

// Works in two stages: the fields that can be refused are gathered in `e` and tested, and only
// then is anything written to LOCAL_SETTINGS. A refusal therefore leaves all the old settings in
// force and the typed values on screen.
void CDlgLocalConfig::OnBtnOK() {
  char text[128];
  client::LocalConfigEntry e;
  CString s;
  BOOL ok = FALSE;
  e.recordFileMinutes = static_cast<int>(GetDlgItemInt(IDC_LC_FILE_MINUTES, &ok, TRUE));
  // An edit without a readable number counts as 0, and it is left to CheckLocalConfig to accept or
  // refuse that.
  if (!ok) e.recordFileMinutes = 0;
  GetDlgItemText(IDC_LC_DOWNLOAD_DIR, s);
  e.downloadDir = s.GetString();
  GetDlgItemText(IDC_LC_PICTURE_DIR, s);
  e.pictureDir = s.GetString();
  GetDlgItemText(IDC_LC_CONFIG_DIR, s);
  e.configFileDir = s.GetString();
  // With nothing selected this is -1, which CheckLocalConfig sees unchanged; the clamp to 0 comes
  // only when the value is stored.
  e.recordDriveStart = combo(this, IDC_LC_DRIVE_START)->GetCurSel();
  e.recordDriveEnd = combo(this, IDC_LC_DRIVE_END)->GetCurSel();
  e.cycleSeconds = static_cast<int>(GetDlgItemInt(IDC_LC_CYCLE_TIME, &ok, TRUE));
  if (!ok) e.cycleSeconds = 0;
  // A null result means that the entry is accepted. The refusal text is passed for both languages,
  // so the same message appears in either.
  if (const char* refusal = client::CheckLocalConfig(e)) {
    client::langBox(refusal, refusal, this);
    return;
  }
  // In the test below, a path exactly as long as its field is refused too, because the ending zero
  // needs the last byte.
  auto& st = LOCAL_SETTINGS;
  // Paths that do not fit their fields are refused like empty ones: nothing is stored.
  if (e.downloadDir.size() >= sizeof(st.downloadDir) || e.pictureDir.size() >= sizeof(st.pictureDir) ||
      e.configFileDir.size() >= sizeof(st.configFileDir)) {
    client::langBox("请选择文件保存路径!", "Please select the path!", this);
    return;
  }
  st.cyclePlay = IsDlgButtonChecked(IDC_LC_CYCLE) ? 1 : 0;
  st.cycleSeconds = e.cycleSeconds;
  // Rewrites the edit from the stored number so that the two agree, whatever form it was typed in.
  SetDlgItemInt(IDC_LC_CYCLE_TIME, static_cast<UINT>(e.cycleSeconds));
  st.streamOnly = IsDlgButtonChecked(IDC_LC_STREAM_ONLY) ? 1 : 0;
  st.previewBlocking = IsDlgButtonChecked(IDC_LC_PREVIEW_BLOCK) ? 1 : 0;
  // GetCurSel gives -1 when nothing is selected. The clamp turns that into the first entry, so the
  // setting stays usable as a list position the next time the pane is created.
  st.throwBFrames = std::max(0, combo(this, IDC_LC_THROW_B)->GetCurSel());
  st.sdkLogLevel = std::max(0, combo(this, IDC_LC_SDK_LOG)->GetCurSel());
  int card = IsDlgButtonChecked(IDC_LC_DECODE_CARD) ? 1 : 0;
  // Has to run before the setting is overwritten, because it takes over the old value. Switching
  // from 0 to 1 sets g_bCardActive to 0, and CDlgOutput::cardMode, which needs both flags, stays
  // false after this save. Saving without a change leaves the flag alone.
  if (card != st.useDecodeCard) g_bCardActive = st.useDecodeCard ? 1 : 0;
  st.useDecodeCard = card;
  st.cardStandard = std::max(0, combo(this, IDC_LC_CARD_STANDARD)->GetCurSel());
  st.autoRecord = IsDlgButtonChecked(IDC_LC_AUTO_RECORD) ? 1 : 0;
  st.autoDelete = IsDlgButtonChecked(IDC_LC_AUTO_DELETE) ? 1 : 0;
  st.recordDriveStart = std::max(0, e.recordDriveStart);
  st.recordDriveEnd = std::max(0, e.recordDriveEnd);
  st.recordFileMinutes = e.recordFileMinutes;
  SetFolderField(st.downloadDir, e.downloadDir);
  SetFolderField(st.pictureDir, e.pictureDir);
  SetFolderField(st.configFileDir, e.configFileDir);
  st.timeSync = IsDlgButtonChecked(IDC_LC_TIME_SYNC) ? 1 : 0;
  SYSTEMTIME t{};
  static_cast<CDateTimeCtrl*>(GetDlgItem(IDC_LC_TIME_SYNC_AT))->GetTime(&t);
  // The reverse of the split in OnInitDialog: 08:30:05 becomes 80000 + 3000 + 5 = 83005. The
  // control's date is ignored.
  st.timeSyncAt = t.wHour * 10000 + t.wMinute * 100 + t.wSecond;
  // The daily sync follows the setting now, not only from the next start.
  if (CMirovarDlg* main = mainDlg()) main->FollowTimeSyncSetting();
  // Called after the level and folder are stored, so the library's log follows the new values at
  // once. It goes to the folder in configFileDir, which the pane labels as the log path.
  MVNET_SetLogToFile(static_cast<DWORD>(st.sdkLogLevel), st.configFileDir, TRUE);
}

// --- record schedule ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgLocalRecordSchedule, CDialog)
  ON_CBN_SELCHANGE(IDC_LS_DAY, OnSelDay)
  ON_BN_CLICKED(IDC_LS_OK, OnBtnConfirm)
  ON_BN_CLICKED(IDC_LS_COPY, OnBtnCopy)
  ON_BN_CLICKED(IDC_LS_EXIT, OnBtnExit)
END_MESSAGE_MAP()

BOOL CDlgLocalRecordSchedule::OnInitDialog() {
  CDialog::OnInitDialog();
  combo(this, IDC_LS_DAY)->SetCurSel(0);
  combo(this, IDC_LS_COPY_TO)->SetCurSel(client::kScheduleWholeWeek);
  // Selecting an entry by code sends no change message, so the first day is loaded explicitly.
  // Entry 0 is Monday, which is day 1 in the schedule.
  showDay(client::ScheduleDayOfEntry(0));
  // Copying stays locked until confirmDay has succeeded once in this dialog.
  enable(this, IDC_LS_COPY, false);
  return TRUE;
}

// Sets m_iDay together with the edits, so that typedDiffers later compares against the right day.
// `day` indexes the schedule directly and is not checked here, so callers convert list entries
// first.
void CDlgLocalRecordSchedule::showDay(int day) {
  m_iDay = day;
  for (int k = 0; k < 4; ++k) {
    // Row k and column j map to edit k * 4 + j. The start minute of the third period, k = 2 and j
    // = 1, is edit 9; typedDay undoes this with 9 / 4 = 2 and 9 % 4 = 1.
    const RECORD_PERIOD& r = LOCAL_SETTINGS.recordSchedule[day][k];
    const int v[4] = {r.startHour, r.startMinute, r.stopHour, r.stopMinute};
    for (int j = 0; j < 4; ++j)
      SetDlgItemInt(static_cast<int>(IDC_LS_FIRST_EDIT + k * 4 + j), static_cast<UINT>(v[j]));
  }
}

client::ScheduleDayEntry CDlgLocalRecordSchedule::typedDay() {
  client::ScheduleDayEntry e;
  for (int k = 0; k < 16; ++k) {
    BOOL ok = FALSE;
    // Read as signed, so a typed minus sign arrives as a negative number instead of failing to
    // parse.
    int v = static_cast<int>(GetDlgItemInt(static_cast<int>(IDC_LS_FIRST_EDIT + k), &ok, TRUE));
    e.values[k / 4][k % 4] = ok ? v : -1;
  }
  return e;
}

// Compares numbers, not text, so "08" equals a stored 8. An emptied edit reads as -1 and counts as
// a change against any stored time of 0 or more.
bool CDlgLocalRecordSchedule::typedDiffers() {
  const client::ScheduleDayEntry e = typedDay();
  for (int k = 0; k < 4; ++k) {
    const RECORD_PERIOD& r = LOCAL_SETTINGS.recordSchedule[m_iDay][k];
    const int stored[4] = {r.startHour, r.startMinute, r.stopHour, r.stopMinute};
    for (int j = 0; j < 4; ++j)
      if (e.values[k][j] != stored[j]) return true;
  }
  return false;
}

bool CDlgLocalRecordSchedule::confirmDay(int day) {
  m_iDay = day;
  // A null result means success. Otherwise the text is shown and false returned, which makes
  // OnSelDay stay on this day, and the copy button is left as it was.
  if (const char* fault = client::StoreScheduleDay(LOCAL_SETTINGS.recordSchedule, day, typedDay())) {
    MessageBox(fault);
    return false;
  }
  enable(this, IDC_LS_COPY, true);
  return true;
}

// Another day loads its segments. Typed segments of the day shown are not dropped unasked: Yes
// stores them as "确定" does (a refusal or a failed check keeps the day), No drops them, Cancel
// keeps the day and the typing.
void CDlgLocalRecordSchedule::OnSelDay() {
  CComboBox* days = combo(this, IDC_LS_DAY);
  const int entry = days->GetCurSel();
  // No selection gives -1, and only the seven weekday entries can be converted to a day.
  if (entry < 0 || entry >= 7) return;
  const int day = client::ScheduleDayOfEntry(entry);
  // Choosing the day already shown must not reload it, as that would wipe the typing without a
  // question.
  if (day == m_iDay) return;
  // When the change is called off, the list has already moved and must be set back to the day
  // shown. Day 1 gives (1 + 6) % 7 = 0, Monday's entry, and day 0 gives 6, Sunday's.
  if (!client::leaveUnstored(
          typedDiffers(), [this] { return client::askBeforeReload(this); },
          [this] { return confirmDay(m_iDay); }, {},
          [&] { days->SetCurSel((m_iDay + 6) % 7); }))  // entry i shows day (i + 1) mod 7
    return;
  // Reached only when the old day's typing is settled, since this overwrites all sixteen edits.
  showDay(day);
}

BOOL CDlgLocalRecordSchedule::CheckScheduleTime() {
  if (const char* fault = client::CheckScheduleSegments(LOCAL_SETTINGS.recordSchedule[m_iDay])) {
    MessageBox(fault);
    return FALSE;
  }
  return TRUE;
}

void CDlgLocalRecordSchedule::OnBtnConfirm() {
  // The list entry and m_iDay name the same day here, because OnSelDay either loads the new day or
  // puts the list back.
  int entry = combo(this, IDC_LS_DAY)->GetCurSel();
  if (entry < 0 || entry > 6) return;
  confirmDay(client::ScheduleDayOfEntry(entry));
}

void CDlgLocalRecordSchedule::OnBtnCopy() {
  // Works on the stored schedule, so typing that has not been confirmed is not copied. Both
  // arguments are list positions, not the day numbers used by showDay.
  client::CopyScheduleDay(LOCAL_SETTINGS.recordSchedule, combo(this, IDC_LS_DAY)->GetCurSel(),
                          combo(this, IDC_LS_COPY_TO)->GetCurSel());
}

// --- list settings ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgLocalLogConfig, CDialog)
  ON_BN_CLICKED(IDC_LL_OK, OnBtnOK)
  ON_BN_CLICKED(IDC_LL_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

CDlgLocalLogConfig::CDlgLocalLogConfig() : CDialog(IDD_DLG_LOCAL_LOG_CONFIG) {
  // Done in the constructor and undone in the destructor, so the section exists for the object's
  // whole life, including the time when OnBtnOK enters it.
  InitializeCriticalSection(&m_cs);
}
CDlgLocalLogConfig::~CDlgLocalLogConfig() { DeleteCriticalSection(&m_cs); }

BOOL CDlgLocalLogConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  const auto& s = LOCAL_SETTINGS;
  CheckDlgButton(IDC_LL_LOG_TO_FILE, s.logToFile ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LL_SUCCESS, s.showSuccessLog ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LL_FAILURE, s.showFailureLog ? BST_CHECKED : BST_UNCHECKED);
  // This box is hidden in the template but still loaded, because OnBtnOK writes all five back.
  // Without this line, confirming the dialog would reset alarmMessages to 0.
  CheckDlgButton(IDC_LL_ALARM, s.alarmMessages ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LL_DEBUG, s.debugOutput ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CDlgLocalLogConfig::OnBtnOK() {
  auto& s = LOCAL_SETTINGS;
  EnterCriticalSection(&m_cs);
  s.logToFile = IsDlgButtonChecked(IDC_LL_LOG_TO_FILE) ? 1 : 0;
  s.showSuccessLog = IsDlgButtonChecked(IDC_LL_SUCCESS) ? 1 : 0;
  s.showFailureLog = IsDlgButtonChecked(IDC_LL_FAILURE) ? 1 : 0;
  s.alarmMessages = IsDlgButtonChecked(IDC_LL_ALARM) ? 1 : 0;
  s.debugOutput = IsDlgButtonChecked(IDC_LL_DEBUG) ? 1 : 0;
  // Runs on each confirmation, even when the flag is unchanged, and after the settings are
  // written, so the main dialog sees the new values. The section is held across the call.
  if (CMirovarDlg* main = mainDlg()) main->OpenDailyLogFiles(s.logToFile);
  LeaveCriticalSection(&m_cs);
  // The box closes only after the section has been left. Cancel ends the dialog by another handler
  // that writes nothing.
  EndDialog(IDOK);
}
