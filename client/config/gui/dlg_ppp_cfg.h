// The dial-up (narrow-band PPP) settings of the RS-232 port, edited on a copy of that part of the
// serial record: 设置 stores the controls into the copy and closes, 取消 leaves it as it was.
#pragma once

#include <mfc/mfc.h>

#include <mvnet/port_alarm_records.h>

#include <cstdint>

class CDlgPPPCfg : public CDialog {
 public:
  CDlgPPPCfg();
  // Bytes 100..491 of MVNET_RS232CFG_V30.
  uint8_t m_ppp[mvnet::portrec::kPppPartSize] = {};

  void OnBtnSet();
  void OnBtnCancel();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};
