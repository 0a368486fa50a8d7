// The exception page (tab 5 of the remote-configuration host): how the device handles its faults
// (disk full, disk error, cable cut, address conflict, illegal access, video standard mismatch,
// video signal abnormal), each a handling word and the alarm outputs it triggers. The record is
// kept per (device, login); 确定 applies the shown type, 保存参数 sends the record only when it
// was read for the page's key and applied since.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>
#include <config/remote_cfg_page.h>

#include <mvnet/device_records.h>

#include <cstdint>

#include "config_resource.h"
#include "page_helpers.h"

class CSubDlgExceptionCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgExceptionCfg();

  using ExceptionRecord = client::config::ConfigRecord<sizeof(MVNET_EXCEPTIONCFG_V30)>;
  static constexpr size_t kEntry = 4, kEntrySize = 100, kOutputs = 4;
  static constexpr int kTypes = 8;
  static constexpr uint32_t kHandlingBits = 0x1F;

  BOOL ReadPageParams();
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  void ForgetCache() override { m_iDeviceIndex = -1; }
  bool ReadFailed() const override { return m_readFailed; }
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  bool UnsentValues() override { return m_record.sendableFor(key()); }
  int HeldDevice() const override { return m_iDeviceIndex; }
  void DropUnsentValues() override { m_record.changed = false; }

  ExceptionRecord& record() { return m_record; }
  int shownType() const { return m_iType; }

  void OnSelchangeType();
  void OnCheckAlarmOut();
  void OnClickTree(NMHDR* nm, LRESULT* result);
  void OnBtnApply();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  uint8_t* entry(int type) { return m_record.data() + kEntry + size_t(type) * kEntrySize; }
  void showType();
  void keepOutputs();
  // 确定 for entry `type`: the checks and output ticks shown go into it, and it is marked.
  void applyTo(int type);
  void fillTree();
  client::config::RecordKey key() const { return {m_iDeviceIndex, m_lLoginID}; }

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iType = 0;
  bool m_readFailed = false;
  int32_t m_outputs[96] = {};
  ExceptionRecord m_record;
  // What 确定 takes for the type shown (its checks and output ticks), as last shown or applied,
  // and a print of the record as last read or applied.
  client::config::FormWatch m_form;
  uint64_t m_print = 0;
};
