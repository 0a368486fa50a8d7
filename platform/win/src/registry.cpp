// A read-only registry over a text file.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include <win/files.h>
#include <win/registry.h>

#include "files_internal.h"

namespace {

using win::detail::equalNoCase;
using win::detail::trim;

struct Value {
  // Empty for the key's default value, which the file writes as @.
  std::string name;
  DWORD type;
  std::string data;  // REG_SZ: the text with its NUL; REG_DWORD: 4 bytes
};

// An open key: a snapshot of its values and direct subkeys, taken when it was opened.
struct Key {
  std::string path;  // "HKEY_LOCAL_MACHINE\SOFTWARE\..."
  std::vector<Value> values;
  std::vector<std::string> subkeys;
  FILETIME lastWrite{};
};

// Opened keys carry this tag in their top bits; the predefined roots are 0x8000000x.
constexpr uintptr_t kKeyTag = uintptr_t{0x7F2E} << 48;

// The mutex guards the other members. Callbacks passed to withKey run while it is held, so they
// must not call a function that locks it again.
struct Registry {
  std::mutex mutex;
  std::string file;  // set by win::registry::setFile; empty: the environment
  uintptr_t lastId = 0;
  std::map<uintptr_t, Key> keys;
};

Registry& theRegistry() {
  static Registry* r = new Registry;
  return *r;
}

const char* rootName(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
    default: return nullptr;
  }
}

// Key paths without empty components: "A\\B\" -> "A\B".
std::string normalise(std::string_view path) {
  std::string out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = trim(path.substr(pos, end - pos));
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out += part;
    }
    pos = end + 1;
  }
  return out;
}

// "text" with \" and \\ escapes; nullopt when not a quoted string.
std::optional<std::string> quoted(std::string_view s, size_t& consumed) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    // A backslash copies the next character whatever it is, so C:\\Temp in the file becomes
    // C:\Temp, and \" does not end the string.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == '"') {
      consumed = i + 1;
      return out;
    } else {
      out += s[i];
    }
  }
  return std::nullopt;
}

// Turns one line into a value. The line must not be empty, because its first character is read at
// once; loadKey skips blank lines before calling.
std::optional<Value> parseValue(std::string_view line) {
  std::string name;
  size_t used = 0;
  if (line[0] == '@') {
    used = 1;
  } else if (std::optional<std::string> n = quoted(line, used)) {
    name = *n;
  } else {
    return std::nullopt;
  }
  std::string_view rest = trim(line.substr(used));
  if (rest.empty() || rest[0] != '=') return std::nullopt;
  rest = trim(rest.substr(1));
  // The added NUL counts towards the size: "abc" is stored as 4 bytes, which is what
  // RegQueryValueEx reports.
  if (std::optional<std::string> text = quoted(rest, used)) return Value{name, REG_SZ, *text + '\0'};
  if (rest.size() > 6 && equalNoCase(rest.substr(0, 6), "dword:")) {
    std::string_view hex = trim(rest.substr(6));
    size_t semi = hex.find(';');
    // Cuts off a trailing comment: dword:1f ; note leaves 1f, which is stored as the bytes 1F 00
    // 00 00.
    hex = trim(hex.substr(0, semi));
    // Eight hex digits are the most that fit in 32 bits, and strtoul alone would also accept a
    // sign or stop quietly at a bad character.
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
      return std::nullopt;
    auto v = static_cast<uint32_t>(std::strtoul(std::string(hex).c_str(), nullptr, 16));
    std::string data(4, '\0');
    std::memcpy(data.data(), &v, 4);  // little-endian host, as the callers expect
    return Value{name, REG_DWORD, data};
  }
  return std::nullopt;
}

std::string registryFile(const Registry& r) {
  // A file set by setFile takes precedence over the environment; with neither, the result is empty
  // and loadKey finds no key.
  if (!r.file.empty()) return r.file;
  const char* env = std::getenv("MV_REGISTRY_FILE");
  return env ? env : "";
}

bool isUnder(std::string_view path, std::string_view parent) {
  // The backslash test keeps siblings apart: A\BC is not under A\B, because the character after
  // the first three is C. A path is not under itself either.
  return path.size() > parent.size() && path[parent.size()] == '\\' && equalNoCase(path.substr(0, parent.size()), parent);
}

// Reads the file and builds the key at path; nullopt when no section is it or below it.
std::optional<Key> loadKey(const std::string& file, const std::string& path) {
  std::optional<std::string> host = file.empty() ? std::nullopt : win::toHostPath(file);
  if (!host) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return std::nullopt;
  Key key;
  key.path = path;
  bool found = false;
  bool inKey = false;
  for (std::string raw; std::getline(in, raw);) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      std::string section = normalise(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      // Key names are C strings: a section naming one with a NUL in it could be listed but
      // never opened, so it names no key at all.
      if (section.find('\0') != std::string::npos) {
        inKey = false;
        continue;
      }
      // A key may have several sections; the values of each are merged into it.
      inKey = equalNoCase(section, path);
      if (inKey) {
        found = true;
      } else if (isUnder(section, path)) {
        // A key exists even if just something below it has a section: [A\B\C] alone lets A and A\B
        // open.
        found = true;
        std::string child = section.substr(path.size() + 1);
        // Keep the first component below path: for path A, the section A\B\C adds the subkey B.
        child = child.substr(0, child.find('\\'));
        bool seen = false;
        for (const std::string& s : key.subkeys) seen = seen || equalNoCase(s, child);
        if (!seen) key.subkeys.push_back(child);
      }
      continue;
    }
    if (!inKey) continue;
    std::optional<Value> v = parseValue(line);
    if (!v) continue;
    bool replaced = false;
    for (Value& old : key.values)
      if (equalNoCase(old.name, v->name)) {
        old = *v;  // the later line wins, as an import would
        replaced = true;
      }
    if (!replaced) key.values.push_back(*v);
  }
  if (!found) return std::nullopt;
  struct stat st;
  // The time of the whole file stands for each key, since the text holds no times of its own; it
  // stays zero when stat fails.
  if (stat(host->c_str(), &st) == 0) key.lastWrite = win::detail::fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return key;
}

// Runs f on the open key (or a root), under the lock; ERROR_INVALID_HANDLE when it is neither.
template <typename F>
LSTATUS withKey(HKEY handle, F f) {
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.keys.find(reinterpret_cast<uintptr_t>(handle));
  if (it != r.keys.end()) return f(it->second);
  if (const char* root = rootName(handle)) {
    // A root has no entry in the map and is read from the file on each call, while an opened key
    // answers from its snapshot.
    std::optional<Key> key = loadKey(registryFile(r), root);
    Key empty;
    empty.path = root;
    return f(key ? *key : empty);
  }
  return ERROR_INVALID_HANDLE;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY parent, LPCSTR subKey, DWORD, REGSAM, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  std::string parentPath;
  if (const char* root = rootName(parent)) {
    parentPath = root;
  } else if (auto it = r.keys.find(reinterpret_cast<uintptr_t>(parent)); it != r.keys.end()) {
    parentPath = it->second.path;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  // A null or empty subKey leaves a trailing backslash that normalise drops, so the path is the
  // parent's own and a second handle to that key is made.
  std::string path = normalise(parentPath + "\\" + (subKey ? subKey : ""));
  std::optional<Key> key = loadKey(registryFile(r), path);
  if (!key) {
    if (!equalNoCase(path, parentPath) || !rootName(parent)) return ERROR_FILE_NOT_FOUND;
    key = Key{path, {}, {}, {}};  // a root always opens
  }
  // The serial is raised before use, so it starts at 1, and closing a key does not lower it, so
  // the value of a closed handle is not given to the next key.
  uintptr_t id = kKeyTag | (++r.lastId & ~win::detail::kHandleTagMask);
  r.keys.emplace(id, std::move(*key));
  *result = reinterpret_cast<HKEY>(id);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  return withKey(key, [&](const Key& k) -> LSTATUS {
    std::string_view name = valueName ? valueName : "";
    for (const Value& v : k.values) {
      if (!equalNoCase(v.name, name)) continue;
      if (type) *type = v.type;
      auto needed = static_cast<DWORD>(v.data.size());
      if (!data) {
        // With no buffer this is a size query: the caller can allocate the reported size and call
        // again.
        if (size) *size = needed;
        return ERROR_SUCCESS;
      }
      // A 4-byte value and a size of 3 give ERROR_MORE_DATA with size set to 4; the type is filled
      // in already, and data is left untouched.
      if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
      }
      std::memcpy(data, v.data.data(), needed);
      *size = needed;
      return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR cls, LPDWORD clsSize,
                     FILETIME* lastWrite) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  return withKey(key, [&](const Key& k) -> LSTATUS {
    if (index >= k.subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& sub = k.subkeys[index];
    // The buffer needs room for the NUL too: a name of 5 characters needs a size of 6, and on
    // success the size is set to 5.
    if (*nameSize <= sub.size()) return ERROR_MORE_DATA;
    win::detail::copyTruncated(sub, name, *nameSize);
    *nameSize = static_cast<DWORD>(sub.size());
    if (cls && clsSize && *clsSize > 0) cls[0] = '\0';
    if (clsSize) *clsSize = 0;
    if (lastWrite) *lastWrite = k.lastWrite;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY key) {
  // Roots are not in the map, so closing one succeeds and changes nothing.
  if (rootName(key)) return ERROR_SUCCESS;
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  return r.keys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace win::registry {
void setFile(const std::string& path) {
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  // Affects later opens and calls on roots; keys already open keep the snapshot they were made
  // with.
  r.file = path;
}
}  // namespace win::registry
