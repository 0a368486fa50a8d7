// The alarm page (tab 3 of the remote-configuration host): the device's alarm inputs and outputs,
// local ones and those of its IP devices. Edits reach the records with 确定, 复制 or a dialog's
// OK; 保存参数 sends those marked. The records are kept per (device index, login ID) until
// another device is read or the host's 刷新 forgets them.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>
#include <config/remote_cfg_page.h>
#include <config/schedule.h>

#include <mvnet/port_alarm_records.h>
#include <mvnet/records.h>

#include <memory>

#include "alarm_resource.h"
#include "page_helpers.h"

class CSubDlgAlarmCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgAlarmCfg();

  using InRecord = client::config::ConfigRecord<mvnet::portrec::kAlarmInSize>;
  using OutRecord = client::config::ConfigRecord<mvnet::portrec::kAlarmOutSize>;
  static constexpr int kInputs = mvnet::portrec::kAlarmInSlots;
  static constexpr int kOutputs = mvnet::portrec::kAlarmOutSlots;

  BOOL ReadPageParams();
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  void ForgetCache() override { m_iDeviceIndex = -1; }
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  void DropUnappliedEdits() override;
  bool UnsentValues() override;
  int HeldDevice() const override { return m_iDeviceIndex; }
  void DropUnsentValues() override;

  int currentInput() const { return m_iCurIn; }
  int currentOutput() const { return m_iCurOut; }
  InRecord& input(int i) { return m_in[i]; }
  OutRecord& output(int i) { return m_out[i]; }

  void OnSelchangeIn();
  void OnCheckHandling();
  void OnBtnInOk();
  void OnBtnInCopy();
  void OnBtnHandling();
  void OnBtnPtz();
  void OnSelchangeOut();
  void OnSelchangeDay();
  void OnBtnDayOk();
  void OnBtnDayCopy();
  void OnBtnOutOk();
  void OnBtnOutCopy();
  void OnBtnManual();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void clearControls();
  client::config::RecordKey key() const { return {m_iDeviceIndex, m_lLoginID}; }
  bool inEditable(int i) const;
  bool outEditable(int i) const;
  bool inInUse(int i) const;
  bool outInUse(int i) const;
  // The IP device address of entry number n (1..32) of the device's IP channel table.
  std::string ipDeviceAddress(int n) const;
  void storeIn(uint8_t* rec);
  bool confirmDay();
  void showDay();
  // Fill the input's and the output's controls from the list's choice (the page's own load asks
  // nothing); the list positions shown.
  void showIn();
  void showOut();
  // The output's 确定: false when the day's check refused it (its box said why).
  bool storeOut();
  int m_inShown = -1, m_outShown = -1;

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iChanCount = 0;
  int m_iStartChan = 0;
  int m_iAlarmInCount = 0;
  int m_iAlarmOutCount = 0;
  int m_iCurIn = -1, m_iCopyIn = 0;
  int m_iCurOut = -1, m_iCopyOut = -1;
  MVNET_IPALARMINCFG m_ipIn{};
  MVNET_IPALARMOUTCFG m_ipOut{};
  InRecord m_in[kInputs];
  OutRecord m_out[kOutputs];
  std::unique_ptr<client::config::ScheduleDayEditor> m_day;
  // What the input's and the output's 确定 take, as last shown or stored (the day's numbers
  // apart: a day shown or confirmed keeps only them), and prints of every record as last read
  // or marked (the handling check, a confirmed or copied day and 复制 store without marking).
  client::config::FormWatch m_inForm, m_outForm, m_dayForm;
  uint64_t m_inPrints[kInputs] = {};
  uint64_t m_outPrints[kOutputs] = {};
  // The records' bytes where their prints were taken: what 否 goes back to.
  decltype(InRecord::bytes) m_inKept[kInputs] = {};
  decltype(OutRecord::bytes) m_outKept[kOutputs] = {};
  void keepPrint(bool input, int i);
  // The record of input (output) i back to what was read or marked, when something stored differs.
  void dropStored(bool input, int i);
  bool inEdited();
  bool outEdited();
  bool printsChanged() const;
};
