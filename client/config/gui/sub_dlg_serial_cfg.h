// The serial page (tab 2 of the remote-configuration host): the device's RS-232 port with its
// dial-up settings, and each channel's RS-485 port that drives its PTZ decoder. Every refresh
// reads the device again; 确定 marks what 保存参数 sends. Records are kept per (device index,
// login ID), so nothing read under an old login is sent.
#pragma once

#include <mfc/mfc.h>

#include "page_helpers.h"

#include <config/config_record.h>
#include <config/remote_cfg_page.h>

#include <mvnet/port_alarm_records.h>

#include "port_resource.h"

class CSubDlgSerialCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgSerialCfg();

  static constexpr int kChannels = 64;
  using SerialRecord = client::config::ConfigRecord<mvnet::portrec::kRs232Size>;
  using DecoderRecord = client::config::ConfigRecord<mvnet::portrec::kDecoderSize>;

  BOOL ReadPageParams();
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  bool UnsentValues() override;
  bool RereadsEveryRefresh() const override { return true; }
  int HeldDevice() const override { return m_iDeviceIndex; }
  void DropUnsentValues() override;
  void DropUnappliedEdits() override;

  // What the host and tests look at.
  int deviceIndex() const { return m_iDeviceIndex; }
  int currentChannel() const { return m_iCurChanIndex; }
  SerialRecord& serial() { return m_serial; }
  DecoderRecord& decoder(int i) { return m_decoder[i]; }

  void OnSelchangeWorkMode();
  void OnBtnSet232();
  void OnBtnPPP();
  void OnSelchangeChannel();
  void OnBtnSet485();
  void OnBtnCopy();
  void OnBtnTrans();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  client::config::RecordKey key() const { return {m_iDeviceIndex, m_lLoginID}; }
  bool channelEnabled(int i) const;
  void show485(int channel);
  // The RS-485 controls of the channel shown differ from what it holds.
  bool shown485Edited();
  // The RS-485 controls into a decoder record; false (nothing stored) for an address over 255.
  bool addressValid();
  void store485(uint8_t* rec);

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iChanCount = 0;
  int m_iStartChan = 0;
  int m_iCurChanIndex = 0;
  int m_iCopyTarget = -1;
  SerialRecord m_serial;
  DecoderRecord m_decoder[kChannels];
  // What each 设置 takes, as last shown or stored; prints of the records as last read or marked
  // (the dial-up dialog writes its part into the RS-232 record, which only 设置 marks).
  client::config::FormWatch m_form232, m_form485;
  uint64_t m_print232 = 0;
  uint64_t m_prints485[kChannels] = {};
  // The records' bytes where their prints were taken: what 否 goes back to.
  decltype(SerialRecord::bytes) m_kept232 = {};
  decltype(DecoderRecord::bytes) m_kept485[kChannels] = {};
  void keep232();
  void keep485(int i);
  bool edited232();
  bool edited485();
};
