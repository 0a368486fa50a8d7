/*
 * Picks one text of each pair through SelectLangText for windows, list columns and the search
 * button, and turns picker values into device times.
 */
#include "play_page_text.h"

#include <shell/client_helpers.h>

namespace client::playback {

std::string lang(const char* chinese, const char* english) {
  // The chosen text has 256 bytes of room, terminating zero included.
  char t[256];
  SelectLangText(t, chinese, english);
  return t;
}

void setText(CWnd& w, const char* chinese, const char* english) {
  w.SetWindowText(lang(chinese, english).c_str());
}

// Asks for a known pair and looks which text came back, so the answer agrees with lang().
bool english() { return lang("中", "E") == "E"; }

DEVICE_TIME deviceTime(const CTime& date, const CTime& time) {
  // 2024-05-03 08:00 as date and 2020-01-01 17:30:05 as time give 2024-05-03 17:30:05.
  return DEVICE_TIME{static_cast<uint32_t>(date.GetYear()), static_cast<uint32_t>(date.GetMonth()),
                     static_cast<uint32_t>(date.GetDay()), static_cast<uint32_t>(time.GetHour()),
                     static_cast<uint32_t>(time.GetMinute()), static_cast<uint32_t>(time.GetSecond())};
}

void setToday(CTime& dateStart, CTime& timeStart, CTime& dateStop, CTime& timeStop) {
  // The clock is read once, so both ends name the same day even at midnight.
  const CTime now = CTime::GetCurrentTime();
  dateStart = timeStart = CTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
  dateStop = timeStop = CTime(now.GetYear(), now.GetMonth(), now.GetDay(), 23, 59, 59);
}

void insertColumns(CListCtrl& list, std::span<const ListColumn> columns) {
  for (size_t i = 0; i < columns.size(); ++i)
    list.InsertColumn(static_cast<int>(i), lang(columns[i].chinese, columns[i].english).c_str(),
                      columns[i].format, columns[i].width);
}

void showSearching(CWnd& page, UINT button, UINT label, bool on) {
  if (on)
    setText(*page.GetDlgItem(button), "停止查找", "Stop Searching");
  else
    setText(*page.GetDlgItem(button), "查找", "Search");
  page.GetDlgItem(label)->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

}  // namespace client::playback
