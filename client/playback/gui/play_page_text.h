// Texts and times the playback pages share: the language's text of a pair, a control's text
// by language, and a device time from a date and a time picker's values.
#pragma once

#include <mfc/mfc.h>
#include <MVNetSDK.h>

#include <string>

namespace client::playback {

std::string lang(const char* chinese, const char* english);
void setText(CWnd& w, const char* chinese, const char* english);
bool english();
DEVICE_TIME deviceTime(const CTime& date, const CTime& time);

}  // namespace client::playback
