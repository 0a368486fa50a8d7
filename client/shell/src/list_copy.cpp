/*
 * Saves the rows of the alarm or log list as a tab-separated text file. ListCopyName builds the
 * name from folder, list kind and time, and WriteListCopy writes the rows.
 */
#include <shell/list_copy.h>

#include <cstdio>

#include <win/files.h>

namespace client {

std::string ListCopyName(const char* folder, bool alarmList, const SYSTEMTIME& t) {
  char name[400];
  std::snprintf(name, sizeof(name), "%s\\%s_%4d%02d%02d_%02d%02d%02d.txt", folder ? folder : "",
                alarmList ? "AlarmInfo" : "LogFile", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return name;
}

ListCopyResult WriteListCopy(const std::string& path, bool alarmList,
                             const std::vector<std::vector<std::string>>& rows) {
  // Tested before opening, so an empty list neither creates a file nor empties an existing one.
  if (rows.empty()) return ListCopyResult::Empty;
  FILE* f = win::openFile(path, "wb");
  if (!f) return ListCopyResult::CreateFailed;
  // A row may be shorter than the columns asked for; missing cells become empty text. Column 0 is
  // never written.
  auto col = [](const std::vector<std::string>& row, size_t i) -> const char* {
    return i < row.size() ? row[i].c_str() : "";
  };
  for (const auto& row : rows) {
    if (alarmList)
      std::fprintf(f, "%s\t%s\r\n", col(row, 1), col(row, 2));
    else
      std::fprintf(f, "%s\t%s\t%s\t%s\r\n", col(row, 1), col(row, 2), col(row, 3), col(row, 4));
  }
  std::fclose(f);
  return ListCopyResult::Written;
}

}  // namespace client
