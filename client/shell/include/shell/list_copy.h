// Saved copies of the main window's operation and alarm lists.
#pragma once

#include <string>
#include <vector>

#include <win/types.h>

namespace client {

// "%s\AlarmInfo_%4d%02d%02d_%02d%02d%02d.txt" or "%s\LogFile_..." in `folder` at `now`.
std::string ListCopyName(const char* folder, bool alarmList, const SYSTEMTIME& now);

enum class ListCopyResult { Written, Empty, CreateFailed };

// Writes the rows in list order: alarm rows as columns 1 and 2, operation rows as columns 1 to 4,
// tab-separated, each line ended by one "\r\n". An empty list writes nothing. The file (a Windows
// or host path) is replaced.
ListCopyResult WriteListCopy(const std::string& path, bool alarmList,
                             const std::vector<std::vector<std::string>>& rows);

}  // namespace client
