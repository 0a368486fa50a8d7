// What the playback dialogs share: the language rule of their own texts (SelectLangText picks
// one of two) and the device time of a date picker and a time picker.
#pragma once

#include <MVNetSDK.h>
#include <mfc/mfc.h>
#include <shell/client_helpers.h>

#include <string>

namespace client::playback {

inline std::string lang(const char* chinese, const char* english) {
  char t[256];
  SelectLangText(t, chinese, english);
  return t;
}
inline void setText(CWnd& w, const char* chinese, const char* english) {
  w.SetWindowText(lang(chinese, english).c_str());
}
inline bool english() { return lang("中", "E") == "E"; }

// The date picker's day with the time picker's time of day.
inline DEVICE_TIME deviceTime(const CTime& date, const CTime& time) {
  return DEVICE_TIME{static_cast<uint32_t>(date.GetYear()), static_cast<uint32_t>(date.GetMonth()),
                     static_cast<uint32_t>(date.GetDay()), static_cast<uint32_t>(time.GetHour()),
                     static_cast<uint32_t>(time.GetMinute()), static_cast<uint32_t>(time.GetSecond())};
}

}  // namespace client::playback
