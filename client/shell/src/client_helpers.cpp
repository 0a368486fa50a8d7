/*
 * Small helpers without window code: language text, the program's folder, IPv4 text and number
 * conversion, Base64 and the alarm-output tree. The two IP conversions share one layout, with the
 * first part in the top byte. Most functions work on their arguments alone; CreateLocalDirs reads
 * LOCAL_SETTINGS and AlarmOutTreeItems reads g_DeviceTable.
 */
#include <shell/client_helpers.h>

#include <shell/client_records.h>

#include <win/files.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void SelectLangText(char* dest, size_t size, const char* chineseText, const char* /*englishText*/) {
  if (!dest || size == 0) return;
  std::snprintf(dest, size, "%s", chineseText ? chineseText : "");
}

// The buffer must hold MAX_PATH bytes, as no size is passed. It is emptied first, and a path
// without a separator stays uncut.
void GetModuleDir(char* buffer) {
  if (!buffer) return;
  buffer[0] = '\0';
  GetModuleFileName(nullptr, buffer, MAX_PATH);
  // Host paths use '/', Windows forms '\': cut at the last of either.
  char* cut = std::strrchr(buffer, '\\');
  char* slash = std::strrchr(buffer, '/');
  if (!cut || (slash && slash > cut)) cut = slash;
  if (cut) *cut = '\0';
}

int32_t IPStringToInt(const char* text) {
  uint32_t parts[4] = {0, 0, 0, 0};
  if (text) {
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
      // atoi semantics without its overflow: leading blanks, a sign, digits; else 0.
      errno = 0;
      long v = std::strtol(p, nullptr, 10);
      parts[i] = static_cast<uint32_t>(v);
      const char* dot = std::strchr(p, '.');
      if (!dot) break;
      p = dot + 1;
    }
  }
  uint32_t r = ((parts[0] * 256u + parts[1]) * 256u + parts[2]) * 256u + parts[3];
  return static_cast<int32_t>(r);
}

std::string IPIntToString(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d.%d.%d.%d", static_cast<int>(v >> 24),
                static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF));
  return buf;
}

// Null and empty text pass as valid, meaning that no address was entered. Blanks are allowed too.
BOOL CheckIPString(const char* text) {
  if (!text || !*text) return TRUE;
  size_t len = std::strlen(text);
  if (len > 19) return FALSE;
  int dots = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '.')
      ++dots;
    else if (*p != ' ' && (*p < '0' || *p > '9'))
      return FALSE;
  }
  if (dots != 3) return FALSE;
  int v[4];
  // The dot count alone would accept "1..2.3"; here all four numbers must be present.
  if (std::sscanf(text, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) != 4) return FALSE;
  for (int x : v)
    if (x < 0 || x > 255) return FALSE;
  return TRUE;
}

void CreateLocalDirs() {
  const char* dirs[] = {LOCAL_SETTINGS.downloadDir, LOCAL_SETTINGS.pictureDir,
                        LOCAL_SETTINGS.configFileDir};
  for (const char* d : dirs) {
    if (GetFileAttributes(d) != FILE_ATTRIBUTE_DIRECTORY) CreateDirectory(d, nullptr);
  }
}

std::string Base64Encode(std::string_view data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for short input.
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two characters and "==": "M" (0x4D) yields indexes 19 and 16, so "TQ==".
  if (data.size() - i == 1) {
    uint32_t v = uint8_t(data[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (data.size() - i == 2) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Lists the outputs a device has; null states leave them unchecked, a bad index gives an empty
// list.
std::vector<ALARM_OUT_ITEM> AlarmOutTreeItems(int32_t deviceIndex, const int32_t* states) {
  std::vector<ALARM_OUT_ITEM> items;
  if (deviceIndex < 0 || deviceIndex >= MAX_DEVICES) return items;
  const DEVICE_RECORD& d = g_DeviceTable[deviceIndex];
  char text[32];
  for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i) {
    bool checked = states && states[i] != 0;
    if (i < d.alarmOutCount) {
      std::snprintf(text, sizeof(text), "AlarmOut%d", i + 1);
      items.push_back({text, i, checked});
    } else if (i >= 32 && d.ipAlarmOutCfg.outputs[i - 32].ipDeviceNumber != 0) {
      std::snprintf(text, sizeof(text), "IPAlarmOut%d", i - 31);
      items.push_back({text, i + 1000, checked});
    }
  }
  return items;
}
