// The columns of a report list, left to right: heading and width.
#pragma once

#include <mfc/mfc.h>

#include <initializer_list>

namespace client::config {

struct ReportColumn {
  const char* heading;
  int width;
};

inline void InsertColumns(CListCtrl& list, std::initializer_list<ReportColumn> columns) {
  int c = 0;
  for (const ReportColumn& col : columns) list.InsertColumn(c++, col.heading, LVCFMT_LEFT, col.width);
}

}  // namespace client::config
