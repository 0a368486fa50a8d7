// Libraries by name and by ordinal over dlopen.
//
// LoadLibrary accepts "QXPlaySDK.dll", "QXPlaySDK" or a file name/path of a shared object; a bare
// name is looked up as lib<name>.so in the caller's module folder, then the program's folder and
// its ../lib, then the loader's search path.
//
// Ordinals: a library built with mv_export_list registers its (ordinal, name) table when it loads;
// GetProcAddress(module, MAKEINTRESOURCE(n)) resolves through it.
#pragma once

#include <cstddef>

#include <win/types.h>

using FARPROC = void (*)();

HMODULE LoadLibrary(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
// name: a symbol name, or an ordinal made by MAKEINTRESOURCE (values below 0x10000).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

inline LPCSTR MAKEINTRESOURCE(uintptr_t ordinal) { return reinterpret_cast<LPCSTR>(ordinal); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

namespace win {

struct OrdinalEntry {
  unsigned ordinal;
  const char* name;
};

// Called from a library's generated ordinal source at load; the table is matched to its library by
// the table's own address.
bool registerOrdinalTable(const OrdinalEntry* table, size_t count);
// Called from the same source when the library unloads, so a later library at the same place never
// inherits the table.
void unregisterOrdinalTable(const OrdinalEntry* table);

}  // namespace win
