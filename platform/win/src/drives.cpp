// The drive table, Windows-path mapping, disk space and folders.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <pwd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include <win/files.h>

#include "files_internal.h"

namespace fs = std::filesystem;

namespace {

// A capacity of 0 means no limit is set: openFile then leaves writes uncapped and
// GetDiskFreeSpaceEx reports the host file system's figures.
struct Drive {
  std::string folder;
  uint64_t capacity = 0;
};

// The mutex guards both other members. The table is filled on first use by loadedDrives(), not at
// start-up.
struct DriveTable {
  std::mutex mutex;
  bool loaded = false;
  std::map<char, Drive> drives;  // upper-case letter -> drive
};

// Never destroyed: libraries may map paths from their own destructors at exit.
DriveTable& driveTable() {
  static DriveTable* t = new DriveTable;
  return *t;
}

// A lone "/" is kept, so a drive may be rooted at the host's root. Stored folders share this form,
// which lets isDriveRoot compare them as text.
std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C=/folder" or "C=/folder capacity=123"; false when the entry is malformed.
bool parseEntry(std::string_view text, std::map<char, Drive>& out) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view letter = win::detail::trim(text.substr(0, eq));
  if (letter.size() != 1 || !isLetter(letter[0])) return false;
  std::string_view folder = win::detail::trim(text.substr(eq + 1));
  uint64_t capacity = 0;
  // The search runs from the right, so only the last " capacity=" counts and an earlier one stays
  // part of the folder name. The 10 below is the length of that marker.
  if (size_t at = folder.rfind(" capacity="); at != std::string_view::npos) {
    std::string_view digits = folder.substr(at + 10);
    // Nineteen decimal digits always fit in 64 bits, so with this check stoull cannot throw.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        digits.size() > 19)
      return false;
    capacity = std::stoull(std::string(digits));
    folder = win::detail::trim(folder.substr(0, at));
  }
  if (folder.empty()) return false;
  std::error_code ec;
  // A relative folder is fixed against the working directory of this moment, so a later change of
  // directory does not move the drive.
  fs::path abs = fs::absolute(fs::path(std::string(folder)), ec);
  if (ec) return false;
  // Letters are stored in upper case, so "c=" and "C=" name one drive, and a later entry replaces
  // an earlier one.
  out[win::detail::upperAscii(letter[0])] = Drive{withoutTrailingSlash(abs.string()), capacity};
  return true;
}

std::string defaultDataFolder() {
  // A relative XDG_DATA_HOME is ignored. The order after that is HOME, the password database, then
  // /tmp.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.local/share";
}

// Takes the first source that applies: the file, then the list, then a single default drive.
// Sources are not merged. A malformed entry is reported on stderr and skipped, and the rest still
// load.
std::map<char, Drive> loadFromEnvironment() {
  std::map<char, Drive> drives;
  auto warn = [](const std::string& what) { std::fprintf(stderr, "win::drives: %s\n", what.c_str()); };
  if (const char* file = std::getenv("MV_DRIVES_FILE"); file && *file) {
    std::ifstream in(file);
    // A file that opens decides the table even when it yields no drives. One that cannot be opened
    // only causes a warning, and MV_DRIVES gets its turn.
    if (in) {
      for (std::string line; std::getline(in, line);) {
        std::string_view t = win::detail::trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (!parseEntry(t, drives)) warn("ignoring drive line '" + line + "' in " + file);
      }
      return drives;
    }
    warn(std::string("cannot read MV_DRIVES_FILE ") + file);
  }
  if (const char* list = std::getenv("MV_DRIVES"); list && *list) {
    std::string_view rest = list;
    while (!rest.empty()) {
      // Without a semicolon, semi is npos and the item is all that remains. Blank items pass
      // silently, so "C=/a;;D=/b;" gives C and D with no warning.
      size_t semi = rest.find(';');
      std::string_view item = rest.substr(0, semi);
      if (!win::detail::trim(item).empty() && !parseEntry(item, drives))
        warn("ignoring drive entry '" + std::string(item) + "' in MV_DRIVES");
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    }
    return drives;
  }
  drives['C'] = Drive{defaultDataFolder() + "/mv/drives/C", 0};
  return drives;
}

// A drive root that does not exist yet is created, so that the drive can be used at once.
void createRoots(const std::map<char, Drive>& drives) {
  for (const auto& [letter, drive] : drives) {
    std::error_code ec;
    // The error is dropped on purpose of keeping the entry: a drive whose folder cannot be made
    // stays in the table, and later file calls report the failure.
    fs::create_directories(drive.folder, ec);
  }
}

// The caller must hold the table's mutex, and may use the returned reference only while holding
// it. The environment is read on the first call and again after reload() clears the flag.
std::map<char, Drive>& loadedDrives() {
  DriveTable& t = driveTable();
  if (!t.loaded) {
    t.drives = loadFromEnvironment();
    createRoots(t.drives);
    t.loaded = true;
  }
  return t.drives;
}

// Returns a copy, so callers can use the drive after the lock is released, whatever set() or
// remove() do meanwhile.
std::optional<Drive> findDrive(char letter) {
  std::lock_guard lock(driveTable().mutex);
  auto& drives = loadedDrives();
  auto it = drives.find(win::detail::upperAscii(letter));
  if (it == drives.end()) return std::nullopt;
  return it->second;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// rest: the part after "C:", with either separator. Each component is matched without case against
// what exists, so Windows-form names find host files of any case.
std::optional<std::string> mapOnDrive(char letter, std::string_view rest) {
  std::optional<Drive> drive = findDrive(letter);
  if (!drive) return std::nullopt;
  // Components are settled as text before the disk is consulted. For "\a\.\..\b//c", a is pushed,
  // "." is skipped, ".." pops a, the empty piece is skipped, and b and c remain.
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;  // would leave the drive
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = drive->folder;
  for (std::string_view part : parts) {
    // Each component is looked up in the folder built so far, so a parent's real case is found
    // before its children are searched. A name that does not exist stays as written, which lets
    // callers create it.
    std::string actual = win::detail::resolveNoCase(out, part);
    // The path already ends in a slash only when the drive's folder is "/" itself.
    if (out.back() != '/') out += '/';
    out += actual;
  }
  return out;
}

}  // namespace

namespace win::detail {

DWORD errorFromErrno(int err, const std::string& hostPath) {
  switch (err) {
    case ENOENT: {
      fs::path parent = fs::path(hostPath).parent_path();
      std::error_code ec;
      // A bare name has an empty parent path, which counts as present, so it yields "file not
      // found".
      if (!parent.empty() && !fs::is_directory(parent, ec)) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // Codes without a mapping of their own are reported as access denied, so a failure does not
    // come back as success.
    default: return ERROR_ACCESS_DENIED;
  }
}

DWORD copyTruncated(std::string_view src, char* out, DWORD size) {
  // The zero check must come first, as size - 1 would wrap to a huge count. With size 4, "abcdef"
  // is stored as "abc" and 3 is returned.
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(src.size(), size - 1);
  src.copy(out, n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

FILETIME fileTimeFromUnix(int64_t sec, int64_t nsec) {
  constexpr int64_t kSecondsFrom1601 = 11644473600;
  // Ticks are 100 ns long, so Unix second 0 becomes 116444736000000000. Times before 1601 cannot
  // be expressed and are clamped to 0 on the next line.
  int64_t ticks = (sec + kSecondsFrom1601) * 10000000 + nsec / 100;
  if (ticks < 0) ticks = 0;
  auto u = static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

std::string resolveNoCase(const std::string& dir, std::string_view name) {
  std::string wanted(name);
  struct stat st;
  // An exact match wins without reading the folder. lstat makes a link count as present even when
  // its target is missing.
  if (lstat((dir + "/" + wanted).c_str(), &st) == 0) return wanted;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened leaves the name as asked, so paths below a missing folder still
  // map to something.
  if (!d) return wanted;
  std::string best;
  while (const dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    // readdir promises no order, so the smallest name in byte order is picked to keep the result
    // stable. For "readme", with both "README" and "Readme" present, "README" wins.
    if (equalNoCase(n, name) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best.empty() ? wanted : best;
}

// "c:x" gives C, and so does "\x", as the current drive is taken to be C. "\\server", host paths
// and relative paths give nothing.
std::optional<char> driveOf(std::string_view path) {
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return upperAscii(path[0]);
  if (path.size() >= 1 && path[0] == '\\' && (path.size() == 1 || path[1] != '\\')) return 'C';
  return std::nullopt;
}

}  // namespace win::detail

namespace win::drives {

// An invalid letter or empty folder is ignored without a report. The folder is created before the
// lock is taken, which keeps that disk work out of the locked section.
void set(char letter, const std::string& hostFolder, uint64_t capacityBytes) {
  if (!isLetter(letter) || hostFolder.empty()) return;
  std::error_code ec;
  fs::path abs = fs::absolute(hostFolder, ec);
  if (ec) return;
  Drive drive{withoutTrailingSlash(abs.string()), capacityBytes};
  fs::create_directories(drive.folder, ec);
  std::lock_guard lock(driveTable().mutex);
  // Going through loadedDrives() reads the environment first if needed, so this adds to the
  // configured drives or replaces one of them.
  loadedDrives()[detail::upperAscii(letter)] = drive;
}

// Drops the table entry only and leaves the host folder and its files alone.
void remove(char letter) {
  std::lock_guard lock(driveTable().mutex);
  loadedDrives().erase(detail::upperAscii(letter));
}

void clear() {
  std::lock_guard lock(driveTable().mutex);
  driveTable().drives.clear();
  // Marks the empty table as loaded. Otherwise the next lookup would fill it from the environment
  // again.
  driveTable().loaded = true;
}

// Reads the environment afresh, which discards changes made through set(), remove() and clear().
void reload() {
  std::lock_guard lock(driveTable().mutex);
  driveTable().loaded = false;
  loadedDrives();
}

std::optional<std::string> hostFolder(char letter) {
  std::optional<Drive> drive = findDrive(letter);
  if (!drive) return std::nullopt;
  return drive->folder;
}

}  // namespace win::drives

namespace win {

// The inverse of toHostPath for absolute host paths. It works on the text alone, so the path need
// not exist and links are not resolved.
std::optional<std::string> toDrivePath(std::string_view hostPath) {
  if (hostPath.empty() || hostPath[0] != '/' || hostPath.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path wanted = fs::path(std::string(hostPath)).lexically_normal();
  std::optional<char> best;
  fs::path bestRest;
  size_t bestLength = 0;
  {
    std::lock_guard lock(driveTable().mutex);
    for (const auto& [letter, drive] : loadedDrives()) {
      const fs::path root = fs::path(drive.folder).lexically_normal();
      const fs::path rest = wanted.lexically_relative(root);
      // An empty result means the two paths cannot be related, and a leading ".." means the path
      // lies outside this drive.
      if (rest.empty() || *rest.begin() == "..") continue;
      // The longest folder wins when drives nest. With C at /data and D at /data/games,
      // /data/games/a becomes D:\a. On equal length the first letter stays.
      if (!best || drive.folder.size() > bestLength) {
        best = letter;
        bestRest = rest;
        bestLength = drive.folder.size();
      }
    }
  }
  if (!best) return std::nullopt;
  std::string out = std::string(1, *best) + ":";
  for (const fs::path& part : bestRest) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    out += '\\';
    out += name;
  }
  // The path was the drive's own folder, so the loop added nothing. "C:" alone needs its backslash
  // to name the root.
  if (out.size() == 2) out += '\\';
  return out;
}

std::optional<std::string> toHostPath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  // What follows the colon is taken from the drive's root with or without a separator, so "C:x"
  // and "C:\x" map alike.
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return mapOnDrive(path[0], path.substr(2));
  // An absolute host path passes unchanged, without case matching or a drive lookup.
  if (path[0] == '/') return std::string(path);
  if (path[0] == '\\') {
    if (path.size() > 1 && path[1] == '\\') return std::nullopt;  // network names are not served
    return mapOnDrive('C', path);                                // root of the current drive
  }
  // A relative path keeps its case and refers to the process's working directory. Only the
  // separators change.
  std::string rel(path);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

}  // namespace win

namespace {

// Bytes of the regular files under folder (symbolic links are not followed).
uint64_t bytesUnder(const std::string& folder);

// The files openFile holds open for writing, by device and inode, with how many opens hold each:
// Windows refuses to delete or rename a file a writer holds without delete sharing, and the C
// runtime's fopen never grants it. Keyed by identity, so every path form of a file is one entry.
struct HeldFiles {
  std::mutex mutex;
  // An entry exists only while its count is above zero, so heldOpenForWriting needs just a
  // presence test.
  std::map<std::pair<dev_t, ino_t>, int> open;
};
HeldFiles& heldFiles() {
  static HeldFiles* t = new HeldFiles;  // never destroyed: files may close during exit
  return *t;
}

// A file opened for writing: it is held until closed, and on a drive that has a capacity, writes
// past the room the drive had when the file was opened fail with ENOSPC, as on a full disk (the
// room is not shared between files open at the same time).
struct LimitedFile {
  FILE* real;
  // Bytes that may still be written. UINT64_MAX stands for no limit.
  uint64_t room;
  // Recorded at open, so the close finds the right entry even if the path has come to name
  // something else.
  std::pair<dev_t, ino_t> id;
};

ssize_t limitedWrite(void* cookie, const char* data, size_t size) {
  auto* f = static_cast<LimitedFile*>(cookie);
  // Writes the part that fits. With 600 bytes of room, a request for 1000 writes 600, and the next
  // one fails with ENOSPC.
  const size_t take = static_cast<size_t>(std::min<uint64_t>(size, f->room));
  if (take == 0 && size > 0) {
    errno = ENOSPC;
    return -1;
  }
  // Goes to the descriptor and bypasses the buffer of real. Reads, writes and seeks here thus
  // share one file offset, and real holds no pending data.
  const ssize_t n = ::write(fileno(f->real), data, take);
  if (n > 0) f->room -= static_cast<uint64_t>(n);
  return n;
}
ssize_t limitedRead(void* cookie, char* data, size_t size) {
  return ::read(fileno(static_cast<LimitedFile*>(cookie)->real), data, size);
}
int limitedSeek(void* cookie, off64_t* offset, int whence) {
  // The new position is handed back through offset, as fopencookie requires of a seek function.
  const off64_t at = ::lseek64(fileno(static_cast<LimitedFile*>(cookie)->real), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}
int limitedClose(void* cookie) {
  auto* f = static_cast<LimitedFile*>(cookie);
  {
    HeldFiles& h = heldFiles();
    std::lock_guard lock(h.mutex);
    auto it = h.open.find(f->id);
    // One of possibly several holds on the file ends here, and the last one removes the entry.
    if (it != h.open.end() && --it->second <= 0) h.open.erase(it);
  }
  // Closes the descriptor and frees the cookie, and the result is passed on to whoever closed the
  // outer stream.
  const int r = std::fclose(f->real);
  delete f;
  return r;
}

}  // namespace

namespace win {

FILE* openFile(std::string_view path, const char* mode) {
  std::optional<std::string> host = toHostPath(path);
  if (!host) {
    errno = ENOENT;
    return nullptr;
  }
  // Opening comes before the room is measured, so a file truncated by "w" no longer counts as used
  // space.
  FILE* real = std::fopen(host->c_str(), mode);
  const bool writes = mode && std::string_view(mode).find_first_of("wa+") != std::string_view::npos;
  struct stat st;
  // Streams that only read are returned as they are: they take no hold and have no limit.
  if (!real || !writes || fstat(fileno(real), &st) != 0) return real;
  // Every file opened for writing goes through the cookie, so that its fclose releases the hold.
  uint64_t room = UINT64_MAX;
  // Only a path in Windows form names a drive, so a file opened by its host path has no capacity
  // limit even inside a drive's folder.
  std::optional<char> letter = detail::driveOf(path);
  std::optional<Drive> drive = letter ? findDrive(*letter) : std::nullopt;
  if (drive && drive->capacity > 0) {
    const uint64_t used = bytesUnder(drive->folder);
    // Guards the unsigned subtraction: with a capacity of 1000 and 1200 bytes used, the room is 0
    // and not a huge number.
    room = drive->capacity > used ? drive->capacity - used : 0;
  }
  auto* limited = new LimitedFile{real, room, {st.st_dev, st.st_ino}};
  // Once this succeeds the stream owns both limited and real, and closing it frees them through
  // limitedClose. On failure both must be released here.
  FILE* f = fopencookie(limited, mode, {limitedRead, limitedWrite, limitedSeek, limitedClose});
  if (!f) {
    std::fclose(real);
    delete limited;
    return nullptr;
  }
  {
    HeldFiles& h = heldFiles();
    std::lock_guard lock(h.mutex);
    ++h.open[limited->id];
  }
  // Starts an append stream at the file's end, so that its position is right before the first
  // write.
  if (std::string_view(mode).find('a') != std::string_view::npos) std::fseek(f, 0, SEEK_END);
  return f;
}

bool detail::heldOpenForWriting(const std::string& hostPath) {
  struct stat st;
  // lstat matches the way unlink and rename treat links: they act on the link, so a link to a held
  // file does not count as held. A missing file is not held either.
  if (lstat(hostPath.c_str(), &st) != 0) return false;
  HeldFiles& h = heldFiles();
  std::lock_guard lock(h.mutex);
  return h.open.count({st.st_dev, st.st_ino}) > 0;
}

}  // namespace win

namespace {

uint64_t bytesUnder(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  // An iteration error ends the walk, and the sum so far is returned.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that one unreadable file is left out of the sum without stopping the
    // walk.
    std::error_code sec;
    if (it->symlink_status(sec).type() == fs::file_type::regular) {
      uint64_t size = it->file_size(sec);
      if (!sec) total += size;
    }
  }
  return total;
}

// Callers of GetDiskFreeSpaceEx may pass null for figures they do not want.
void put(PULARGE_INTEGER p, uint64_t v) {
  if (p) p->QuadPart = v;
}

// Checks against every drive, so the root of one drive is recognised when reached through another
// that contains it.
bool isDriveRoot(const std::string& host) {
  std::lock_guard lock(driveTable().mutex);
  for (const auto& [letter, drive] : loadedDrives())
    if (drive.folder == withoutTrailingSlash(host)) return true;
  return false;
}

}  // namespace

DWORD GetLogicalDriveStrings(DWORD size, LPSTR buffer) {
  std::string all;
  {
    std::lock_guard lock(driveTable().mutex);
    for (const auto& [letter, drive] : loadedDrives()) {
      all += letter;
      all += ":\\";
      all += '\0';
    }
  }
  // Each drive takes four characters with its NUL, and one more NUL ends the list. For C and D, 9
  // is returned when the buffer is too small and 8 on success, which is how a caller tells the two
  // apart.
  auto needed = static_cast<DWORD>(all.size() + 1);
  if (!buffer || size < needed) return needed;
  all.copy(buffer, all.size());
  buffer[all.size()] = '\0';
  return static_cast<DWORD>(all.size());
}

UINT GetDriveType(LPCSTR rootPath) {
  std::string_view root = rootPath ? rootPath : "C:\\";
  std::optional<char> letter = win::detail::driveOf(root);
  // Only a bare root such as "C:", "C:\" or "C:/" is accepted. A null path means C.
  if (!letter || root.size() < 2 || root[1] != ':' || root.size() > 3 || (root.size() == 3 && !isSeparator(root[2])))
    return DRIVE_NO_ROOT_DIR;
  return findDrive(*letter) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

BOOL GetDiskFreeSpaceEx(LPCSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree) {
  std::string_view p = path ? path : "C:\\";
  std::optional<std::string> host = win::toHostPath(p);
  struct stat st;
  // The path itself must exist, not merely its drive.
  if (!host || stat(host->c_str(), &st) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (std::optional<char> letter = win::detail::driveOf(p)) {
    std::optional<Drive> drive = findDrive(*letter);
    // A drive with a capacity answers from its own budget and the bytes under its folder, and the
    // host's free space plays no part.
    if (drive && drive->capacity > 0) {
      uint64_t used = bytesUnder(drive->folder);
      uint64_t free = drive->capacity > used ? drive->capacity - used : 0;
      put(freeToCaller, free);
      put(total, drive->capacity);
      put(totalFree, free);
      return TRUE;
    }
  }
  struct statvfs vfs;
  if (statvfs(host->c_str(), &vfs) != 0) {
    SetLastError(win::detail::errorFromErrno(errno, *host));
    return FALSE;
  }
  // f_bavail leaves out blocks reserved for privileged users, while f_bfree includes them, so the
  // two free figures may differ. The cast makes the product 64 bits wide.
  put(freeToCaller, static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
  put(total, static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
  put(totalFree, static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize);
  return TRUE;
}

BOOL CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::optional<std::string> host = path ? win::toHostPath(path) : std::nullopt;
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Creates one level only. A missing parent gives ENOENT, which becomes "path not found". The
  // process umask reduces the mode.
  if (mkdir(host->c_str(), 0777) != 0) {
    SetLastError(win::detail::errorFromErrno(errno, *host));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectory(LPCSTR path) {
  std::optional<std::string> host = path ? win::toHostPath(path) : std::nullopt;
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The host would let an empty drive folder be removed, and the drive would then point at
  // nothing.
  if (isDriveRoot(*host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (rmdir(host->c_str()) != 0) {
    // Saved at once, since later calls may change errno. POSIX allows either EEXIST or ENOTEMPTY
    // for a folder with contents, and here both must mean "not empty", unlike EEXIST in
    // errorFromErrno.
    int err = errno;
    SetLastError(err == ENOTDIR ? ERROR_DIRECTORY : err == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                                  : win::detail::errorFromErrno(err, *host));
    return FALSE;
  }
  return TRUE;
}
