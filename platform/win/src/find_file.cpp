// File enumeration (FindFirstFile family) and the single-file operations.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <win/files.h>

#include "files_internal.h"

namespace {

using win::detail::lowerAscii;

// Find handles carry this tag in their top bits so they are never taken for (or collide with)
// kernel-object handles or pointers.
constexpr uintptr_t kFindTag = uintptr_t{0x7F1D} << 48;

// A snapshot taken by FindFirstFile: later changes to the folder do not show up in a search
// already running. next is the index of the entry to hand out next.
struct Search {
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

// Handles are looked up here as plain numbers and not dereferenced, so a closed or made-up handle
// is simply not found.
struct SearchTable {
  std::mutex mutex;
  uintptr_t lastId = 0;
  std::map<uintptr_t, Search> searches;
};

SearchTable& searches() {
  static SearchTable* t = new SearchTable;
  return *t;
}

// '*' any run, '?' one character, without case; "*.*" is every name, as on Windows.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // starP remembers the last star and starN the place in the name where its run ends. Only the
  // last star ever needs to be retried, so no recursion is needed.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the star takes one more character and matching resumes after it. For "*ab"
      // and "aab", the b fails against the second a, the star takes the first a, and the rest
      // matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so the match holds only if nothing but stars was left in the pattern.
  return p == pattern.size();
}

DWORD attributesOf(mode_t mode, std::string_view name) {
  DWORD a = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // Looks at the owner's write bit alone, not at whether this process may write.
  if (!(mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  // Dot files count as hidden, but the entries "." and ".." do not.
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// Fills data for the entry at hostPath; false when it cannot be read or its name does not fit.
bool describe(const std::string& hostPath, std::string_view name, WIN32_FIND_DATA& data) {
  struct statx sx;
  // The name must leave space for its NUL. With flags of 0 statx follows links, so a link whose
  // target is missing is left out of the listing.
  if (name.size() >= MAX_PATH || statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return false;
  // The zeroing also supplies the NUL after cFileName and the zero size that folders report.
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = attributesOf(sx.stx_mode, name);
  auto ft = [](const statx_timestamp& t) { return win::detail::fileTimeFromUnix(t.tv_sec, t.tv_nsec); };
  data.ftLastWriteTime = ft(sx.stx_mtime);
  data.ftLastAccessTime = ft(sx.stx_atime);
  // Not every file system records a creation time, so the last write time stands in for it.
  data.ftCreationTime = (sx.stx_mask & STATX_BTIME) ? ft(sx.stx_btime) : data.ftLastWriteTime;
  if (!S_ISDIR(sx.stx_mode)) {
    data.nFileSizeHigh = static_cast<DWORD>(sx.stx_size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(sx.stx_size & 0xFFFFFFFFu);
  }
  name.copy(data.cFileName, name.size());
  return true;
}

size_t lastSeparator(std::string_view s) {
  size_t at = s.find_last_of("\\/");
  if (at == std::string_view::npos && s.size() >= 2 && s[1] == ':') return 1;  // "C:*.txt"
  return at;
}

// Its false converts to FALSE, so callers can set the error and return in one statement.
bool failWith(DWORD error) {
  SetLastError(error);
  return false;
}

std::optional<std::string> hostOrFail(LPCSTR path) {
  std::optional<std::string> host = path ? win::toHostPath(path) : std::nullopt;
  // A null path is an invalid parameter, whereas a path that maps to no host path is "path not
  // found".
  if (!host) SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
  return host;
}

}  // namespace

// Lists and describes all matches up front, returns the first and stores the rest under a new
// handle for FindNextFile. The handle must be released with FindClose.
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view full = pattern;
  size_t sep = lastSeparator(full);
  // The folder part keeps its separator, so "C:\*" searches "C:\". A pattern without a separator
  // searches the working directory.
  std::string_view folder = sep == std::string_view::npos ? "." : full.substr(0, sep + 1);
  std::string_view last = sep == std::string_view::npos ? full : full.substr(sep + 1);
  std::optional<std::string> host = win::toHostPath(folder);
  // A pattern ending in a separator names no entry.
  if (last.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = host ? opendir(host->c_str()) : nullptr;
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir))
    if (wildcardMatch(last, e->d_name)) names.emplace_back(e->d_name);
  closedir(dir);
  // "." and ".." first, then by name without case, like an NTFS listing.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    bool da = a == "." || a == "..", db = b == "." || b == "..";
    if (da != db) return da;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
  });
  Search search;
  std::string base = *host;
  if (base.back() != '/') base += '/';
  for (const std::string& name : names) {
    WIN32_FIND_DATA d;
    // An entry that cannot be described, such as one deleted since the folder was read, is
    // skipped.
    if (describe(base + name, name, d)) search.entries.push_back(d);
  }
  // No handle is made for an empty result, so every stored search has at least one entry.
  if (search.entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search.entries[0];
  search.next = 1;
  SearchTable& t = searches();
  std::lock_guard lock(t.mutex);
  // The mask keeps the counter out of the tag bits. Counting up means a closed handle's number is
  // not soon given out again.
  uintptr_t id = kFindTag | (++t.lastId & ~win::detail::kHandleTagMask);
  t.searches.emplace(id, std::move(search));
  return reinterpret_cast<HANDLE>(id);
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data) {
  SearchTable& t = searches();
  // Held until the entry is copied, so a FindClose on another thread cannot remove the search
  // midway.
  std::lock_guard lock(t.mutex);
  auto it = t.searches.find(reinterpret_cast<uintptr_t>(find));
  if (it == t.searches.end()) return failWith(ERROR_INVALID_HANDLE);
  if (!data) return failWith(ERROR_INVALID_PARAMETER);
  Search& s = it->second;
  // The search stays in the table after its last entry, so further calls fail the same way until
  // FindClose.
  if (s.next >= s.entries.size()) return failWith(ERROR_NO_MORE_FILES);
  *data = s.entries[s.next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  SearchTable& t = searches();
  std::lock_guard lock(t.mutex);
  // Erasing nothing means the handle was unknown or already closed.
  if (t.searches.erase(reinterpret_cast<uintptr_t>(find)) == 0) return failWith(ERROR_INVALID_HANDLE);
  return TRUE;
}

DWORD GetFileAttributes(LPCSTR path) {
  std::optional<std::string> host = hostOrFail(path);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host->c_str(), &st) != 0) {
    SetLastError(win::detail::errorFromErrno(errno, *host));
    return INVALID_FILE_ATTRIBUTES;
  }
  // The name comes from the mapped host path, since the hidden attribute depends on it.
  return attributesOf(st.st_mode, std::filesystem::path(*host).filename().string());
}

BOOL DeleteFile(LPCSTR path) {
  std::optional<std::string> host = hostOrFail(path);
  if (!host) return FALSE;
  // Linux would unlink an open file without complaint, so the sharing rule has to be enforced
  // before the call.
  if (win::detail::heldOpenForWriting(*host)) return failWith(ERROR_SHARING_VIOLATION);
  if (unlink(host->c_str()) != 0) return failWith(win::detail::errorFromErrno(errno, *host));
  return TRUE;
}

// Fails when `to` exists, as on Windows; a file moves across file systems by copy and delete.
BOOL MoveFile(LPCSTR from, LPCSTR to) {
  std::optional<std::string> src = hostOrFail(from);
  // The second path is checked only if the first one mapped, so the error set for the first is not
  // overwritten.
  std::optional<std::string> dst = src ? hostOrFail(to) : std::nullopt;
  if (!dst) return FALSE;
  struct stat st;
  // lstat, because a move acts on the link itself. The mode read here later decides whether a copy
  // is possible.
  if (lstat(src->c_str(), &st) != 0) return failWith(win::detail::errorFromErrno(errno, *src));
  if (win::detail::heldOpenForWriting(*src)) return failWith(ERROR_SHARING_VIOLATION);
  // The kernel tests for an existing target and renames in one step, so a file created in between
  // is not overwritten.
  if (renameat2(AT_FDCWD, src->c_str(), AT_FDCWD, dst->c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  int err = errno;
  if (err == EINVAL) {  // the file system has no no-replace rename
    if (lstat(dst->c_str(), &st) == 0) return failWith(ERROR_ALREADY_EXISTS);
    if (rename(src->c_str(), dst->c_str()) == 0) return TRUE;
    err = errno;
  }
  // Only regular files are copied to another file system. A folder or link falls through and fails
  // with the rename's error.
  if (err == EXDEV && S_ISREG(st.st_mode)) {
    std::error_code ec;
    if (!std::filesystem::copy_file(*src, *dst, std::filesystem::copy_options::none, ec))
      return failWith(ec.value() == EEXIST ? ERROR_ALREADY_EXISTS : win::detail::errorFromErrno(ec.value(), *dst));
    if (unlink(src->c_str()) != 0) {
      err = errno;
      // The source could not be deleted, so the copy is removed again and the file does not end up
      // in both places. err was saved first because this call may change errno.
      unlink(dst->c_str());
      return failWith(win::detail::errorFromErrno(err, *src));
    }
    return TRUE;
  }
  return failWith(err == EEXIST ? ERROR_ALREADY_EXISTS : win::detail::errorFromErrno(err, *dst));
}

BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  std::optional<std::string> src = hostOrFail(from);
  std::optional<std::string> dst = src ? hostOrFail(to) : std::nullopt;
  if (!dst) return FALSE;
  struct stat st;
  // stat follows links, so copying a link copies the file it points to.
  if (stat(src->c_str(), &st) != 0) return failWith(win::detail::errorFromErrno(errno, *src));
  if (S_ISDIR(st.st_mode)) return failWith(ERROR_ACCESS_DENIED);
  std::error_code ec;
  // Without failIfExists an existing target is overwritten. With it, EEXIST becomes
  // ERROR_FILE_EXISTS, while MoveFile reports ERROR_ALREADY_EXISTS for the same condition.
  auto opts = failIfExists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
  if (!std::filesystem::copy_file(*src, *dst, opts, ec))
    return failWith(ec.value() == EEXIST ? ERROR_FILE_EXISTS : win::detail::errorFromErrno(ec.value(), *dst));
  return TRUE;
}
