/*
 * Small MainWindow helpers: AddLog packs its arguments for AddLogV, and Device guards access to
 * the global device table, giving null for an index out of range.
 */
#include <shell/main_window.h>

namespace client {

void MainWindow::AddLog(int deviceIndex, int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  AddLogV(deviceIndex, level, format, ap);
  va_end(ap);
}

DEVICE_RECORD* MainWindow::Device(int deviceIndex) {
  return deviceIndex >= 0 && deviceIndex < MAX_DEVICES ? &g_DeviceTable[deviceIndex] : nullptr;
}

BOOL MainWindow::IsDecoderDevice(int deviceIndex) {
  const DEVICE_RECORD* d = Device(deviceIndex);
  // An invalid index is simply not a decoder.
  if (d == nullptr) return FALSE;
  switch (d->deviceType) {
    case 4: case 20: case 27: case 28: case 102: return TRUE;
    default: return FALSE;
  }
}

}  // namespace client
