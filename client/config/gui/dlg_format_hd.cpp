/*
 * Starts format jobs on a device and follows them by handle. OnInitDialog fills the disk list and
 * starts a timer; OnBtnFormat starts one job for all disks or one for a single disk and stores its
 * handle; each timer tick lets Poll query the running jobs, and an ended job gives up its handle
 * and its flag. The status text and the progress bar are shared, so with several jobs running they
 * show the one polled last. Leaving goes through CloseAll, which releases the remaining handles
 * and the timer.
 */
#include "dlg_format_hd.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "dlg_controls.h"
#include "ipdisk_resource.h"
#include "number_text.h"

using namespace mfc;
using namespace client::config;
using namespace client::config::controls;

MFC_DIALOG_TEMPLATE({IDD_DLG_FORMAT_HD, "格式化设备硬盘", 420, 190, Units::Pixels, 0, {
  {0, Kind::Static, "盘符", 20, 22, 50, 20, 0},
  {IDC_FH_DISK, Kind::DropList, "", 75, 20, 150, 24, 0},
  {IDC_FH_FORMAT, Kind::Button, "格式化", 240, 18, 70, 26, 0},
  {IDC_FH_EXIT, Kind::Button, "退出", 320, 18, 70, 26, 0},
  {IDC_FH_STATUS, Kind::Static, "", 20, 65, 380, 40, 0},
  {IDC_FH_PROGRESS, Kind::Progress, "", 20, 120, 380, 22, 0},
}});

BEGIN_MESSAGE_MAP(CDlgFormatHD, CDialog)
  ON_BN_CLICKED(IDC_FH_FORMAT, OnBtnFormat)
  ON_BN_CLICKED(IDC_FH_EXIT, OnBtnExit)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgFormatHD::CDlgFormatHD() : CDialog(IDD_DLG_FORMAT_HD) {
  // The arrays start out as zeros, but 0 counts as a live handle here; -1 is the mark for no job.
  m_lHandles.fill(-1);
  m_bFormatting.fill(0);
}

void CDlgFormatHD::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, IDC_FH_STATUS, m_status); }

BOOL CDlgFormatHD::OnInitDialog() {
  CDialog::OnInitDialog();
  client::MainWindow* main = g_pMainDlg;
  const DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  m_lLoginID = dev ? dev->loginId : -1;
  auto hd = std::make_unique<MVNET_HDCFG>();
  DWORD got = 0;
  addItem(*this, IDC_FH_DISK, "全部硬盘", MVNET_ALL_DISKS);
  // A reply of another size than the structure counts as a failed read, and the list is then built
  // from m_iDiskCount.
  if (MVNET_GetDVRConfig(m_lLoginID, MVNET_GET_HDCFG, 0, hd.get(), sizeof(*hd), &got) && got == sizeof(*hd)) {
    if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_GET_HDCFG");
    // The count comes from the device, so it is capped at the array's length before it drives the
    // loop.
    const uint32_t n = std::min<uint32_t>(hd->hdCount, MVNET_MAX_DISKNUM_V30);
    for (uint32_t k = 0; k < n; ++k) {
      // Handles are kept by disk number: a number past the last slot cannot be watched.
      if (hd->hd[k].hdNumber >= static_cast<uint32_t>(kDiskSlots)) continue;
      addItem(*this, IDC_FH_DISK, NumberText("硬盘%lld", hd->hd[k].hdNumber), static_cast<long>(hd->hd[k].hdNumber));
    }
  } else {
    // With m_iDiskCount 2 the list offers 全部硬盘, 硬盘0 and 硬盘1; a negative count adds no single disk.
    for (int i = 0; i < std::clamp(m_iDiskCount, 0, kDiskSlots); ++i) addItem(*this, IDC_FH_DISK, NumberText("硬盘%lld", i), i);
  }
  select(*this, IDC_FH_DISK, 0);
  auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_FH_PROGRESS));
  bar->SetRange(0, 100);
  bar->SetPos(0);
  m_timer = SetTimer(kFormatTimer, 5000);
  UpdateData(FALSE);
  return TRUE;
}

void CDlgFormatHD::OnBtnFormat() {
  if (!client::langConfirm("确定要格式化硬盘?", "Sure to format the hard disk?", this)) return;
  client::MainWindow* main = g_pMainDlg;
  const long disk = selData(*this, IDC_FH_DISK);
  if (disk < 0) return;
  auto refused = [&](const char* log) {
    if (main) main->AddLog(m_iDeviceIndex, 2, "%s", log);
    if (MVNET_GetLastError() == MVNET_DISK_FORMATING)
      client::langBox("硬盘正在格式化,不能启动操作", "Hard disk is formatted, can not start operation", this);
    else
      client::langBox("格式化失败", "Format fail", this);
  };
  if (disk == MVNET_ALL_DISKS) {
    const LONG h = MVNET_FormatDisk(m_lLoginID, MVNET_ALL_DISKS);
    if (h < 0) {
      refused("MVNET_FormatDisk All");
      return;
    }
    // Stored only after the call succeeded, so a refused start leaves the handles and flags as
    // they were.
    m_lAllHandle = h;
    m_status = "状态：正在格式化硬盘，请等待......";
    m_bFormattingAll = 1;
    // Blocks further starts while the all-disks job runs; OnTimer enables the button again when
    // Poll reports its end.
    enable(*this, IDC_FH_FORMAT, false);
  } else {
    // The number indexes m_lHandles and m_bFormatting below.
    if (disk >= kDiskSlots) return;
    const LONG h = MVNET_FormatDisk(m_lLoginID, disk);
    if (h < 0) {
      refused(NumberText("MVNET_FormatDisk %lld", disk).c_str());
      return;
    }
    if (m_lHandles[disk] >= 0) MVNET_CloseFormatHandle(m_lHandles[disk]);  // a job that had ended
    m_lHandles[disk] = h;
    m_status = "状态：正在格式化硬盘，请等待......";
    m_bFormatting[disk] = 1;
  }
  UpdateData(FALSE);
}

// The handle is passed by reference because Poll resets the caller's copy to -1 when the job ends.
bool CDlgFormatHD::Poll(LONG& handle, int disk, bool all) {
  client::MainWindow* main = g_pMainDlg;
  LONG current = 0, position = 0, state = 0;
  // A query that fails says nothing about the job, so it counts as still running and the next tick
  // asks again.
  if (handle < 0 || !MVNET_GetFormatProgress(handle, &current, &position, &state)) return true;
  bool running = true;
  if (state == MVNET_FORMAT_RUNNING) {
    m_status = NumberText("状态：正在格式化硬盘%lld", current);
  } else if (state == MVNET_FORMAT_DONE) {
    m_status = "状态：硬盘格式化成功";
    // A finished job shows a full bar whatever position the device reported last.
    position = 100;
    running = false;
  } else {
    m_status = NumberText("状态：格式化异常,状态未知, 硬盘%lld", current);
    running = false;
  }
  if (!running) {
    // Closing and clearing belong together: with -1 stored, CloseAll does not close the same
    // handle a second time.
    MVNET_CloseFormatHandle(handle);
    handle = -1;
  }
  if (main) {
    if (all)
      main->AddLog(m_iDeviceIndex, 1, "MVNET_GetFormatProgress [%d][%d]", static_cast<int>(current),
                   static_cast<int>(position));
    else
      main->AddLog(m_iDeviceIndex, 1, "MVNET_GetFormatProgress  disk%d [%d]", disk, static_cast<int>(position));
  }
  static_cast<CProgressCtrl*>(GetDlgItem(IDC_FH_PROGRESS))->SetPos(static_cast<int>(position));
  return running;
}

void CDlgFormatHD::OnTimer(UINT_PTR id) {
  if (id != kFormatTimer) return;
  if (m_bFormattingAll && !Poll(m_lAllHandle, -1, true)) {
    m_bFormattingAll = 0;
    enable(*this, IDC_FH_FORMAT, true);
  }
  // The flag is tested first, so slots without a job cost no query.
  for (int d = 0; d < kDiskSlots; ++d)
    if (m_bFormatting[d] && !Poll(m_lHandles[d], d, false)) m_bFormatting[d] = 0;
  // Shows the m_status that the polls above left behind.
  UpdateData(FALSE);
}

void CDlgFormatHD::CloseAll() {
  if (m_lAllHandle >= 0) MVNET_CloseFormatHandle(m_lAllHandle);
  m_lAllHandle = -1;
  m_bFormattingAll = 0;
  for (int d = 0; d < kDiskSlots; ++d) {
    if (m_lHandles[d] >= 0) MVNET_CloseFormatHandle(m_lHandles[d]);
    m_lHandles[d] = -1;
    m_bFormatting[d] = 0;
  }
  if (m_timer) KillTimer(kFormatTimer);
  m_timer = 0;
}

void CDlgFormatHD::OnBtnExit() {
  // Handles and timer go before the dialog ends; after that no tick would be there to poll or
  // close them.
  CloseAll();
  EndDialog(IDCANCEL);
}

// Esc closes as 退出 does, so no handle outlives the dialog.
void CDlgFormatHD::OnCancel() { OnBtnExit(); }
