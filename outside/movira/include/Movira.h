// Movira: the player library the client plays live streams and recorded files with. Ports are
// Movira's own numbers: Movik_GetPort hands them out from a pool large enough for every window of
// the largest preview grid and never hands out kMovikFilePort, which local file playback uses
// without asking. Every port can play at the same time as all the others.
// Every function returns nonzero for success and 0 for failure unless said otherwise; the reason
// is kept per port (Movik_GetLastError).
#pragma once

#include <gdi/bitmap.h>
#include <win/types.h>

#define MOVIK_API extern "C" __attribute__((visibility("default")))

constexpr LONG kMovikFilePort = 99;
constexpr LONG kMovikPortCount = 400;  // 0..399; the pool is every number but kMovikFilePort

// Last-error numbers of Movira's own checks; failures of the player below keep its numbers.
constexpr DWORD MOVIK_NOERROR = 0;
constexpr DWORD MOVIK_PARA_OVER = 1;       // bad port number or argument
constexpr DWORD MOVIK_ORDER_ERROR = 2;     // the port is not handed out
constexpr DWORD MOVIK_NO_PORT = 3;         // the pool is empty
constexpr DWORD MOVIK_NOT_SUPPORT = 16;

using MovikDisplayCallBack = void (*)(LONG port, char* picture, LONG size, LONG width, LONG height,
                                      LONG stamp, LONG type, LONG reserved);
// What the decoded-frame callback is told about a frame.
struct MOVIK_FRAME_INFO {
  LONG width;
  LONG height;
  LONG stamp;  // milliseconds
  LONG type;   // 3 planar 4:2:0, 101 16-bit audio
  LONG rate;
};
static_assert(sizeof(MOVIK_FRAME_INFO) == 20);
using MovikDecCallBack = void (*)(LONG port, char* buffer, LONG size, MOVIK_FRAME_INFO* info,
                                  LONG reserved1, LONG reserved2);
using MovikDrawFun = void (*)(LONG port, HDC dc, LONG user);
using MovikFileRefCallBack = void (*)(LONG port, DWORD user);

// --- Ports ---
// Hands out the lowest free port of the pool into *port.
MOVIK_API BOOL Movik_GetPort(LONG* port);
// Gives a port back; whatever it still plays is stopped and closed first.
MOVIK_API BOOL Movik_FreePort(LONG port);
// The reason of the port's last failure (MOVIK_PARA_OVER for a port outside the table).
MOVIK_API DWORD Movik_GetLastError(LONG port);
// The version word shown by the client (that of the player below).
MOVIK_API DWORD Movik_GetSdkVersion();

// --- Live streams ---
MOVIK_API BOOL Movik_SetStreamOpenMode(LONG port, DWORD mode);
MOVIK_API BOOL Movik_OpenStream(LONG port, BYTE* header, DWORD headerLength, DWORD poolSize);
MOVIK_API BOOL Movik_InputData(LONG port, BYTE* data, DWORD length);
MOVIK_API BOOL Movik_InputVideoData(LONG port, BYTE* data, DWORD length);
MOVIK_API BOOL Movik_CloseStream(LONG port);
MOVIK_API BOOL Movik_SetDisplayBuf(LONG port, DWORD frames);
MOVIK_API BOOL Movik_SetOverlayMode(LONG port, BOOL overlay, COLORREF colorKey);
MOVIK_API BOOL Movik_ThrowBFrameNum(LONG port, DWORD count);

// --- Play control (streams and files) ---
MOVIK_API BOOL Movik_Play(LONG port, HWND window);
MOVIK_API BOOL Movik_Stop(LONG port);
MOVIK_API BOOL Movik_Pause(LONG port, DWORD pause);
MOVIK_API BOOL Movik_RefreshPlay(LONG port);

// --- Files ---
MOVIK_API BOOL Movik_SetFileRefCallBack(LONG port, MovikFileRefCallBack callback, DWORD user);
MOVIK_API BOOL Movik_OpenFile(LONG port, char* path);
// Closes the file; the port's display regions are turned off with it.
MOVIK_API BOOL Movik_CloseFile(LONG port);
// Length of the open file in seconds, rounded up; 0 when none is open.
MOVIK_API DWORD Movik_GetFileTime(LONG port);
MOVIK_API BOOL Movik_Fast(LONG port);
MOVIK_API BOOL Movik_Slow(LONG port);
// One frame forward or back; the port is paused afterwards, also when it was playing.
MOVIK_API BOOL Movik_OneByOne(LONG port);
MOVIK_API BOOL Movik_OneByOneBack(LONG port);
// The played fraction of the file, 0 to 1.
MOVIK_API float Movik_GetPlayPos(LONG port);
// Whole seconds played of the file.
MOVIK_API DWORD Movik_GetPlayedTime(LONG port);
MOVIK_API BOOL Movik_SetPlayedTimeEx(LONG port, DWORD milliseconds);

// --- Sound ---
// The sound output to this port alone (ends any shared sound).
MOVIK_API BOOL Movik_PlaySound(LONG port);
// Silences every port and closes the output.
MOVIK_API BOOL Movik_StopSound();
// Adds the port to the ports sounding together; their sound is mixed.
MOVIK_API BOOL Movik_PlaySoundShare(LONG port);
// Takes the port out of the shared sound (MOVIK_ORDER_ERROR when it was not in it); the output
// closes when no port sounds any more.
MOVIK_API BOOL Movik_StopSoundShare(LONG port);
// volume: 0..0xFFFF.
MOVIK_API BOOL Movik_SetVolume(LONG port, WORD volume);

// --- Pictures ---
// callback(port, picture, size, width, height, stamp, type, reserved) on the library's thread
// for each picture decoded for showing (type 3, planar 4:2:0); null removes it.
MOVIK_API BOOL Movik_SetDisplayCallBack(LONG port, MovikDisplayCallBack callback);
MOVIK_API BOOL Movik_SetDecCallBack(LONG port, MovikDecCallBack callback);
// callback(port, device context, user) after each picture is drawn; null removes it.
MOVIK_API BOOL Movik_RigisterDrawFun(LONG port, MovikDrawFun callback, LONG user);
// Saves a picture of a display callback (type 3 planar 4:2:0 or 7 32-bit) as a BMP file.
MOVIK_API BOOL Movik_ConvertToBmpFile(char* picture, LONG size, LONG width, LONG height,
                                      LONG type, char* fileName);

// --- Display devices ---
MOVIK_API BOOL Movik_InitDDrawDevice();
// Number of display devices (0 before Movik_InitDDrawDevice).
MOVIK_API LONG Movik_GetDDrawDeviceTotalNums();
// Shows the port's pictures on display device `device` (1..total).
MOVIK_API BOOL Movik_SetDDrawDevice(LONG port, DWORD device);

// --- Further calls of the stand-alone player ---
MOVIK_API BOOL Movik_SetTimerType(LONG port, DWORD type, DWORD reserved);
MOVIK_API BOOL Movik_GetTimerType(LONG port, DWORD* type, DWORD* reserved);
// Posts message (wParam the port) to window when the port's picture size changes, the first
// picture included.
MOVIK_API BOOL Movik_SetEncChangeMsg(LONG port, HWND window, UINT message);
MOVIK_API BOOL Movik_SetPicQuality(LONG port, BOOL highQuality);
MOVIK_API BOOL Movik_GetPictureQuality(LONG port, BOOL* highQuality);
// De-flicker on or off; kept for the port (pictures of this stream format need none).
MOVIK_API BOOL Movik_SetDeflash(LONG port, BOOL on);
// Posts message (wParam the port) to window at the end of the file.
MOVIK_API BOOL Movik_SetFileEndMsg(LONG port, HWND window, UINT message);
MOVIK_API DWORD Movik_GetFileTotalFrames(LONG port);
MOVIK_API BOOL Movik_GetPictureSize(LONG port, LONG* width, LONG* height);
// Needs the file index (Movik_SetFileRefCallBack tells when it is built). Frames are numbered
// from 0: of a file of n frames, numbers from n on are refused (MOVIK_PARA_OVER).
MOVIK_API BOOL Movik_SetCurrentFrameNum(LONG port, DWORD frame);
MOVIK_API DWORD Movik_GetCurrentFrameNum(LONG port);
MOVIK_API BOOL Movik_SetPlayPos(LONG port, float position);
// callback(port, info, user) for each watermark of the stream or file (mvnet/watermark.h), on the
// library's thread as the picture after it is shown; the first member of info points at the
// 17-byte WatermarkRecord, valid during the call.
using MovikWatermarkCallBack = void (*)(LONG port, void* info, LONG_PTR user);
MOVIK_API BOOL Movik_SetCheckWatermarkCallBack(LONG port, MovikWatermarkCallBack callback, LONG_PTR user);
// The shown picture as a 24-bit BMP file image or a JPEG into buffer; *count gets its bytes. 0
// when there is no picture or it does not fit in size.
MOVIK_API BOOL Movik_GetBMP(LONG port, BYTE* buffer, DWORD size, DWORD* count);
MOVIK_API BOOL Movik_GetJPEG(LONG port, BYTE* buffer, DWORD size, DWORD* count);
// Region 0 is the main picture, 1..15 further windows showing part of it.
MOVIK_API BOOL Movik_SetDisplayRegion(LONG port, DWORD region, RECT* rect, HWND window, BOOL enable);
// A region as it stands: its rectangle of the picture, the window it shows in (region 0: the
// window of Movik_Play) and whether it is on. Any output may be null.
MOVIK_API BOOL Movik_GetDisplayRegion(LONG port, DWORD region, RECT* rect, HWND* window, BOOL* enable);
MOVIK_API BOOL Movik_RefreshPlayEx(LONG port, DWORD region);
MOVIK_API BOOL Movik_ResetBuffer(LONG port, DWORD kind);
MOVIK_API BOOL Movik_SetDisplayType(LONG port, LONG type);
MOVIK_API BOOL Movik_GetColor(LONG port, DWORD region, int* brightness, int* contrast, int* saturation, int* hue);
MOVIK_API BOOL Movik_SetColor(LONG port, DWORD region, int brightness, int contrast, int saturation, int hue);
MOVIK_API LONG Movik_GetOverlayMode(LONG port);
MOVIK_API COLORREF Movik_GetColorKey(LONG port);
MOVIK_API DWORD Movik_GetDisplayBuf(LONG port);
MOVIK_API WORD Movik_GetVolume(LONG port);
MOVIK_API DWORD Movik_GetBufferValue(LONG port, DWORD kind);
// The index-th display device (from 0): its description and name, each cut to fit 50 bytes with
// their terminating zero (either may be null), and its desktop rectangle.
MOVIK_API BOOL Movik_GetDDrawDeviceInfo(LONG index, char* description, char* name, RECT* monitor);
// The display device (1..total) of one display region of the port.
MOVIK_API BOOL Movik_SetDDrawDeviceEx(LONG port, DWORD region, DWORD device);
