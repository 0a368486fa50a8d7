// The main window's device tools: time sync, arming, the front panel, configuration files,
// firmware upgrade and JPEG capture on the device (client/config's dialogs).
#include <dlg_check_time.h>
#include <dlg_config_file.h>
#include <dlg_fortify.h>
#include <dlg_jpeg_snatch_config.h>
#include <dlg_remote_key.h>
#include <dlg_upgrade.h>

#include <widgets/lang_message_box.h>

#include "mirovar_dlg.h"

void CMirovarDlg::OnMenuCheckTime() {
  if (CommandDeviceIndex() < 0) return;
  CDlgCheckTime dlg;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuUpgrade() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgUpgrade dlg;
  dlg.m_iDeviceIndex = d;
  dlg.m_lLoginID = g_DeviceTable[d].loginId;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuFortify() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgFortify dlg;
  dlg.DoModal();
  if (!dlg.m_bChanged) return;
  // The tree shows every logged-in device's new arming state.
  for (int i = 0; i < MAX_DEVICES; ++i)
    if (g_DeviceTable[i].loginId >= 0)
      if (HTREEITEM item = FindDeviceItem(i)) PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(item), i);
}

void CMirovarDlg::OnMenuRemoteKey() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgRemoteKey dlg;
  dlg.m_lLoginID = g_DeviceTable[d].loginId;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuConfigFile() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgConfigFile dlg;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuJpeg() {
  if (m_iCurDeviceIndex < 0 || m_iCurDeviceIndex >= MAX_DEVICES) return;
  if (m_iCurChanIndex < 0 || m_iCurChanIndex >= MAX_CHANNELS)
    return client::langBox("通道号错误！", "Channel Error");
  CDlgJPEGSnatchConfig dlg;
  dlg.m_pChannel = &g_DeviceTable[m_iCurDeviceIndex].channels[m_iCurChanIndex];
  dlg.DoModal();
}
