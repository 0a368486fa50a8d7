// Small helpers every client dialog uses.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <win/types.h>

#include <dvrinfo/dvr_info.h>

// A printf-style text (cut at 1023 bytes).
template <typename... Args>
std::string FormatText(const char* fmt, Args... args) {
  char text[1024];
  std::snprintf(text, sizeof(text), fmt, args...);
  return text;
}

// Copies the Chinese text into dest (the English text is ignored); cut to the buffer.
void SelectLangText(char* dest, size_t size, const char* chineseText, const char* englishText);
template <size_t N>
void SelectLangText(char (&dest)[N], const char* chineseText, const char* englishText) {
  SelectLangText(dest, N, chineseText, englishText);
}

// The running program's folder without a trailing separator; buffer of MAX_PATH bytes.
void GetModuleDir(char* buffer);

// "a.b.c.d" -> ((a*256+b)*256+c)*256+d; no validation, a part that is not a number counts as 0.
int32_t IPStringToInt(const char* text);
// The four bytes of value, most significant first, as "%d.%d.%d.%d".
std::string IPIntToString(int32_t value);
// TRUE for the empty text or four dotted numbers 0..255 (digits, blanks and dots only).
BOOL CheckIPString(const char* text);

// Creates the download, picture and configuration-file folders when missing (one level).
void CreateLocalDirs();
// Sets a folder field of the local settings; FALSE (field unchanged) when the path does not fit.
template <size_t N>
BOOL SetFolderField(char (&field)[N], std::string_view path) {
  if (path.size() >= N) return FALSE;
  path.copy(field, path.size());
  field[path.size()] = '\0';
  return TRUE;
}

// The text of a fixed-width record field, which need not end in a NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Base64Decode comes with the start-up file's reader.
std::string Base64Encode(std::string_view data);

// One item of the alarm-output tree (FillAlarmOutTree): text, item data and check state.
struct ALARM_OUT_ITEM {
  std::string text;
  int32_t itemData;
  bool checked;
};
// The items FillAlarmOutTree shows for a device; empty for device -1. states: 96 ints.
std::vector<ALARM_OUT_ITEM> AlarmOutTreeItems(int32_t deviceIndex, const int32_t* states);
