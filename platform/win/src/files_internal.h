// Helpers shared by the files half of the layer (paths, INI, registry, find, modules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <win/types.h>

namespace win::detail {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII-only case folding: UTF-8 bytes of other scripts compare as they are.
inline bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

inline std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The Windows error code for a failed POSIX call on hostPath. ENOENT becomes "path not found" when
// the parent folder is missing too, "file not found" otherwise.
DWORD errorFromErrno(int err, const std::string& hostPath);

// Copies src into out[size] with the profile-string rule: at most size - 1 characters and a NUL.
// Returns the number of characters copied.
DWORD copyTruncated(std::string_view src, char* out, DWORD size);

// FILETIME from seconds and nanoseconds since 1970.
FILETIME fileTimeFromUnix(int64_t sec, int64_t nsec);

// Handles the layer makes up (find handles, opened registry keys) carry a tag of their kind in
// these top bits, so they are never taken for kernel-object handles or pointers.
constexpr uintptr_t kHandleTagMask = uintptr_t{0xFFFF} << 48;

}  // namespace win::detail

namespace win::detail {

// The entry of folder `dir` whose name equals `name` without case: `name` itself when it exists or
// nothing matches, else the matching entry (the first in byte order when several do).
std::string resolveNoCase(const std::string& dir, std::string_view name);

// The drive letter (upper case) a Windows-form path names, if it names one.
std::optional<char> driveOf(std::string_view path);

// Whether the file at hostPath (the entry itself, links not followed) is held open for writing by
// win::openFile: Windows refuses to delete or rename such a file.
bool heldOpenForWriting(const std::string& hostPath);

}  // namespace win::detail
