// The voice talk dialog (304 "语音对讲"): one two-way talk with an audio channel of the device the
// opener gives. The talk (g_lVoiceComHandle) outlives the dialog; its stop button ends it.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <memory>

#include "voice_resource.h"

class CDlgVoiceTalk : public CDialog {
 public:
  explicit CDlgVoiceTalk(int deviceIndex);
  ~CDlgVoiceTalk() override;

  void OnBtnStart();
  void OnBtnStop();
  void OnBtnRefresh();
  void OnSelChannel();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  void refreshButtons();
  void showState(uint8_t state);
  uint8_t channelState() const;
  bool readWorkState(const char* failLog);

  int m_iDeviceIndex;
  int m_iChannelIndex = 0;
  std::unique_ptr<DEVICE_WORK_STATE> m_workState;
  bool m_bWorkStateRead = false;
  std::unique_ptr<MVNET_MATRIX_DEVICE_STATUS> m_decoderState;
};
