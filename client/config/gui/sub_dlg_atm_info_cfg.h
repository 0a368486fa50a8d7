// The transaction page (tab 6 of the remote-configuration host): how a cash-machine recorder
// takes in transaction messages (ATM_FRAME_FORMAT) and, where the device reports one, its local
// port. Which controls show depends on the input mode and on that port support. Decoders are
// refused; the record is kept per (device index, login ID).
#pragma once

#include <mfc/mfc.h>

#include <config/remote_cfg_page.h>

#include <mvnet/atm_records.h>

#include <cstdint>

#include "atm_resource.h"
#include "page_helpers.h"

class CSubDlgATMInfoCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgATMInfoCfg();

  BOOL ReadPageParams();
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  void ForgetCache() override { m_iDeviceIndex = -1; }
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  void DropUnappliedEdits() override;
  bool UnsentValues() override { return m_bChanged && m_iDeviceIndex >= 0; }
  int HeldDevice() const override { return m_iDeviceIndex; }
  void DropUnsentValues() override { m_bChanged = false; }

  // Shows the controls of a layout mode (0..3) with or without port support.
  void ApplyLayout();
  int layoutMode() const { return m_iLayoutMode; }
  bool portSupported() const { return m_bPortSupported; }
  bool changed() const { return m_bChanged; }
  uint8_t* frame() { return m_frame; }
  uint16_t localPort() const { return m_wLocalPort; }

  void OnSelchangeInputMode();
  void OnSelchangeTrade();
  void OnSelchangeTrade2();
  void OnBtnOk();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  void showFrameFields();
  void storeFrameFields();
  void storeCode(UINT edit);
  void showCodes();
  void clearControls();
  // Fills the controls from the record held.
  void showRecord();
  // The record as last read or applied: what the user's 否 goes back to.
  void keepApplied();
  // The code edit the current layout shows (0: none).
  UINT codeEditShown() const;

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  uint8_t m_frame[mvnet::atmrec::kFrameSize] = {};
  bool m_bChanged = false;
  int m_iLayoutMode = 0;
  int m_iCurTrade = 0;
  uint16_t m_wLocalPort = 0;
  bool m_bPortSupported = false;
  // What 确定 takes, as last shown or applied (the codes apart: another transaction type shows
  // its own), and a print of the frame format as last read or applied (a code typed and left
  // for another type is kept in it, unmarked).
  client::config::FormWatch m_form, m_codeForm;
  uint64_t m_print = 0;
  uint8_t m_applied[mvnet::atmrec::kFrameSize] = {};
};
