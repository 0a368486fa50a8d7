// The ATM dialog: how a cash-machine recorder receives and analyses transaction messages
// (ATM_FRAME_FORMAT_V30) and overlays them on its channels. The protocol list fills the protocol
// combo by input mode; for the custom protocol a rule editor edits where the card number, the
// amount, the serial number and ten actions are found, each stored only with its 确定 (another
// type, or 设置, over a rule typed and not stored asks first). 设置 sends the record and keeps the
// dialog open.
#pragma once

#include <mfc/mfc.h>

#include <mvnet/atm_records.h>
#include <mvnet/records.h>

#include <cstdint>

#include "atm_resource.h"
#include "page_helpers.h"

class CDlgATMConfig : public CDialog {
 public:
  CDlgATMConfig();

  // Set by the opener.
  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iChanCount = 0;

  ATM_FRAME_FORMAT_V30 m_record{};
  ATM_PROTOCOL_LIST m_protocols{};
  // The list of input mode m (0..3): network listening @4, network protocol @18444, serial
  // listening @9224, serial protocol @27664; null for any other mode.
  static const uint8_t* ProtocolTable(const ATM_PROTOCOL_LIST& list, int mode);

  void OnCheckOn();
  void OnSelchangeInputMode();
  void OnSelchangeProtocol();
  void OnSelchangeMainType();
  void OnSelchangeSubType();
  void OnSelchangeOffsetMode();
  void OnSelchangeLengthMode();
  void OnSelchangeOsdMode();
  void OnCheckFilter();
  void OnCheckDelay();
  void OnBtnRuleOk();
  void OnBtnSet();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  bool on();
  bool custom();
  void en(UINT id, bool enabled);
  void showMarkersAndFilter();
  void showOverlay();
  void showRule();
  void storeRule();
  uint8_t* rule(bool* action);
  // The main type's step after its choice stood.
  void showMainType();
  // The rule controls differ from the rule shown (typed and not stored with 确定).
  bool ruleEdited();

  // The rule controls as showRule filled them or 确定 stored them; the main and sub type shown
  // (list positions).
  client::config::FormWatch m_ruleForm;
  int m_mainShown = -1, m_subShown = -1;
  bool m_editorShown = false;  // the rule editor was filled from the record
};
