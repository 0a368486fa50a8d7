// The video-loss dialog (the VIDEO_LOSS_BLOCK's handling, outputs and schedule, in the page's
// memory) and the OSD text dialog, which reads and writes the channel's eight text areas
// (MVNET_SHOWSTRING_V30) with the device itself.
#pragma once

#include <mfc/mfc.h>

#include <mvnet/channel_records.h>

#include "channel_alarm_dialog.h"
#include "page_helpers.h"

constexpr unsigned IDD_DLG_REMOTE_VIDEO_IN_LOST = 182;
constexpr unsigned IDC_VL_OK = 1492;
constexpr unsigned IDC_VL_EXIT = 1493;
constexpr unsigned IDD_DLG_REMOTE_SHOW_STRING = 184;
constexpr unsigned IDC_SS_AREA = 1525;
constexpr unsigned IDC_SS_SHOW = 1524;
constexpr unsigned IDC_SS_X = 1527;
constexpr unsigned IDC_SS_Y = 1528;
constexpr unsigned IDC_SS_TEXT = 1526;
constexpr unsigned IDC_SS_STORE = 1455;
constexpr unsigned IDC_SS_OK = 1453;
constexpr unsigned IDC_SS_CANCEL = 1454;

class CDlgRemoteVideoInLost : public client::config::CChannelAlarmDialog {
 public:
  CDlgRemoteVideoInLost();
  uint8_t* m_pVideoLoss = nullptr;  // VIDEO_LOSS_BLOCK of the channel's picture record

  void OnBtnOk();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};

class CDlgRemoteShowString : public CDialog {
 public:
  CDlgRemoteShowString();
  LONG m_lLoginID = -1;
  LONG m_lDeviceChannel = 0;
  int m_iDeviceIndex = -1;
  uint8_t m_record[mvnet::chanrec::kShowStringSize] = {};

  void OnSelchangeArea();
  void OnCheckShow();
  void OnBtnStore();
  void OnBtnOk();
  void OnBtnCancel();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void showArea(int k);
  // Takes the shown area's controls into the record; false when a position is refused (its box
  // shown, nothing stored).
  bool storeArea();
  int area();
  int m_shownArea = 0;
  WORD m_x = 0, m_y = 0;  // the positions as typed, each a 16-bit field of the record
  // The shown area's controls as shown or stored: what another area would drop.
  client::config::FormWatch m_areaForm{{IDC_SS_SHOW, IDC_SS_TEXT, IDC_SS_X, IDC_SS_Y}};
};
