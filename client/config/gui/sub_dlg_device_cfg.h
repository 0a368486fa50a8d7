// The device page (tab 0 of the remote-configuration host): the device record (name, remote
// control ID, recycle recording, versions), the network record and, where the device has it, the
// picture scaling of its two outputs; and the door to the device-wide settings dialogs.
// 确定 applies the controls to the records that were read; 保存参数 sends a record only when it
// was read for the page's (device, login) and applied since, and the scale record whenever its
// read succeeded. No record whose read failed is ever sent.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>
#include <config/remote_cfg_page.h>

#include <mvnet/device_records.h>

#include <string>

#include "config_resource.h"
#include "page_helpers.h"

class CSubDlgDeviceCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgDeviceCfg();

  using DeviceRecord = client::config::ConfigRecord<sizeof(MVNET_DEVICECFG)>;
  using NetRecord = client::config::ConfigRecord<mvnet::netcfg::kSize>;
  using ScaleRecord = client::config::ConfigRecord<sizeof(MVNET_SCALECFG)>;

  // FALSE for no device or one not logged in; TRUE without reading when the page holds the
  // records of this (device, login). A failed read leaves that record zeroed and unsendable.
  BOOL ReadPageParams();
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  void ForgetCache() override;
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  bool UnsentValues() override { return m_device.sendableFor(key()) || m_net.sendableFor(key()); }
  int HeldDevice() const override { return m_iDeviceIndex; }
  void DropUnsentValues() override { m_device.changed = m_net.changed = false; }

  int cachedDeviceIndex() const { return m_iDeviceIndex; }
  long loginId() const { return m_lLoginID; }
  bool scaleSupported() const { return m_scaleSupported; }
  DeviceRecord& deviceRecord() { return m_device; }
  NetRecord& netRecord() { return m_net; }
  // The advanced network dialog's PPPoE 确定: marks the network record to be sent and sends.
  bool SavePppoe();

  void OnBtnApply();
  void OnCheckDhcp();
  void OnBtnAdvancedNet();
  void OnBtnNetDisk();
  void OnBtnDst();
  void OnBtnRtsp();
  void OnBtnTalkCodec();
  void OnBtnWifi();
  void OnBtnCcd();
  void OnBtnDecoderDns();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  CComboBox* combo(UINT id);
  void show(UINT id, bool on);
  void enable(UINT id, bool on);
  std::string text(UINT id);
  long long number(UINT id);
  void fillDeviceTypes();
  void emptyControls();
  void showRecords();
  void enableIpFields();
  client::config::RecordKey key() const { return {m_iDeviceIndex, m_lLoginID}; }
  // The page's records still belong to the device's current login.
  bool loginCurrent() const;
  // loginCurrent, or (for a page read under an older login) that said and the page read again.
  bool loginCurrentOrReread();
  template <typename Dialog>
  void runSettings();

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  DeviceRecord m_device;
  NetRecord m_net;
  ScaleRecord m_scale;
  bool m_scaleSupported = false;
  // What 确定 takes into the device and network records, as last shown or applied.
  client::config::FormWatch m_form;
};
