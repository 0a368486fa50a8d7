// Decoder remote playback (template 265): one decode channel plays a recording of another device,
// by file name or by time, controlled from here while a 2-second timer shows its progress.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <decoder/remote_play.h>
#include <widgets/held_slider.h>

#include "decoder_resource.h"

class CDlgMatRemotePlay : public CDialog {
 public:
  explicit CDlgMatRemotePlay(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  decoder::PlayFlags m_flags;
  MVNET_MATRIX_REMOTE_PLAY m_play{};

  CComboBox m_comboDecChan;
  CEdit m_editIP, m_editPort, m_editChan, m_editUser, m_editPassword, m_editFile;
  CButton m_radioByName, m_radioByTime;
  CDateTimeCtrl m_startDate, m_startTime, m_stopDate, m_stopTime;
  client::HeldSlider m_slider;
  CButton m_btnPlay, m_btnStop, m_btnSlow, m_btnFast, m_btnNormal, m_btnSoundOn, m_btnSoundOff;
  CStatic m_progress;

  // One tick of the progress timer.
  void Progress();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR id);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnRadioMode();
  void OnBtnSet();
  void OnBtnPlay();
  void OnBtnStop();
  void OnBtnSlow();
  void OnBtnFast();
  void OnBtnNormal();
  void OnBtnSoundOn();
  void OnBtnSoundOff();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  DWORD decChan() const;
  // The decode channel a command goes to: the one that plays while a file plays.
  DWORD controlChan() const;
  bool send(DWORD command, DWORD inValue);
  void startLook();
  void playingLook();
  bool m_timer = false;
  bool m_boxOpen = false;
  DWORD m_playChan = 0;  // the decode channel started, while playing
};
