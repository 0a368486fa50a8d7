/*
 * Implements the string, rectangle and time helpers on top of the standard library. String
 * positions and lengths count bytes, and out-of-range ones are clamped or answered with -1. Times
 * are kept as seconds whose UTC breakdown reads as the wall clock, so building and reading both
 * use the UTC functions and no time zone is applied twice.
 */
#include <mfc/types.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include <win/clock.h>

void CString::FormatV(const char* format, va_list args) {
  if (format == nullptr) {
    s_.clear();
    return;
  }
  va_list copy;
  // Measuring uses up an argument list, so the first pass works on a copy and the second on the
  // original. For "%d" with 42, the first returns 2 and the buffer gets 3 bytes, one for the
  // terminator.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  // The string changes only now, so an argument may point into its own old text.
  s_.assign(buf.data(), static_cast<size_t>(n));
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
  CString more;
  va_list args;
  va_start(args, format);
  more.FormatV(format, args);
  va_end(args);
  s_ += more.s_;
}

namespace {
// The cast matters: isspace is undefined for negative char values, which bytes of non-ASCII text
// can be.
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

CString& CString::TrimLeft() {
  s_.erase(s_.begin(), std::find_if_not(s_.begin(), s_.end(), space));
  return *this;
}

CString& CString::TrimRight() {
  // base() points just past the last non-space character, so "ab  " loses only its two trailing
  // spaces. An all-space string is emptied.
  s_.erase(std::find_if_not(s_.rbegin(), s_.rend(), space).base(), s_.end());
  return *this;
}

CString& CString::Trim() { return TrimLeft().TrimRight(); }

CString CString::Left(int n) const { return CString(s_.substr(0, static_cast<size_t>(std::clamp(n, 0, GetLength())))); }

CString CString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<size_t>(n)));
}

CString CString::Mid(int first) const {
  first = std::clamp(first, 0, GetLength());
  return CString(s_.substr(static_cast<size_t>(first)));
}

CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // The count is limited to what remains after first: Mid(3, 10) of "abcde" becomes a count of 2
  // and gives "de".
  count = std::clamp(count, 0, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(const char* sub, int start) const {
  if (sub == nullptr || start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(sub, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(char c, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(c, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char c) const {
  size_t p = s_.rfind(c);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(const char* from, const char* to) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (from == nullptr || *from == '\0') return 0;
  std::string f(from);
  std::string t(to != nullptr ? to : "");
  int n = 0;
  // The search resumes after the inserted text, so replacing "a" with "aa" turns "aba" into
  // "aabaa" and returns 2 instead of matching its own output forever.
  for (size_t p = s_.find(f); p != std::string::npos; p = s_.find(f, p + t.size())) {
    s_.replace(p, f.size(), t);
    ++n;
  }
  return n;
}

void CString::MakeUpper() {
  for (char& c : s_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
  for (char& c : s_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm reads the fields as UTC and carries over out-of-range ones, so month 13 of 2024 becomes
  // January 2025.
  t_ = timegm(&t);
}

CTime CTime::GetCurrentTime() { return CTime(static_cast<time_t>(win::clock::localUnixMs() / 1000)); }

std::tm CTime::tm() const {
  std::tm t{};
  gmtime_r(&t_, &t);
  return t;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  std::tm t = tm();
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  // The stored time has whole seconds only.
  st.wMilliseconds = 0;
  return true;
}

CString CTime::Format(const char* format) const {
  if (format == nullptr) return {};
  std::tm t = tm();
  char buf[256];
  // strftime returns 0 when the result and its terminator don't fit in the 256 bytes, which gives
  // an empty string, not a cut-off one.
  size_t n = std::strftime(buf, sizeof buf, format, &t);
  return CString(buf, static_cast<int>(n));
}
