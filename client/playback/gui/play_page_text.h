// Texts and times the playback pages share: the language's text of a pair, a control's text
// by language, a device time from a date and a time picker's values, today's span in the
// pickers, a list's captioned columns and the search button's two states.
#pragma once

#include <mfc/mfc.h>
#include <MVNetSDK.h>

#include <span>
#include <string>

namespace client::playback {

std::string lang(const char* chinese, const char* english);
void setText(CWnd& w, const char* chinese, const char* english);
bool english();
DEVICE_TIME deviceTime(const CTime& date, const CTime& time);

// The pickers' values for all of today: 00:00:00 to 23:59:59.
void setToday(CTime& dateStart, CTime& timeStart, CTime& dateStop, CTime& timeStop);

struct ListColumn {
  const char* chinese;
  const char* english;
  int width;
  int format = LVCFMT_LEFT;
};
// Appends the columns, captioned in the language, in order.
void insertColumns(CListCtrl& list, std::span<const ListColumn> columns);

// The search button and the "searching" text of a page while a search runs (on) or not.
void showSearching(CWnd& page, UINT button, UINT label, bool on);

}  // namespace client::playback
