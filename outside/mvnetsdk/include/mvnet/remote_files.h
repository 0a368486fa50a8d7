// Record files on a device: search, download, lock, and playback by name. Included by
// MVNetSDK.h; every function is a plain C export as the rest of the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <MVNetSDK.h>

#pragma pack(push, 1)
// What MVNET_FindFile_V30 searches for. 0xFF in fileType or lockState: any.
struct FILE_SEARCH_COND {
  int32_t channel;
  uint32_t fileType;
  uint32_t lockState;
  uint32_t useCardNumber;
  char cardNumber[32];
  DEVICE_TIME startTime;
  DEVICE_TIME stopTime;
};
static_assert(sizeof(FILE_SEARCH_COND) == 96);
static_assert(offsetof(FILE_SEARCH_COND, startTime) == 48);

// One file MVNET_FindNextFile_V30 found. Texts need not end inside their fields.
struct FILE_FIND_DATA {
  char fileName[100];
  DEVICE_TIME startTime;
  DEVICE_TIME stopTime;
  uint32_t fileSize;
  char cardNumber[32];
  uint8_t locked;  // 1 locked, 0 not
  uint8_t reserved[3];
};
static_assert(sizeof(FILE_FIND_DATA) == 188);
static_assert(offsetof(FILE_FIND_DATA, fileSize) == 148);
static_assert(offsetof(FILE_FIND_DATA, locked) == 184);
#pragma pack(pop)

// The device holds no file of that name.
constexpr DWORD MVNET_FILE_NOT_FOUND = 31;

// Results of MVNET_FindNextFile_V30 (-1 and the error for anything else).
constexpr LONG MVNET_FILE_SUCCESS = 1000;  // *data holds a file
constexpr LONG MVNET_FILE_NOFIND = 1001;    // the span holds no file
constexpr LONG MVNET_ISFINDING = 1002;      // still searching: ask again
constexpr LONG MVNET_NOMOREFILE = 1003;     // every file was given

// Control codes of MVNET_PlayBackControl.
#include <mvnet/play_codes.h>

// Searches a channel's files that overlap the span: a find handle >= 0, or -1.
MVNET_API LONG MVNET_FindFile_V30(LONG loginId, FILE_SEARCH_COND* condition);
// The next result of a search (MVNET_FILE_SUCCESS .. MVNET_NOMOREFILE), or -1.
MVNET_API LONG MVNET_FindNextFile_V30(LONG findHandle, FILE_FIND_DATA* data);
MVNET_API BOOL MVNET_FindClose_V30(LONG findHandle);

// Downloads a file to localName (a Windows path through the drive table): a handle >= 0, or -1
// (error 30 when the local file cannot be made). The transfer starts with MVNET_PLAYSTART. The
// bytes go to localName + ".part", renamed onto localName once whole and removed when the
// transfer is stopped before or breaks off.
MVNET_API LONG MVNET_GetFileByName(LONG loginId, char* deviceFileName, char* localName);
// Percent done 0..100; above 100 the transfer broke off; -1 for an unknown handle.
MVNET_API int MVNET_GetDownloadPos(LONG fileHandle);
MVNET_API BOOL MVNET_StopGetFile(LONG fileHandle);
MVNET_API BOOL MVNET_LockFileByName(LONG loginId, char* deviceFileName);
MVNET_API BOOL MVNET_UnlockFileByName(LONG loginId, char* deviceFileName);

// Plays a file in `window` (the library decodes and shows it; null: nothing is shown): a
// playback handle >= 0, or -1. The device sends the file at its own pace once MVNET_PLAYSTART
// (input: the byte offset to start at) came. A broken link raises MVNET_EXCEPTION_PLAYBACK.
MVNET_API LONG MVNET_PlayBackByName(LONG loginId, char* deviceFileName, HWND window);
using MVNET_PLAYDATACALLBACK = void (*)(LONG playHandle, DWORD dataType, BYTE* buffer,
                                        DWORD size, void* user);
// The stream as it comes (MVNET_SYSHEAD once, then MVNET_STREAMDATA), on the handle's thread.
MVNET_API BOOL MVNET_SetPlayDataCallBack(LONG playHandle, MVNET_PLAYDATACALLBACK callback,
                                         void* user);
// A control code (table above) on a playback or download handle; TRUE on success. *output
// (may be null for codes without one) gets the value of codes 13 to 17.
MVNET_API BOOL MVNET_PlayBackControl(LONG playHandle, DWORD code, DWORD input, DWORD* output);
// The recorded date and time of the picture last shown.
MVNET_API BOOL MVNET_GetPlayBackOsdTime(LONG playHandle, DEVICE_TIME* osdTime);
// Writes the shown picture as a 24-bit BMP file.
MVNET_API BOOL MVNET_PlayBackCaptureFile(LONG playHandle, char* fileName);
// Saves the played stream (the header, then every frame until the stop) to a file.
MVNET_API BOOL MVNET_PlayBackSaveData(LONG playHandle, char* fileName);
MVNET_API BOOL MVNET_StopPlayBackSave(LONG playHandle);
// Shows the last picture again (after a repaint of the window).
MVNET_API BOOL MVNET_RefreshPlay(LONG playHandle);
// The player port that shows the playback, or -1.
MVNET_API int MVNET_GetPlayBackPlayerIndex(LONG playHandle);
// Ends the playback; no callback of it runs after the call returns.
MVNET_API BOOL MVNET_StopPlayBack(LONG playHandle);
