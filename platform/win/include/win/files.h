// Drive letters and Windows paths.
//
// A drive table maps letters to host folders. It comes from the file named by MV_DRIVES_FILE
// (lines "C=/host/folder" or "C=/host/folder capacity=1073741824"), else from MV_DRIVES
// ("C=/a;D=/b"), else C: is a per-user data folder ($XDG_DATA_HOME or ~/.local/share, then
// mv/drives/C). Tests set it with win::drives::set.
//
// Path forms accepted wherever a file name is taken:
//   "C:\Picture\a.bmp", "c:/x" -> the drive's host folder (letter without case, either separator);
//   "/abs/host/path"           -> used as it is;
//   "rel\dir\f.txt"            -> relative to the working folder, separators converted.
// ".." that would climb above a drive root is refused, as is a letter not in the table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <win/types.h>

struct SECURITY_ATTRIBUTES;  // accepted and ignored
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Further error codes of the file functions.
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_DIRECTORY = 267;

namespace win::drives {
// capacityBytes > 0 makes the drive report that total size, and free space = capacity minus the
// bytes held by the files under its folder (so a test can make a drive "full"); files opened for
// writing with win::openFile fill it up like a disk.
void set(char letter, const std::string& hostFolder, uint64_t capacityBytes = 0);
void remove(char letter);
void clear();
void reload();  // from the environment, as at start
std::optional<std::string> hostFolder(char letter);
}  // namespace win::drives

namespace win {
// The host path for a Windows-form or host path; nullopt when refused.
std::optional<std::string> toHostPath(std::string_view path);
// The Windows form of a host path that lies on a drive of the table ("/…/C/DL2" -> "C:\DL2", a
// drive's own folder -> "C:\"); the drive whose folder holds it most closely when folders nest;
// nullopt for a path outside every drive (or not absolute).
std::optional<std::string> toDrivePath(std::string_view hostPath);
// fopen through toHostPath; null (errno ENOENT) when the path is refused. On a drive with a
// capacity, writes past the room the drive had at the open fail with ENOSPC. A file opened for
// writing is held until its fclose: DeleteFile and MoveFile refuse it (ERROR_SHARING_VIOLATION).
FILE* openFile(std::string_view path, const char* mode);
}  // namespace win

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

// "C:\<NUL>D:\<NUL><NUL>" for the drives of the table; returns the length without the final NUL, or
// the size needed when the buffer is too small.
DWORD GetLogicalDriveStrings(DWORD size, LPSTR buffer);
// DRIVE_FIXED for a letter of the table, DRIVE_NO_ROOT_DIR otherwise.
UINT GetDriveType(LPCSTR rootPath);
BOOL GetDiskFreeSpaceEx(LPCSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree);

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

// Pattern: a folder and a last component with '*' and '?' (case-insensitive, as on Windows; "*.*"
// matches every name). "." and ".." are listed for folders, as on Windows.
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE find);

BOOL CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES);
BOOL RemoveDirectory(LPCSTR path);
BOOL DeleteFile(LPCSTR path);
BOOL MoveFile(LPCSTR from, LPCSTR to);
BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
DWORD GetFileAttributes(LPCSTR path);

// The full host path of the module containing the given handle (null: the program), as
// GetModuleFileName does; returns the length copied (cut to size - 1).
DWORD GetModuleFileName(HMODULE module, LPSTR out, DWORD size);

namespace win {
// The folder of the module holding `address` (null: the program), without a trailing separator.
std::string moduleFolder(const void* address = nullptr);
}  // namespace win
