// Cycle decoding (template 277): the list of up to 64 sources one decode channel shows in turn,
// and the cycle switch of each decode channel.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <decoder/stream_source.h>

#include <string>
#include <vector>

#include "decoder_resource.h"

class CDlgMatLoopDecode : public CDialog {
 public:
  static constexpr int kMaxDecChans = 32;  // the switch mask's bits
  explicit CDlgMatLoopDecode(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 m_loop{};
  int m_iCurChan = 0;
  int m_loopEnable[kMaxDecChans] = {};

  CComboBox m_comboDecChan;
  CEdit m_editTime;
  CComboBox m_comboEntry;
  CButton m_checkEntryOn;
  CEdit m_editDevIP, m_editDevPort, m_editUser, m_editPassword, m_editDevChan;
  CComboBox m_comboTransport, m_comboStream;
  CButton m_checkUseServer;
  CEdit m_editServerIP, m_editServerPort;
  CComboBox m_comboServerTransport;
  CComboBox m_comboSwitchChan, m_comboSwitch;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnSelDecChan();
  void OnSelEntry();
  void OnCheckEntryOn();
  void OnCheckUseServer();
  void OnBtnStore();
  void OnBtnWrite();
  void OnSelSwitchChan();
  void OnBtnGet();
  void OnBtnGetAll();
  void OnBtnSet();
  DECLARE_MESSAGE_MAP()

 private:
  bool readLoop(int index);
  void enableEntryFields(bool on);
  void enableServerFields();
  void showEntry(int e);
  void showCurrentEntry(int e);
  void clearEntryFields();
  bool storeEntry(int e);
  bool writeRecord();
  bool setSwitch(int i);
  void showSwitch(int i);
  std::vector<std::string> entryForm() const;
  std::string entryChanges() const;
  std::string recordChanges() const;
  void loaded();
  decoder::StreamSourceForm form() const;
  long m_readError = -1;  // of the current channel's record: 0 read, else its error
  // What the form showed when loaded or stored, and the record as read or last written: a move to
  // another entry or decode channel asks about what differs.
  int m_shownEntry = 0;
  std::vector<std::string> m_loadedEntry;
  std::string m_loadedTime;
  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 m_written{};
  int m_shownSwitchChan = 0;
};
