// The add-device dialog and the device and channel properties dialogs.
#pragma once

#include <mfc/mfc.h>

#include <shell/client_records.h>

#include <string>

#include "resource.h"

// Modal dialogs through which the main window adds a device and shows the properties of a device
// or channel. The caller names the target before DoModal, by table index or channel pointer. After
// IDOK it takes names from the g_DeviceTable records, not from the text members here.
class CDlgAddDevice : public CDialog {
 public:
  enum { IDD = IDD_DLG_ADD_DEVICE };
  explicit CDlgAddDevice(CWnd* parent = nullptr);

  CString m_csNodeName;
  int m_iPort = 8000;
  CString m_csUserName = "admin";
  CString m_csPassword;
  // The caller picks the first entry whose channelCount is -1; if it is still -1 after IDOK, no
  // tree item is made.
  int m_iDeviceIndex = -1;  // the reserved free entry; set by the caller
  int m_bResolve = 0;
  CString m_csDeviceName;
  CString m_csSerial;
  int m_iServerPort = 7071;
  // Start values that are settings of the client.
  std::string m_defaultAddress;
  std::string m_defaultPassword;

  CIPAddressCtrl m_ctrlDeviceIp;
  CIPAddressCtrl m_ctrlServerIp;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCheckResolve();
  void OnBtnGetAddress();
  void OnBtnAdd();
  void OnBtnCancel();
  DECLARE_MESSAGE_MAP()

 private:
  void enableResolve(bool on);
  // The tree items of a batch exist before DoModal returns, so the caller looks for the device's
  // item before inserting one.
  void batchAdd(const std::string& address);
};

class CDlgDeviceInfo : public CDialog {
 public:
  enum { IDD = IDD_DLG_DEVICE_INFO };
  explicit CDlgDeviceInfo(CWnd* parent = nullptr);

  CString m_csNodeName;
  CString m_csUserName;
  CString m_csPassword;
  int m_iPort = 0;
  CString m_csMulticast;
  int m_iChannelCount = 0;
  CString m_csSerial;
  // Must be set before DoModal; after IDOK the tree label is reread from this entry's name.
  int m_iDeviceIndex = -1;
  int m_iTypeEntry = -1;
  CIPAddressCtrl m_ctrlAddress;
  CComboBox m_comboType;


 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnBtnOk();
  void OnBtnCancel();
  DECLARE_MESSAGE_MAP()
};

class CDlgChannelInfo : public CDialog {
 public:
  enum { IDD = IDD_DLG_CHANNEL_INFO };
  explicit CDlgChannelInfo(CWnd* parent = nullptr);

  CString m_csChannelName;
  int m_iChannelNumber = 0;
  CString m_csDeviceName;
  CString m_csDeviceAddress;
  int m_iProtocol = 0;
  int m_iStreamType = 0;
  // Read only after IDOK; nonzero makes the caller relabel the selected tree item from
  // m_pChannel->name.
  int m_bChanged = 0;
  // Borrowed from the device table and set before DoModal; the dialog must not free it.
  CHANNEL_RECORD* m_pChannel = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnBtnOk();
  void OnBtnCancel();
  DECLARE_MESSAGE_MAP()

 private:
  int owningDevice() const;
};
