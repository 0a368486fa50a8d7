// A read-only registry over a text file. Its place is a setting: win::registry::setFile, or the
// environment variable MV_REGISTRY_FILE; with neither, the registry is empty.
//
// File form (INI-like):
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product]
//   "Name"="text"           ; REG_SZ
//   "Count"=dword:0000001f  ; REG_DWORD (hex)
// Key paths compare without case; a key exists when it or any subkey has a section.
#pragma once

#include <string>

#include <win/types.h>

using LSTATUS = LONG;
using REGSAM = DWORD;
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

LSTATUS RegOpenKeyEx(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
// As on Windows: with data null, reports type and size only; a too small buffer gives
// ERROR_MORE_DATA with the needed size in *size. REG_SZ sizes count the terminating NUL.
LSTATUS RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD size);
// Enumerates direct subkeys in file order; ERROR_NO_MORE_ITEMS past the end.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR cls,
                     LPDWORD clsSize, FILETIME* lastWrite);
LSTATUS RegCloseKey(HKEY key);

namespace win::registry {
void setFile(const std::string& path);  // empty: back to the environment / empty registry
}
