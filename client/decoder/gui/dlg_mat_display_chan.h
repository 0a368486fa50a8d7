// Display channels (template 486): each display output's picture mode, resolution, standard,
// audio and the decode channel of each sub-window; zooming one sub-window and restoring it.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <decoder/display_outputs.h>

#include <string>
#include <vector>

#include "decoder_resource.h"

class CDlgMatDisplayChan : public CDialog {
 public:
  static constexpr int kMaxOutputs = 16;
  explicit CDlgMatDisplayChan(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  int m_iDeviceType = 0;
  MVNET_MATRIX_DISPLAY_CFG m_display[kMaxOutputs] = {};
  std::vector<decoder::DisplayOutput> m_outputs;

  CComboBox m_comboOutput, m_comboAudio, m_comboResolution, m_comboMode, m_comboStandard;
  CComboBox m_comboAudioWindow, m_comboSubWindow, m_comboJoinChan;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnSelOutput();
  void OnSelSubWindow();
  void OnBtnStore();
  void OnBtnStoreJoin();
  void OnBtnClear();
  void OnBtnSave();
  void OnBtnZoom();
  void OnBtnRestore();
  void OnBtnExit();
  DECLARE_MESSAGE_MAP()

 private:
  void control(DWORD command);
  MVNET_MATRIX_DISPLAY_CFG collected(int s, int k) const;
  std::string joinChange(int s, int k) const;
  void showRecord(int s);
  void showOutput(int s);
  void showJoin(int s, int k);
  // The output and the sub-window the controls were loaded for (the combos report a change after
  // it): a move away asks about what was chosen there and not confirmed.
  int m_shownOutput = -1;
  int m_shownSubWindow = -1;
  // 0: the record came from the device or was cleared; else the error of its failed read.
  long m_readError[kMaxOutputs] = {};
};
