// INI files with the Windows profile-string rules: section and key names compare without case,
// values are trimmed, a missing file/section/key gives the default, output is cut to the buffer
// (size - 1 characters and a NUL; return value is the number of characters copied). A null key
// lists the section's keys, a null section lists the sections, each NUL-terminated with a final
// extra NUL. File names may be Windows paths (mapped through the drive table).
#pragma once

#include <win/types.h>

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                              LPCSTR fileName);
// Leading optional sign and decimal digits of the value; the default when absent or not a number.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Writes or replaces the key (creating file and section); a null value deletes the key, a null key
// deletes the section. Other lines, comments and their order are kept.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
