// The configuration page's button bar, the local configuration pane, its record schedule dialog
// and the list settings dialog. All edit LOCAL_SETTINGS in memory only.
#pragma once

#include <mfc/mfc.h>

#include <shell/client_records.h>
#include <shell/local_config_check.h>
#include <win/sync.h>

#include "commands_resource.h"
#include "resource.h"

// Button bar beside the configuration panes (dialog 165).
class CDlgConfigAll : public CDialog {
 public:
  CDlgConfigAll() : CDialog(IDD_DLG_CONFIG_ALL) {}
  // Shows the pane last chosen (used when the configuration page is shown again, `reread`, and
  // when the tree's choice changes, not `reread`: the IP-access and disk panes then read again
  // only for another device).
  void ShowLastPane(bool reread = true);
  // 0..7 a tab of the remote-configuration host, 8 local, 9 IP access, 10 disks.
  int m_iPane = 0;

  void OnBtnRemoteCfg();
  void OnBtnLocalCfg();
  void OnBtnIPAccess();
  void OnBtnHardDisk();
  void OnBtnPreview();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void showOnly(CDialog* pane, UINT button);
  void showIPAccess(bool reread);
  void showHardDisk(bool reread);
};

// Local configuration pane (dialog 166): a child pane; values loaded at creation, "确定" applies.
class CDlgLocalConfig : public CDialog {
 public:
  CDlgLocalConfig() : CDialog(IDD_DLG_LOCAL_CONFIG) {}
  void OnBtnOK();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter never ends the pane
  void OnCancel() override {}
  void OnCheckCycle();
  void OnCheckAutoRecord();
  void OnCheckDecodeCard();
  void OnCheckTimeSync();
  void OnSelSoundMode();
  void OnBtnSchedule();
  void OnBrowseDownload() { browse(IDC_LC_DOWNLOAD_DIR); }
  void OnBrowsePicture() { browse(IDC_LC_PICTURE_DIR); }
  void OnBrowseConfig() { browse(IDC_LC_CONFIG_DIR); }
  DECLARE_MESSAGE_MAP()

 private:
  void browse(UINT edit);
  void enableByChecks();
};

// Local record schedule (dialog 167 "本地录像计划表"), modal.
class CDlgLocalRecordSchedule : public CDialog {
 public:
  CDlgLocalRecordSchedule() : CDialog(IDD_DLG_LOCAL_RECORD_SCHEDULE) {}
  // The check of the day's stored segments; shows the first fault and returns FALSE.
  BOOL CheckScheduleTime();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnSelDay();
  void OnBtnConfirm();
  void OnBtnCopy();
  void OnBtnExit() { EndDialog(IDCANCEL); }
  DECLARE_MESSAGE_MAP()

 private:
  void showDay(int day);
  // The 16 edits as typed (-1 for one that holds no number).
  client::ScheduleDayEntry typedDay();
  // Whether the edits differ from the stored segments of the day shown.
  bool typedDiffers();
  // "确定" for `day`: the typed segments stored and checked; false when a box said why not.
  bool confirmDay(int day);
  int m_iDay = 1;  // the day the edits show
};

// List settings (dialog 266 "列表相关配置"), modal.
class CDlgLocalLogConfig : public CDialog {
 public:
  CDlgLocalLogConfig();
  ~CDlgLocalLogConfig() override;

 protected:
  BOOL OnInitDialog() override;
  void OnBtnOK();
  void OnBtnCancel() { EndDialog(IDCANCEL); }
  DECLARE_MESSAGE_MAP()

 private:
  CRITICAL_SECTION m_cs = {};
};
