// Libraries by name and by ordinal over dlopen; module file names and folders.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <win/files.h>
#include <win/module.h>

#include "files_internal.h"

// Lock order: no dl* call is made while holding one of these mutexes, because the loader holds its
// own lock while it runs a library's constructors, which register ordinal tables.
namespace {

// Only points at the library's array, which must stay in place until unregisterOrdinalTable is
// called.
struct OrdinalTable {
  const win::OrdinalEntry* table;
  size_t count;
};

// The mutexes are taken one at a time, never nested. Ordinals are keyed by link map because a
// registering library can find its own from an address, without knowing its handle.
struct ModuleTables {
  std::mutex handlesMutex;
  std::map<void*, int> handles;  // dlopen handle -> open count through LoadLibrary
  std::mutex ordinalsMutex;
  std::map<const link_map*, OrdinalTable> ordinals;
};

ModuleTables& tables() {
  static ModuleTables* t = new ModuleTables;  // never destroyed: libraries unregister at exit
  return *t;
}

bool isKnownHandle(void* handle) {
  ModuleTables& t = tables();
  std::lock_guard lock(t.handlesMutex);
  return t.handles.count(handle) != 0;
}

// Turns a dlopen handle into the key used for the ordinal tables.
const link_map* linkMapOf(void* handle) {
  link_map* lm = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

// Gives the loaded object that contains the address, or null when there is none.
const link_map* linkMapHolding(const void* address) {
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

// readlink adds no terminating NUL, so the string is built from the returned length. A failure
// gives an empty path.
std::string programPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The full path of a loaded object; the program for the main map (whose name is empty).
std::string pathOf(const link_map* lm) {
  if (!lm || !lm->l_name || !*lm->l_name) return programPath();
  char buf[PATH_MAX];
  // When the path cannot be resolved, the loader's own name for the object is used.
  return realpath(lm->l_name, buf) ? std::string(buf) : std::string(lm->l_name);
}

// "/usr/x" gives "/usr", "/x" gives "/" and a bare "x" gives ".".
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && win::detail::equalNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// RTLD_NOW makes unresolved functions fail here and not at their first call. RTLD_LOCAL keeps the
// symbols out of the lookups of libraries loaded later.
void* openAt(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) std::fprintf(stderr, "LoadLibrary: %s\n", dlerror());
  return h;
}

// Maps a Windows name to library file names and tries them folder by folder. "plugins\Foo.dll"
// splits into "plugins\" and "Foo", which is looked for as "libFoo.so" and then "Foo.so".
void* loadLibrary(std::string_view fileName, const void* caller) {
  size_t sep = fileName.find_last_of("\\/");
  std::string_view dir = sep == std::string_view::npos ? std::string_view{} : fileName.substr(0, sep + 1);
  std::string base(sep == std::string_view::npos ? fileName : fileName.substr(sep + 1));
  if (endsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
  if (base.empty()) return nullptr;
  std::vector<std::string> names;
  // Names already in the platform's form, such as "libx.so.1", are used unchanged.
  if (endsWithNoCase(base, ".so") || base.find(".so.") != std::string::npos) {
    names = {base};
  } else {
    names = {"lib" + base + ".so", base + ".so"};
  }
  std::vector<std::string> folders;
  if (!dir.empty()) {
    std::optional<std::string> host = win::toHostPath(dir);
    if (!host) return nullptr;
    folders = {*host};
  } else {
    // With no folder given, the search goes from the calling module's folder to the program's and
    // then to the lib folder beside it.
    folders = {folderOf(pathOf(linkMapHolding(caller))), folderOf(programPath()), folderOf(programPath()) + "/../lib"};
  }
  for (const std::string& folder : folders)
    for (const std::string& name : names) {
      std::string path = folder + "/" + win::detail::resolveNoCase(folder, name);
      // The first file that exists settles the search. If it fails to load, the result is null and
      // no later folder is tried.
      if (isFile(path)) return openAt(path);
    }
  // A name given with a folder does not fall back to the loader's own search path, as a bare name
  // does below.
  if (!dir.empty()) return nullptr;
  for (const std::string& name : names)
    if (void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  return nullptr;
}

}  // namespace

HMODULE LoadLibrary(LPCSTR fileName) {
  // Must be read here: inside loadLibrary the return address would lie in this function and not in
  // the calling module.
  const void* caller = __builtin_return_address(0);
  void* h = (fileName && *fileName) ? loadLibrary(fileName, caller) : nullptr;
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ModuleTables& t = tables();
  std::lock_guard lock(t.handlesMutex);
  // dlopen returns the same handle when a library is opened again, so the count rises and each
  // load needs its own FreeLibrary.
  ++t.handles[h];
  return reinterpret_cast<HMODULE>(h);
}

BOOL FreeLibrary(HMODULE module) {
  void* h = module;
  {
    ModuleTables& t = tables();
    std::lock_guard lock(t.handlesMutex);
    // A handle that LoadLibrary did not count is refused and never reaches dlclose.
    auto it = t.handles.find(h);
    if (it == t.handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second == 0) t.handles.erase(it);
  }
  // Called once per counted load, after the block above has released the mutex, since unloading
  // can run the library's destructors.
  dlclose(h);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  void* h = module;
  if (!h || !isKnownHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const link_map* lm = linkMapOf(h);
  std::string symbol;
  if (IS_INTRESOURCE(name)) {  // null is ordinal 0, which no table holds
    auto ordinal = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name));
    ModuleTables& t = tables();
    std::lock_guard lock(t.ordinalsMutex);
    // The table only translates an ordinal to a name; the address then comes from dlsym as for a
    // named lookup.
    if (auto it = t.ordinals.find(lm); it != t.ordinals.end() && ordinal != 0)
      for (size_t i = 0; i < it->second.count; ++i)
        if (it->second.table[i].ordinal == ordinal && it->second.table[i].name) symbol = it->second.table[i].name;
  } else {
    symbol = name;
  }
  // The ordinals lock has ended with its block. An ordinal without an entry leaves symbol empty
  // and takes the not-found path.
  void* p = symbol.empty() ? nullptr : dlsym(h, symbol.c_str());
  // dlsym also searches the library's dependencies; only the module's own exports count.
  if (!p || linkMapHolding(p) != lm) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

DWORD GetModuleFileName(HMODULE module, LPSTR out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  if (!module) {
    path = programPath();
  } else if (isKnownHandle(module)) {
    path = pathOf(linkMapOf(module));
  } else if (const link_map* lm = linkMapHolding(module)) {
    path = pathOf(lm);  // an address inside the module, as a library's own instance handle is
  } else {
    SetLastError(ERROR_MOD_NOT_FOUND);
    out[0] = '\0';
    return 0;
  }
  DWORD n = win::detail::copyTruncated(path, out, size);
  // A count below the path's length means the text was cut. The count is still returned, so
  // callers see truncation through the last error.
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

namespace win {

// A null address, or one in no loaded object, gives the program's folder.
std::string moduleFolder(const void* address) {
  const link_map* lm = address ? linkMapHolding(address) : nullptr;
  return folderOf(lm ? pathOf(lm) : programPath());
}

bool registerOrdinalTable(const OrdinalEntry* table, size_t count) {
  // The table's own address identifies its library, so the array must be static data of that
  // library and not heap memory.
  const link_map* lm = table ? linkMapHolding(table) : nullptr;
  if (!lm) return false;
  ModuleTables& t = tables();
  std::lock_guard lock(t.ordinalsMutex);
  // Registering again for the same library replaces its earlier table.
  t.ordinals[lm] = OrdinalTable{table, count};
  return true;
}

void unregisterOrdinalTable(const OrdinalEntry* table) {
  ModuleTables& t = tables();
  std::lock_guard lock(t.ordinalsMutex);
  // Matches by table pointer, so unregistering during unload needs no dl* call. An unknown table
  // changes nothing.
  for (auto it = t.ordinals.begin(); it != t.ordinals.end();)
    it = it->second.table == table ? t.ordinals.erase(it) : std::next(it);
}

}  // namespace win
