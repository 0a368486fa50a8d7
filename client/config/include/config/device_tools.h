// The device tools' rules without windows: the front panel's key tables, the upgrade's end
// states, and the local file names the tools build from device texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <win/types.h>

namespace client::config {

// --- front panel ---
struct PanelKey {
  const char* text;
  int code;
};
// The panel buttons in the order they stand in the dialog.
std::span<const PanelKey> panelKeys();
struct PtzKey {
  const char* text;
  int start;
  int stop;
};
// The PTZ radios, position 0..9.
std::span<const PtzKey> ptzKeys();

// --- upgrade ---
// What an ended upgrade shows: a status text (none for -1, 0 and unknown states), the bar at 100,
// or the failure box.
struct UpgradeEnd {
  const char* status = nullptr;  // Chinese
  const char* statusEnglish = nullptr;
  bool barFull = false;
  bool failureBox = false;
};
UpgradeEnd upgradeEnd(int state);
// The firmware path goes to the library in 100 bytes; the export path in 256.
constexpr size_t kMaxFirmwarePath = 99;
constexpr size_t kMaxExportPath = 255;

// --- local file names ---
// A device text (address, name) as part of a file name: separators, reserved characters and
// control bytes dropped, so the file stays in the folder it is named in.
std::string fileNamePart(const std::string& text);
// "%s\JPEG_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.jpg"; empty when longer than 255 bytes.
std::string jpegFileName(const std::string& pictureDir, const std::string& address, int channel,
                         const SYSTEMTIME& t, DWORD tick);
// "%s\%s.cfg".
std::string configFileName(const std::string& configDir, const std::string& deviceName);

}  // namespace client::config
