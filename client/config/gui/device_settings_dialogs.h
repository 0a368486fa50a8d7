// The device page's small settings dialogs, one small device-wide record each: network disks,
// time zone and daylight saving, the RTSP port, the voice-talk codec, CCD picture values and a
// decoder's DNS servers. Each reads its record when it opens and writes it from its confirm
// button; a record whose read failed is never written.
#pragma once

#include <mfc/mfc.h>

#include <mvnet/device_records.h>

#include <cstdint>
#include <string>

#include "config_resource.h"

// What the dialogs share: the device they edit and reading and writing one record of it.
class CDeviceSettingsDialog : public CDialog {
 public:
  using CDialog::CDialog;
  // Set by the device page before DoModal.
  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  bool readOk() const { return m_readOk; }

 protected:
  bool getRecord(DWORD command, LONG channel, void* record, size_t size);
  bool setRecord(DWORD command, LONG channel, void* record, size_t size);
  void log(int level, const char* text);
  // A device-error text: `format` filled with the library's last error.
  static std::string lastErrorText(const char* format);
  std::string text(UINT id);
  // The edit's decimal value; -1 for an empty or non-numeric text.
  long long number(UINT id);
  CComboBox* combo(UINT id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
  void enable(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  }
  bool m_readOk = false;
};

class CDlgNetDiskCfg : public CDeviceSettingsDialog {
 public:
  CDlgNetDiskCfg() : CDeviceSettingsDialog(IDD_DLG_NET_DISK_CFG) {}
  static constexpr int kDisks = 16;
  static constexpr size_t kEntry = 4, kEntrySize = 344, kIp = 4, kPath = 148, kPathSize = 128;
  MVNET_NET_DISKCFG m_record{};
  int currentDisk() const { return m_iDisk; }
  void OnSelchangeDisk();
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  uint8_t* entry(int disk) { return m_record.data + kEntry + size_t(disk) * kEntrySize; }
  bool storeDisk();
  void showDisk();
  int m_iDisk = 0;
};

class CDlgDSTConfig : public CDeviceSettingsDialog {
 public:
  CDlgDSTConfig() : CDeviceSettingsDialog(IDD_DLG_DST_CONFIG) {}
  MVNET_ZONEANDDST m_record{};
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
};

class CDlgRtspCfg : public CDeviceSettingsDialog {
 public:
  CDlgRtspCfg() : CDeviceSettingsDialog(IDD_DLG_RTSP_CFG) {}
  MVNET_RTSPCFG m_record{};
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
};

class CDlgTalkCodecType : public CDeviceSettingsDialog {
 public:
  CDlgTalkCodecType() : CDeviceSettingsDialog(IDD_DLG_TALK_CODEC_TYPE) {}
  MVNET_COMPRESSCFG_AUD m_record{};
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
};

class CDlgCCDParam : public CDeviceSettingsDialog {
 public:
  CDlgCCDParam() : CDeviceSettingsDialog(IDD_DLG_CCD_PARAM) {}
  MVNET_CCDPARAMCFG m_record{};
  void OnBtnGet();
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};

class CDlgRemoteMatDecDnsCfg : public CDeviceSettingsDialog {
 public:
  CDlgRemoteMatDecDnsCfg() : CDeviceSettingsDialog(IDD_DLG_MAT_DEC_DNS_CFG) {}
  MVNET_NETCFG_OTHER m_record{};
  void OnOK() override;

 protected:
  BOOL OnInitDialog() override;
};
