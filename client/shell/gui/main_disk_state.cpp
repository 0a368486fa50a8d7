// The main window's disk format and device state commands: each opens its dialog on the stack
// for the device selected in the tree.
#include <dlg_device_state.h>
#include <dlg_format_hd.h>

#include "mirovar_dlg.h"

void CMirovarDlg::OnMenuFormat() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgFormatHD dlg;
  dlg.m_iDeviceIndex = d;
  dlg.m_iDiskCount = g_DeviceTable[d].diskCount;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuDeviceState() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgDeviceState dlg;
  dlg.m_lLoginID = g_DeviceTable[d].loginId;
  dlg.DoModal();
}
