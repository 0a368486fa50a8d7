// Small value types of the dialog layer: a UTF-8 string with the operations the system's dialogs
// use, points, sizes, rectangles and a local calendar time.
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>
#include <string_view>

#include <win/types.h>

// A UTF-8 text. Lengths and positions count bytes.
class CString {
 public:
  CString() = default;
  // Null becomes an empty text, since building a std::string from a null pointer is undefined. The
  // operators below that take a char pointer treat null as empty in the same way.
  CString(const char* s) : s_(s != nullptr ? s : "") {}
  // Copies exactly n bytes without looking for a terminator, so s must have n readable bytes and
  // zeros among them are kept. A negative n counts as 0.
  CString(const char* s, int n) : s_(s != nullptr ? std::string(s, static_cast<size_t>(n < 0 ? 0 : n)) : std::string()) {}
  CString(std::string s) : s_(std::move(s)) {}
  CString(std::string_view s) : s_(s) {}
  // The clamp matters because a negative repeat cast to size_t would become a huge length.
  // CString('-', 3) is "---"; CString('-', -1) is empty.
  CString(char c, int repeat = 1) : s_(static_cast<size_t>(repeat < 0 ? 0 : repeat), c) {}

  // The pointer belongs to s_ and goes stale once this text is changed or destroyed, so copy what
  // must outlive it.
  operator const char*() const { return s_.c_str(); }
  const char* GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // An index out of range, negative or at the end, reads as zero instead of failing, so a scan may
  // run until it meets '\0'. The byte may be part of a longer UTF-8 character.
  char GetAt(int i) const { return i >= 0 && i < GetLength() ? s_[static_cast<size_t>(i)] : '\0'; }
  char operator[](int i) const { return GetAt(i); }

  // printf-style; a null format gives an empty text.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CString& operator=(const char* s) { s_ = s != nullptr ? s : ""; return *this; }
  CString& operator=(const std::string& s) { s_ = s; return *this; }
  CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
  CString& operator+=(const char* s) { if (s != nullptr) s_ += s; return *this; }
  CString& operator+=(char c) { s_ += c; return *this; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
  // Orders by unsigned byte value, which for valid UTF-8 is code point order, not a language's
  // alphabetical order.
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
  int Compare(const char* o) const { return s_.compare(o ? o : ""); }

  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString Left(int n) const;
  CString Right(int n) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  // -1 when not found.
  int Find(const char* sub, int start = 0) const;
  int Find(char c, int start = 0) const;
  int ReverseFind(char c) const;
  int Replace(const char* from, const char* to);
  void MakeUpper();
  void MakeLower();

 private:
  std::string s_;
};

struct CPoint : POINT {
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

struct CSize : SIZE {
  CSize() : SIZE{0, 0} {}
  CSize(int w, int h) : SIZE{w, h} {}
};

struct CRect : RECT {
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // Right and bottom lie one past the last point: (10, 20) with size 30 x 40 gives 10, 20, 40, 60.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  // Negative while left and right are swapped.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division drops the fraction toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Left and top are inside, right and bottom outside, so rectangles sharing an edge never both
  // claim a point. In 0, 0, 10, 10 the point (9, 9) is inside and (10, 9) is not.
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  // Moves both opposite edges, so the width grows by twice dx: 10..20 inflated by 2 becomes 8..22.
  // Deflating too far swaps the edges: 0..4 deflated by 3 becomes 3..1.
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void NormalizeRect();
  // Lets a callee write its result straight into this rectangle; a const one converts only to the
  // read-only pointer below.
  operator LPRECT() { return this; }
  operator const RECT*() const { return this; }
  bool operator==(const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

// A local calendar time to the second.
class CTime {
 public:
  CTime() = default;
  explicit CTime(time_t t) : t_(t) {}
  CTime(int year, int month, int day, int hour, int minute, int second);
  // Milliseconds and the weekday of st are ignored.
  CTime(const SYSTEMTIME& st) : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) {}
  // The local time of the base layer's clock (settable in tests).
  static CTime GetCurrentTime();
  time_t GetTime() const { return t_; }
  // std::tm counts years from 1900 and months from 0, hence the offsets here and in GetMonth: 124
  // is 2024.
  int GetYear() const { return tm().tm_year + 1900; }
  int GetMonth() const { return tm().tm_mon + 1; }
  int GetDay() const { return tm().tm_mday; }
  int GetHour() const { return tm().tm_hour; }
  int GetMinute() const { return tm().tm_min; }
  int GetSecond() const { return tm().tm_sec; }
  int GetDayOfWeek() const { return tm().tm_wday + 1; }  // 1 = Sunday
  bool GetAsSystemTime(SYSTEMTIME& st) const;
  CString Format(const char* format) const;
  bool operator==(const CTime& o) const { return t_ == o.t_; }
  bool operator<(const CTime& o) const { return t_ < o.t_; }

 private:
  std::tm tm() const;
  time_t t_ = 0;  // seconds since 1970-01-01 of the local wall clock (no zone applied)
};
