// INI files with the Windows profile-string rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <win/files.h>
#include <win/ini.h>

#include "files_internal.h"

namespace {

using win::detail::equalNoCase;
using win::detail::trim;

// One process-wide lock: a write replaces the whole file, a read must not see half of one.
std::mutex& iniMutex() {
  // Allocated once and never deleted, so code that runs during process exit still finds a usable
  // mutex.
  static std::mutex* m = new std::mutex;
  return *m;
}

// Lines are kept as read, comments and blank ones included, so a rewrite changes little beyond the
// edited line. The two flags hold what was stripped and writeIni has to put back.
struct IniFile {
  std::vector<std::string> lines;  // without line endings
  bool crlf = false;
  bool bom = false;
};

// Expects iniMutex to be held. Returns false when the file cannot be opened and then leaves ini at
// its defaults, which WritePrivateProfileString uses as an empty file.
bool readIni(const std::string& host, IniFile& ini) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Left in place, the mark would sit before the '[' of a first section line, and sectionOf would
  // not see a section there.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    ini.bom = true;
    text.erase(0, 3);
  }
  size_t pos = 0;
  // A newline at the very end adds no empty last line: "a\nb\n" and "a\nb" both give two lines.
  // writeIni ends each line with a newline, so the second form gains one when written back.
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      // Only the first line decides, since the list is still empty only then. A file with mixed
      // endings is written back with the first line's style throughout.
      if (ini.lines.empty()) ini.crlf = true;
    }
    ini.lines.push_back(std::move(line));
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  return true;
}

// The name of a "[section]" line.
std::optional<std::string_view> sectionOf(std::string_view line) {
  line = trim(line);
  if (line.empty() || line[0] != '[') return std::nullopt;
  // Text after ']' is ignored, and without a ']' the rest of the line is the name. For "[ab]"
  // close is 3, so two characters from index 1 give "ab". "[]" yields an empty name, not nullopt.
  size_t close = line.find(']');
  return trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// Both views point into the line that was parsed, so they are valid only until that line is
// changed or erased.
struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// A "key = value" line; comments, section lines and lines without '=' are not.
std::optional<KeyValue> keyValueOf(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
  // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = trim(t.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyValue{key, trim(t.substr(eq + 1))};
}

// Half-open, and begin is the section line itself, so key scans start at begin + 1.
struct Range {
  size_t begin;  // the section line
  size_t end;    // the next section line or the end
};

// Names given by the caller are trimmed like the file's.
std::vector<Range> sectionsNamed(const IniFile& ini, std::string_view name) {
  name = trim(name);
  std::vector<Range> out;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    std::optional<std::string_view> s = sectionOf(ini.lines[i]);
    if (!s) continue;
    // A range is open while its end equals the line count, and the next section line of whatever
    // name closes it. For "[a]", "x=1", "[b]", "[A]" a search for "a" gives {0,2} and {3,4}. The
    // ranges come out ascending and disjoint, which the section delete relies on.
    if (!out.empty() && out.back().end == ini.lines.size()) out.back().end = i;
    if (equalNoCase(*s, name)) out.push_back(Range{i, ini.lines.size()});
  }
  return out;
}

// Compares without case and keeps the spelling met first.
void addUnique(std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (equalNoCase(n, name)) return;
  names.emplace_back(name);
}

// A value in matching quotes loses them, as on Windows.
std::string_view unquote(std::string_view v) {
  // The length test keeps a lone quote character from counting as both ends. One pair is removed
  // at most.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Only the first section of that name is searched, and its first matching key wins. A key with
// nothing after '=' gives an empty string, not nullopt, so callers can tell it from a missing key.
// The result is a copy because the views end with ini.
std::optional<std::string> lookup(const IniFile& ini, std::string_view section, std::string_view key) {
  std::vector<Range> ranges = sectionsNamed(ini, section);
  if (ranges.empty()) return std::nullopt;
  key = trim(key);
  for (size_t i = ranges[0].begin + 1; i < ranges[0].end; ++i)
    if (std::optional<KeyValue> kv = keyValueOf(ini.lines[i]); kv && equalNoCase(kv->key, key))
      return std::string(unquote(kv->value));
  return std::nullopt;
}

// Names each followed by a NUL and one more NUL at the end; when they do not fit, the text is cut so
// that it still ends in two NULs and size - 2 is returned.
DWORD copyList(const std::vector<std::string>& names, char* out, DWORD size) {
  if (!out || size == 0) return 0;
  // Handled apart because size - 2 below would wrap around for an unsigned size of 1.
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  std::string all;
  for (const std::string& n : names) {
    all += n;
    all += '\0';
  }
  // The names "a" and "bc" need 3 + 2 characters plus the final NUL. A size of 6 fits and returns
  // 5; a size of 5 copies three characters, puts NULs at 3 and 4 and returns 3.
  if (all.size() + 1 <= size) {
    all.copy(out, all.size());
    out[all.size()] = '\0';
    // An empty list has no name to supply the first of the two closing NULs. Size is at least 2
    // here, so index 1 is in bounds.
    if (all.empty()) out[1] = '\0';
    return static_cast<DWORD>(all.size());
  }
  all.copy(out, size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// A null or untranslatable file name, an unreadable file and a missing key all end as nullopt, so
// callers have one case for "use the default". It takes iniMutex itself, so a caller must not
// already hold it.
std::optional<std::string> valueFor(LPCSTR section, LPCSTR key, LPCSTR fileName) {
  std::optional<std::string> host = fileName ? win::toHostPath(fileName) : std::nullopt;
  if (!host) return std::nullopt;
  std::lock_guard lock(iniMutex());
  IniFile ini;
  if (!readIni(*host, ini)) return std::nullopt;
  return lookup(ini, section, key);
}

bool writeIni(const std::string& host, const IniFile& ini) {
  std::string text = ini.bom ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : ini.lines) {
    text += line;
    text += ini.crlf ? "\r\n" : "\n";
  }
  // Write beside the file and rename over it, so a failed write never leaves half a file.
  std::string tmp = host + ".~tmp";
  struct stat st;
  // The rename puts a new file in place of the old one, so the old permission bits are read here
  // and passed on. A new file asks for 0666; open applies the umask to either value.
  mode_t mode = stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    SetLastError(win::detail::errorFromErrno(errno, tmp));
    return false;
  }
  size_t done = 0;
  // write may accept only part of the text, so the loop goes on from done. A result of 0 is
  // treated as a failure, which keeps the loop from spinning.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close and unlink can overwrite errno.
      int err = errno;
      close(fd);
      unlink(tmp.c_str());
      SetLastError(win::detail::errorFromErrno(err, tmp));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // If close fails the rename is skipped, so the old file stays as it was.
  if (close(fd) != 0 || rename(tmp.c_str(), host.c_str()) != 0) {
    SetLastError(win::detail::errorFromErrno(errno, host));
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool hasLineBreak(LPCSTR s) { return s && std::string_view(s).find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// A null section lists the section names, even when a key is given; a null key lists the keys of
// the section. An unreadable file or unknown section gives an empty list there, and the default
// text in the plain lookup.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                              LPCSTR fileName) {
  if (!out || size == 0) return 0;
  if (!section || !key) {
    std::vector<std::string> names;
    std::optional<std::string> host = fileName ? win::toHostPath(fileName) : std::nullopt;
    IniFile ini;
    // This mutex is not recursive and valueFor locks it too. The lock lives in a block that
    // returns, so the two never overlap.
    std::lock_guard lock(iniMutex());
    if (host && readIni(*host, ini)) {
      if (!section) {
        for (const std::string& line : ini.lines)
          if (std::optional<std::string_view> s = sectionOf(line)) addUnique(names, *s);
      } else if (std::vector<Range> ranges = sectionsNamed(ini, section); !ranges.empty()) {
        // Only the first section of the name is listed, matching what lookup can find.
        for (size_t i = ranges[0].begin + 1; i < ranges[0].end; ++i)
          if (std::optional<KeyValue> kv = keyValueOf(ini.lines[i])) addUnique(names, kv->key);
      }
    }
    return copyList(names, out, size);
  }
  if (std::optional<std::string> value = valueFor(section, key, fileName))
    return win::detail::copyTruncated(*value, out, size);
  // The default loses its trailing blanks, as on Windows.
  std::string_view def = defaultValue ? defaultValue : "";
  while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
  return win::detail::copyTruncated(def, out, size);
}

// Reads an optional sign and the leading digits and ignores what follows, so "12abc" gives 12.
// "-5" gives 4294967291, which is -5 when taken as an INT.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  std::optional<std::string> value = (section && key) ? valueFor(section, key, fileName) : std::nullopt;
  if (!value) return static_cast<UINT>(defaultValue);
  std::string_view v = *value;
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // A value that exists but has no digit after the optional sign, such as "" or "-", counts as
  // missing.
  if (v.empty() || v[0] < '0' || v[0] > '9') return static_cast<UINT>(defaultValue);
  uint32_t n = 0;  // wraps like a 32-bit register on overflow
  // For example, "4294967297" ends as 1.
  for (size_t i = 0; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<uint32_t>(v[i] - '0');
  return negative ? 0u - n : n;
}

// A null key deletes the section, a null value deletes the key, and otherwise the key is set.
// Deleting something absent succeeds without touching the file.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section && !key && !value) return TRUE;  // "flush": nothing is cached
  // Names and values that would break the line structure (or smuggle in other keys) are refused.
  std::string_view sec = section ? trim(section) : std::string_view{};
  std::optional<std::string_view> name = key ? std::optional(trim(key)) : std::nullopt;
  // An '=' in a key or a ']' in a section would be read back as the end of the name. A null key
  // passes this test because it asks for a section delete, while a blank one is refused.
  if (sec.empty() || !fileName || (name && (name->empty() || name->find('=') != std::string_view::npos)) ||
      sec.find(']') != std::string_view::npos || hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> host = win::toHostPath(fileName);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard lock(iniMutex());
  IniFile ini;
  // The lock is held from this read through the write, so two writers in this process cannot lose
  // each other's change.
  bool existed = readIni(*host, ini);
  std::vector<Range> ranges = sectionsNamed(ini, sec);
  if (!name) {
    if (ranges.empty()) return TRUE;
    // Every section of this name goes, not just the first. Erasing from the back keeps the indices
    // of the earlier ranges valid.
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
      ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(r->begin), ini.lines.begin() + static_cast<ptrdiff_t>(r->end));
    return writeIni(*host, ini);
  }
  if (ranges.empty()) {
    if (!value) return TRUE;
    ini.lines.push_back("[" + std::string(sec) + "]");
    ini.lines.push_back(std::string(*name) + "=" + value);
    if (!existed) ini.crlf = false;
    return writeIni(*host, ini);
  }
  Range r = ranges[0];
  // Starting at the section line puts the first key of an empty section directly below it.
  size_t lastContent = r.begin;
  for (size_t i = r.begin + 1; i < r.end; ++i) {
    std::optional<KeyValue> kv = keyValueOf(ini.lines[i]);
    if (kv && equalNoCase(kv->key, *name)) {
      if (!value) {
        ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(i));
      } else {
        // Keeps the file's spelling of the key but drops spacing around it. The new text is
        // complete before it replaces the line that kv->key points into.
        ini.lines[i] = std::string(kv->key) + "=" + value;
      }
      return writeIni(*host, ini);
    }
    // A new key goes after the last non-blank line, so blank lines before the next section stay
    // there. With "[a]", "x=1", "", "[b]" lastContent is 1 and the key is inserted at index 2.
    if (!trim(ini.lines[i]).empty()) lastContent = i;
  }
  if (!value) return TRUE;
  ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(lastContent + 1), std::string(*name) + "=" + value);
  return writeIni(*host, ini);
}
