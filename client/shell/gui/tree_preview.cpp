// Live preview from the device tree: a channel's double click plays or stops it in the selected
// window; a device's fills the visible windows with its channels, or stops them again.
#include <widgets/lang_message_box.h>
#include <algorithm>

#include <shell/client_helpers.h>

#include "dlg_output.h"
#include "mirovar_dlg.h"

namespace {


bool showsDevice(const CDlgOutput& w, int d) {
  return w.IsPreviewing() && w.m_struChanInfo.deviceIndex == d;
}

}  // namespace

void CMirovarDlg::PlayOrStopChannel(int deviceIndex, int channelIndex, HTREEITEM channelItem) {
  if (!ValidChannel(deviceIndex, channelIndex)) return;
  LoginDeviceSync(deviceIndex, FindDeviceItem(deviceIndex));
  // The login rebuilds the device's node: its old channel item is gone.
  if (HTREEITEM fresh = FindChanItem(deviceIndex, channelIndex)) channelItem = fresh;
  const int window = m_iCurWndIndex;
  if (g_DeviceTable[deviceIndex].channels[channelIndex].previewHandle < 0) {
    if (window < 0 || window >= MAX_OUTPUT_WINDOWS ||
        g_OutputWindows[window].StartPreview(&g_DeviceTable[deviceIndex].channels[channelIndex],
                                             channelItem) < 0)
      client::langBox("预览失败！", "Preview Failed");
  } else if (!StopChannelPreview(deviceIndex, channelIndex)) {
    client::langBox("停止预览失败！", "Stop previewing Failed");
  }
  UpdatePlayButton();
}

BOOL CMirovarDlg::StopChannelPreview(int deviceIndex, int channelIndex) {
  for (CDlgOutput& w : g_OutputWindows)
    if (w.IsPreviewing() && w.m_struChanInfo.deviceIndex == deviceIndex &&
        w.m_struChanInfo.channelIndex == channelIndex)
      return w.StopPreview();
  return TRUE;
}

void CMirovarDlg::PreviewDevice(int deviceIndex, int /*windowIndex*/) {
  if (deviceIndex < 0 || deviceIndex >= MAX_DEVICES) return;
  LoginDeviceSync(deviceIndex, m_treeDevice.GetSelectedItem());
  HTREEITEM deviceItem = FindDeviceItem(deviceIndex);
  HTREEITEM chanItem = deviceItem ? m_treeDevice.GetChildItem(deviceItem) : nullptr;
  if (!chanItem) {
    AddLog(deviceIndex, 2, "there is no channels!!");
    return;
  }
  DEVICE_RECORD& device = g_DeviceTable[deviceIndex];
  const int visible = std::min(m_iWndCount, MAX_OUTPUT_WINDOWS);
  if (device.devicePreviewOn) {
    device.devicePreviewOn = 0;
    for (int i = 0; i < visible; ++i)
      if (showsDevice(g_OutputWindows[i], deviceIndex)) g_OutputWindows[i].StopPreview();
  } else {
    // Every visible window in index order; windows showing another device keep it.
    for (int i = 0; i < visible && chanItem; ++i) {
      CDlgOutput& w = g_OutputWindows[i];
      if (showsDevice(w, deviceIndex)) w.StopPreview();
      if (w.IsPreviewing()) continue;
      const int c = static_cast<int>(m_treeDevice.GetItemData(chanItem) % 1000);
      if (ValidChannel(deviceIndex, c)) w.StartPreview(&device.channels[c], chanItem);
      chanItem = m_treeDevice.GetNextSiblingItem(chanItem);
    }
    // Set only when something plays (a failed login starts nothing): the next double click then
    // starts again instead of stopping nothing.
    device.devicePreviewOn = CDlgOutput::PreviewsDevice(deviceIndex) ? 1 : 0;
  }
  UpdatePlayButton();
}
