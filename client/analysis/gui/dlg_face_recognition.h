// The cash-machine detection dialog (337, "人脸识别") of devices of type 66: the analysis switches
// of up to four ATM channels, and the foreign-object rule of the detection channel: the areas to
// watch, drawn with Ctrl and the mouse over a live preview, the arming schedule, the handling with
// its outputs and record channels, and the alarm picture options.
//
// The library's display thread frames the areas through FaceDrawCallback; the areas sit in
// DrawState under Lock().
#pragma once

#include <mutex>

#include <mfc/check_list.h>
#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/rule_schedule.h>

#include "analyser_resource.h"
#include "vca_base.h"

class CDlgFaceRecognition : public CDlgVcaBase {
 public:
  CDlgFaceRecognition();
  ~CDlgFaceRecognition() override;

  struct DrawState {
    int count = 0;
    DETECT_AREA areas[kMaxDetectAreas] = {};
    int width = 0, height = 0;  // the preview rectangle noted at start-up
  };
  static std::mutex& Lock();
  static void FaceDrawCallback(LONG realHandle, HDC dc, DWORD user);
  static constexpr int kRows = 4;

  // Given by the opener: a copy of the control record just read.
  MVNET_VCA_CTRLCFG m_VcaCtrlCfg = {};

  // --- state (tests read it) ---
  int m_iDetectChannel = -1;
  LONG m_lPlayHandle = -1;
  int m_iAlarmOutCount = 0;
  bool m_bRuleRead = false;
  MVNET_DETECT_RULECFG m_rule{};
  MVNET_SCHEDTIME m_schedule[kScheduleDays][kScheduleSegments] = {};
  DrawState m_draw;  // under Lock()

  CComboBox m_comboType[kRows], m_comboMode[kRows], m_comboStream[kRows];
  CComboBox m_comboAreaType, m_comboDay, m_comboCopyDay, m_comboPicUpload, m_comboPicSize,
      m_comboPicQuality;
  CCheckListBox m_listRecordChan, m_listAlarmOut;
  CStatic m_preview;
  int m_bRowEnable[kRows] = {};
  int m_bHandle[5] = {};
  int m_day[8] = {};
  int m_shownDay = 0;  // the day the time edits show

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}

  void OnChkRowEnable();
  void OnChkAlarmOut();
  void OnSelchangeDay();
  void OnBtnTimeOk();
  void OnBtnDayCopy();
  void OnBtnSetRule();
  void OnBtnSetCtrl();
  void OnBtnExit();
  DECLARE_MESSAGE_MAP()

 private:
  MVNET_VCA_CTRL_ENTRY* entry(int row);
  void showRule();
  void startPreview();
  void close();
  void logCall(BOOL ok, const char* text);
  bool m_bDrawing = false;
  bool m_bRefused = false;  // a ninth area asked for: nothing until the button is released
  bool m_bClosed = false;
  RECT m_previewScreenRect{};
};
