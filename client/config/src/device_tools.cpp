/*
 * Supplies the device tools with fixed key tables, the result to show for an upgrade state, and
 * file paths for captured pictures and saved configurations. Both path builders pass the address
 * or device name through fileNamePart, so that this part cannot add a directory level or a
 * character that Windows refuses; the directory is used as given. The helpers keep no state and do
 * not touch the disk.
 */
#include <config/device_tools.h>

#include <cstdio>

namespace client::config {

namespace {

constexpr PanelKey kPanelKeys[] = {
    {"1", 1},     {"2", 2},        {"3", 3},      {"4", 4},          {"5", 5},        {"6", 6},
    {"7", 7},     {"8", 8},        {"9", 9},      {"10", 10},        {"11", 44},      {"12", 45},
    {"13", 46},   {"14", 47},      {"15", 48},    {"16", 49},        {"主菜单", 12},  {"ENTER", 13},
    {"ESC", 14},  {"上", 15},      {"下", 16},    {"左", 17},        {"右", 18},      {"编辑", 19},
    {"放像", 22}, {"录像", 23},    {"云台控制", 24}, {"多画面", 25},  {"输入法", 26},  {"对讲", 27},
    {"系统信息", 28},
};

constexpr PtzKey kPtzKeys[] = {
    {"光圈+", 19, 36}, {"光圈-", 24, 37}, {"聚焦+", 26, 38}, {"聚焦-", 25, 39}, {"变倍+", 40, 41},
    {"变倍-", 42, 43}, {"上", 15, 32},    {"下", 16, 33},    {"左", 17, 34},    {"右", 18, 35},
};

// Windows path separators and reserved characters, and the host's separator.
bool reserved(unsigned char c) {
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      // Bytes from 0x80 up pass, so multibyte names survive intact.
      return c < 0x20 || c == 0x7f;
  }
}

}  // namespace

// The spans point at static tables, so they stay valid for the whole run.
std::span<const PanelKey> panelKeys() { return kPanelKeys; }
std::span<const PtzKey> ptzKeys() { return kPtzKeys; }

UpgradeEnd upgradeEnd(int state) {
  switch (state) {
    case 1: return {"状态：升级设备成功", "Status:upgrade successfully", true, false};
    case 3: return {"状态：升级设备失败", "Status:upgrade failed", false, false};
    case 4: return {"状态：网络断开,状态未知", "Status:Network disconnect, status unknown", false, false};
    case 5: return {"状态：升级文件语言版本不匹配", "Status:Upgrade file language mismatch", false, false};
    // -1 carries no text and sets only the last flag; a state not listed gives a default
    // UpgradeEnd.
    case -1: return {nullptr, nullptr, false, true};
    default: return {};
  }
}

std::string fileNamePart(const std::string& text) {
  std::string out;
  // Reserved bytes are dropped, not replaced: "a:b/c" becomes "abc", and a name made only of them
  // becomes empty.
  for (unsigned char c : text)
    if (!reserved(c)) out.push_back(static_cast<char>(c));
  return out;
}

std::string jpegFileName(const std::string& pictureDir, const std::string& address, int channel,
                         const SYSTEMTIME& t, DWORD tick) {
  char tail[96];
  // Channel 3 on 2024-05-07 at 09:08:01 with tick 1234 gives "_03_20240507_090801_1234.jpg".
  std::snprintf(tail, sizeof(tail), "_%02d_%4d%02d%02d_%02d%02d%02d_%d.jpg", channel, t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, static_cast<int>(tick));
  std::string name = pictureDir + "\\JPEG_" + fileNamePart(address) + tail;
  // An empty result means the path is too long; a length of exactly kMaxExportPath still passes.
  return name.size() > kMaxExportPath ? std::string() : name;
}

std::string configFileName(const std::string& configDir, const std::string& deviceName) {
  return configDir + "\\" + fileNamePart(deviceName) + ".cfg";
}

}  // namespace client::config
