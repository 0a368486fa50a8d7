// The privacy mask dialog (four MASK_RECT) and the tamper alarm dialog (TAMPER_BLOCK): both
// draw rectangles with Ctrl and the mouse over a live preview of half the device's 704 x 576
// picture, so coordinates are halved when shown and doubled when stored.
#pragma once

#include <mfc/mfc.h>

#include "channel_alarm_dialog.h"
#include "preview_draw_area.h"

constexpr unsigned IDD_DLG_REMOTE_HIDE_AREA = 177;
constexpr unsigned IDD_DLG_REMOTE_HIDE_ALARM = 180;
constexpr unsigned IDC_HA_VIDEO = 1235;
constexpr unsigned IDC_HA_SHOW = 1340;
constexpr unsigned IDC_HA_SET = 1341;
constexpr unsigned IDC_HA_OK = 1367;
constexpr unsigned IDC_HA_CANCEL = 1346;
constexpr unsigned IDC_TA_SHOW = 1452;
constexpr unsigned IDC_TA_SET = 1453;
constexpr unsigned IDC_TA_SENSITIVITY = 1111;
constexpr unsigned IDC_TA_OK = 1451;
constexpr unsigned IDC_TA_EXIT = 1346;

namespace client::config {
// A stored rectangle (X, Y, W, H words at p) in preview coordinates, and back (normalised).
RECT MaskToPreview(const uint8_t* p);
void PreviewToMask(RECT r, uint8_t* p);
}  // namespace client::config

class CDlgRemoteHideArea : public CDialog {
 public:
  CDlgRemoteHideArea();
  ~CDlgRemoteHideArea() override;

  uint8_t m_masks[4 * 8] = {};  // the page's copy of the four MASK_RECT; copied back on IDOK
  LONG m_lLoginID = -1;
  LONG m_lDeviceChannel = 0;

  bool m_bSetting = false;
  int m_iCount = 4;
  RECT m_rects[4] = {};
  RECT m_drawn[4] = {};
  client::config::PreviewDrawArea m_preview{*this};

  void OnCheckShow();
  void OnCheckSet();
  void OnBtnOk();
  void OnBtnCancel();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnCancel() override;

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};

class CDlgRemoteHideAlarm : public client::config::CChannelAlarmDialog {
 public:
  CDlgRemoteHideAlarm();
  ~CDlgRemoteHideAlarm() override;

  uint8_t* m_pTamper = nullptr;  // TAMPER_BLOCK of the channel's picture record
  LONG m_lLoginID = -1;
  LONG m_lDeviceChannel = 0;

  bool m_bSetting = false;
  RECT m_area = {};
  RECT m_drawn = {};
  client::config::PreviewDrawArea m_preview{*this};

  void OnCheckShow();
  void OnCheckSet();
  void OnBtnOk();
  void OnBtnExit();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnCancel() override;

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};
