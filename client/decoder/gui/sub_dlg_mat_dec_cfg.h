// The decoder page (tab 7 of the remote-configuration host, template 292): switches single decode
// channels on or off, sets their scaling and opens the decoder dialogs, all for the decoder
// selected in the device tree.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder_resource.h"

class CSubDlgMatDecCfg : public CDialog {
 public:
  // The decode channels the page keeps; a decoder with more shows the first ones.
  static constexpr int kMaxDecChans = 16;

  explicit CSubDlgMatDecCfg(CWnd* parent = nullptr);
  ~CSubDlgMatDecCfg() override;
  void RefreshPage();
  // Before the page is filled again (a tab turn, 刷新, another device in the tree): a value chosen
  // in a group and not sent with its 设置 is set (是), dropped (否) or kept with the page as it is
  // (取消, or a set that failed: false). `ask` false: only whether there is nothing to ask.
  bool LeaveChoices(bool ask);
  // The device the page shows (-1: none).
  int HeldDevice() const { return m_device; }

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  MVNET_MATRIX_DEC_CHAN_CFG m_decChanCfg[kMaxDecChans] = {};
  int m_decChanState[kMaxDecChans] = {};
  CComboBox m_listDecChan;    // 1682
  CComboBox m_listDecChan2;   // 1683
  CComboBox m_listDecOther;   // 1696
  CComboBox m_listDecOther2;  // 1697

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Every button acts on the selected decoder: a login a key move left pending is run first,
  // and the page takes its new login before the button's command.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  void OnSelEnableChan();
  void OnBtnGetEnable();
  void OnBtnSetEnable();
  void OnSelScaleChan();
  void OnBtnGetScale();
  void OnBtnSetScale();
  void OnBtnDynamicDecode();
  void OnBtnDecChanStatus();
  void OnBtnDeviceStatus();
  void OnBtnLoopDecode();
  void OnBtnUploadLogo();
  void OnBtnTranChan();
  void OnBtnDisplayChan();
  void OnBtnRemotePlay();
  void OnBtnPassiveDecode();
  void OnBtnNothing();

  DECLARE_MESSAGE_MAP()

 private:
  // Scaling is written back only over a record read from the device: 0 = read, else the error
  // of the last failed read (or -1, never read).
  long m_cfgReadError[kMaxDecChans] = {};
  std::vector<uint8_t> m_buffer;  // released when the page goes
  int m_bufferUsed = 0;
  int m_bufferCount = 0;
  bool m_loggedClamp = false;
  int m_device = -1;
  // The channel index whose value each group's value list shows (-1: none), and whether that
  // channel's switch was read or set: what the user chose is compared with it.
  int m_shownEnableChan = -1;
  int m_shownScaleChan = -1;
  bool m_enableKnown[kMaxDecChans] = {};
  void clearChannels();
  void takeLogin();  // the shown decoder's login of now
  // Whether the value list of a group shows a choice for its shown channel the device lacks.
  bool enableChosen() const;
  bool scaleChosen() const;
  // A group's 设置 for channel index i (true: sent).
  bool setEnable(int i);
  bool setScale(int i);
  // Each group's value list back at what was read for its channel.
  void dropChoices();
  std::string choicesText(bool english) const;
  template <class Dialog>
  void runWithChannels();
};
