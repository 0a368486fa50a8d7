#include "play_page_text.h"

#include <shell/client_helpers.h>

namespace client::playback {

std::string lang(const char* chinese, const char* english) {
  char t[256];
  SelectLangText(t, chinese, english);
  return t;
}

void setText(CWnd& w, const char* chinese, const char* english) {
  w.SetWindowText(lang(chinese, english).c_str());
}

bool english() { return lang("中", "E") == "E"; }

DEVICE_TIME deviceTime(const CTime& date, const CTime& time) {
  return DEVICE_TIME{static_cast<uint32_t>(date.GetYear()), static_cast<uint32_t>(date.GetMonth()),
                     static_cast<uint32_t>(date.GetDay()), static_cast<uint32_t>(time.GetHour()),
                     static_cast<uint32_t>(time.GetMinute()), static_cast<uint32_t>(time.GetSecond())};
}

}  // namespace client::playback
