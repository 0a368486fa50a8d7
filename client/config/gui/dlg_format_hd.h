// The disk format dialog ("格式化设备硬盘"): formats one disk or all disks of a device and shows
// the progress the device reports, polled every 5 seconds. Closing the dialog stops only the
// watching; the device goes on formatting.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <array>
#include <string>

class CDlgFormatHD : public CDialog {
 public:
  CDlgFormatHD();

  // Set by the opener.
  int m_iDeviceIndex = -1;
  int m_iDiskCount = 0;

  void OnBtnFormat();
  void OnBtnExit();
  void OnTimer(UINT_PTR id);

  // What the dialog watches, for tests.
  bool formattingAll() const { return m_bFormattingAll != 0; }
  bool formatting(int disk) const { return disk >= 0 && disk < kDiskSlots && m_bFormatting[disk] != 0; }
  const std::string& status() const { return m_status; }

  static constexpr int kDiskSlots = MVNET_MAX_DISKNUM_V30;  // disk numbers 0..32

 protected:
  // Enter does nothing: a format starts only by its click; it never ends the dialog as if
  // confirmed.
  void OnOK() override {}
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  // One progress query of a job; false when the job ended (its handle is then closed).
  bool Poll(LONG& handle, int disk, bool all);
  void CloseAll();

  LONG m_lLoginID = -1;
  LONG m_lAllHandle = -1;
  int m_bFormattingAll = 0;
  std::array<LONG, kDiskSlots> m_lHandles{};
  std::array<int, kDiskSlots> m_bFormatting{};
  UINT_PTR m_timer = 0;
  std::string m_status;
};
