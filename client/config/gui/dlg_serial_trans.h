// The transparent serial channel: opens a channel to the device's RS-232 or an RS-485 port,
// lists what the port sends and sends text to it. The channel's handle lives in the device's
// record (serialHandle), so it outlives the dialog; one dialog at a time receives data.
//
// Received data arrives on a library thread: the callback copies the bytes into the receiving
// dialog's inbox under a lock and wakes the dialog, which shows them on the GUI thread. A chunk
// shows only when its handle is still the device's channel.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>
#include <shell/client_records.h>

#include <cstdint>
#include <string>
#include <vector>

class CDlgSerialTrans : public CDialog {
 public:
  CDlgSerialTrans();
  ~CDlgSerialTrans() override;

  static constexpr DWORD kMaxSend = 1016;  // bytes of text one send takes
  int m_iDeviceIndex = -1;                 // set by the opener

  // The receive callback given to MVNET_SerialStart (library thread).
  static void CALLBACK SerialRecvCallback(LONG serialHandle, char* data, DWORD size, DWORD user);
  // One received chunk as the list shows it: time, content up to a zero byte, "0x%x " per byte.
  static std::vector<std::string> RowTexts(const uint8_t* data, size_t size, const std::string& time);
  // The dialog the callback hands data to, nullptr when none.
  static CDlgSerialTrans* ReceivingDialog();

  void OnSelchangeType();
  void OnBtnStart();
  void OnBtnStop();
  void OnBtnSend();
  void OnBtnExit();
  LRESULT OnSerialData(WPARAM, LPARAM);
  void OnDestroy();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  DECLARE_MESSAGE_MAP()

 private:
  void unregister();
  DEVICE_RECORD* device();
  int m_iChanCount = 0;
  int m_iStartChan = 0;
  long m_lLoginID = -1;
  int m_iSerialType = 1;
  int m_iSerialIndex = -1;
};
