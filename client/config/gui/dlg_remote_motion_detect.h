// The motion detection dialog: the channel's MOTION_BLOCK in the channel page's memory — the
// grid drawn with Ctrl and the mouse over a live preview, sensitivity, handling, alarm outputs,
// record channels and the arming schedule. Nothing goes to the device from here.
#pragma once

#include <mfc/mfc.h>

#include "channel_alarm_dialog.h"
#include "preview_draw_area.h"

constexpr unsigned IDD_DLG_REMOTE_MOTION_DETECT = 178;
constexpr unsigned IDC_MD_VIDEO = 1235;
constexpr unsigned IDC_MD_SHOW = 1195;
constexpr unsigned IDC_MD_SET = 1196;
constexpr unsigned IDC_MD_SENSITIVITY = 1197;
constexpr unsigned IDC_MD_PRECISION = 1097;
constexpr unsigned IDC_MD_RECORD_TREE = 1122;
constexpr unsigned IDC_MD_OK = 1366;
constexpr unsigned IDC_MD_EXIT = 1346;

class CDlgRemoteMotionDetect : public client::config::CChannelAlarmDialog {
 public:
  CDlgRemoteMotionDetect();
  ~CDlgRemoteMotionDetect() override;

  // Set by the channel page before DoModal.
  uint8_t* m_pMotion = nullptr;  // MOTION_BLOCK of the channel's picture record
  LONG m_lLoginID = -1;
  LONG m_lDeviceChannel = 0;

  int m_recordChannels[64] = {};
  int m_iCellSize = 16;
  bool m_bSetting = false;
  bool m_bAreaChanged = false;
  int m_iCount = 0;
  RECT m_stored[4] = {};
  RECT m_drawn[4] = {};
  client::config::PreviewDrawArea m_preview{*this};

  void OnCheckShow();
  void OnCheckSet();
  void OnBtnOk();
  void OnBtnExit();
  void OnSelchangePrecision();
  void OnClickRecordTree(NMHDR* nm, LRESULT* result);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnCancel() override;

  // What show mode draws: the watched cells inside the preview.
  client::config::PreviewDrawArea::Shapes cellShapes() const;

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  POINT snapped(CPoint mouse) const;
  void showDrag();
};
