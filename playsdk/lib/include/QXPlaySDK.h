// QXPlaySDK: plays card stream frames from files and from memory on 128 ports (0..127).
//
// Every export takes the port first (where it has one) and returns 1 for success or 0 for
// failure; the reason of a failure is kept per port (QXPlay_GetLastError). Memory passed in stays
// the caller's; memory passed to a callback is the library's and is valid during the call only.
// Window handles are those of platform/win; pictures reach a window through platform/ddraw.
#pragma once

#include <gdi/bitmap.h>
#include <win/types.h>

#ifdef __cplusplus
#define QXPLAY_EXTERN extern "C"
#else
#define QXPLAY_EXTERN extern
#endif
#define QXPLAY_API QXPLAY_EXTERN __attribute__((visibility("default")))

// Last-error codes (QXPlay_GetLastError).
#define QXPLAY_NOERROR 0
#define QXPLAY_PARA_OVER 1
#define QXPLAY_ALLOC_MEMORY_ERROR 6
#define QXPLAY_OPEN_FILE_ERROR 7
#define QXPLAY_CREATE_DDRAW_ERROR 9
#define QXPLAY_CREATE_OFFSCREEN_ERROR 10
#define QXPLAY_FILE_NOT_OPEN 14
#define QXPLAY_STREAM_NOT_OPEN 15
#define QXPLAY_NOT_SUPPORT 16
#define QXPLAY_CODEC_ERROR 19
#define QXPLAY_NO_KEY_FRAME 20
#define QXPLAY_NO_SURFACE 23

// Picture types of the callbacks.
#define QXPLAY_T_YV12 3    // planar 4:2:0: Y, then Cb, then Cr
#define QXPLAY_T_RGB32 7   // 32-bit B, G, R, X
#define QXPLAY_T_AUDIO16 101

// Capture into memory: the smallest buffer QXPlay_CaptureImageEx accepts for a CIF picture, and
// for the largest picture the library plays.
#define QXPLAY_CAPTURE_CIF_BYTES (352 * 288 * 4)
#define QXPLAY_CAPTURE_MAX_BYTES (704 * 576 * 4)

typedef struct {
  LONG width;   // 0 for audio
  LONG height;  // 0 for audio
  LONG stamp;   // milliseconds
  LONG type;    // QXPLAY_T_YV12 or QXPLAY_T_AUDIO16
  union {
    float frameRate;  // pictures: frames per second of the file
    LONG sampleRate;  // audio: 8000
  } rate;
} DEC_FRAME_INFO;
static_assert(sizeof(DEC_FRAME_INFO) == 20, "five 32-bit fields");

// Key-frame position: file offset, frame ordinal, milliseconds from the first key frame.
typedef struct {
  DWORD offset;
  DWORD frame;
  DWORD time;
} QXPLAY_FRAME_POS;

typedef void(CALLBACK* QXPlayDecCallBack)(LONG port, char* buffer, LONG size, DEC_FRAME_INFO* info,
                                          LONG totalFrames, LONG playedFrames);
typedef void(CALLBACK* QXPlayDisplayCallBack)(LONG port, char* buffer, LONG size, LONG width, LONG height,
                                              LONG stamp, LONG type, LONG reserved);
typedef void(CALLBACK* QXPlayDrawFun)(LONG port, HDC dc, LONG_PTR user);
typedef void(CALLBACK* QXPlayFileRefCallBack)(LONG port, DWORD_PTR user);
typedef void(CALLBACK* QXPlayStreamBufCallBack)(LONG port, BYTE* frame, DWORD length, DWORD frameType,
                                                DWORD_PTR user);

// Library start (the value is not read): 1 when ready, also when started already.
QXPLAY_API BOOL QXPlay_InitDDraw(HWND value);
// Library end: stops every port's playing, releases display surfaces; always 1.
QXPLAY_API BOOL QXPlay_RealeseDDraw();

QXPLAY_API BOOL QXPlay_OpenFile(LONG port, LPSTR fileName);
QXPLAY_API BOOL QXPlay_CloseFile(LONG port);
// Starts or resumes playing into window (0: decode without display).
QXPLAY_API BOOL QXPlay_Play(LONG port, HWND window);
QXPLAY_API BOOL QXPlay_Stop(LONG port);
QXPLAY_API BOOL QXPlay_Pause(LONG port, DWORD pause);
QXPLAY_API BOOL QXPlay_Fast(LONG port);
QXPLAY_API BOOL QXPlay_Slow(LONG port);
QXPLAY_API BOOL QXPlay_OneByOne(LONG port);
QXPLAY_API BOOL QXPlay_SetPlayPos(LONG port, float position);
QXPLAY_API float QXPlay_GetPlayPos(LONG port);
QXPLAY_API BOOL QXPlay_SetFileEndMsg(LONG port, HWND window, UINT message);
// Device volume 0..10000 (the low 16 bits are read; the port is not).
QXPLAY_API BOOL QXPlay_SetVolume(LONG port, DWORD volume);
// Silences every port and closes the wave output.
QXPLAY_API BOOL QXPlay_StopSound();
// Plays this port's audio (and only this port's).
QXPLAY_API BOOL QXPlay_PlaySound(LONG port);
QXPLAY_API BOOL QXPlay_OpenStream(LONG port, BYTE* header, DWORD headerLength, DWORD size);
QXPLAY_API BOOL QXPlay_InputData(LONG port, BYTE* data, DWORD length);
QXPLAY_API BOOL QXPlay_CloseStream(LONG port);
QXPLAY_API int QXPlay_GetCaps();
QXPLAY_API DWORD QXPlay_GetFileTime(LONG port);
QXPLAY_API DWORD QXPlay_GetPlayedTime(LONG port);
QXPLAY_API DWORD QXPlay_GetPlayedFrames(LONG port);
// Writes the current picture as a 24-bit BMP file.
QXPLAY_API BOOL QXPlay_CaptureImage(LONG port, char* fileName);
QXPLAY_API BOOL QXPlay_SetDecCallBack(LONG port, QXPlayDecCallBack callback);
QXPLAY_API BOOL QXPlay_SetDisplayCallBack(LONG port, QXPlayDisplayCallBack callback);
// Writes a planar 4:2:0 picture (buffer of size bytes) as a 24-bit BMP file.
QXPLAY_API BOOL QXPlay_ConvertToBmpFile(char* buffer, LONG size, LONG width, LONG height, LONG type,
                                        char* fileName);
QXPLAY_API DWORD QXPlay_GetFileTotalFrames(LONG port);
QXPLAY_API DWORD QXPlay_GetCurrentFrameRate(LONG port);
QXPLAY_API DWORD QXPlay_GetPlayedTimeEx(LONG port);
QXPLAY_API BOOL QXPlay_SetPlayedTimeEx(LONG port, DWORD milliseconds);
QXPLAY_API DWORD QXPlay_GetCurrentFrameNum(LONG port);
QXPLAY_API BOOL QXPlay_SetStreamOpenMode(LONG port, DWORD mode);
QXPLAY_API DWORD QXPlay_GetFileHeadLength();
QXPLAY_API DWORD QXPlay_GetSdkVersion();
// The port's last error; 1 for a port outside 0..127.
QXPLAY_API DWORD QXPlay_GetLastError(LONG port);
QXPLAY_API BOOL QXPlay_RefreshPlay(LONG port);
QXPLAY_API BOOL QXPlay_SetOverlayMode(LONG port, BOOL overlay, COLORREF colorKey);
QXPLAY_API BOOL QXPlay_GetPictureSize(LONG port, LONG* width, LONG* height);
QXPLAY_API BOOL QXPlay_SetPicQuality(LONG port, BOOL highQuality);
QXPLAY_API BOOL QXPlay_PlaySoundShare(LONG port);
QXPLAY_API BOOL QXPlay_StopSoundShare(LONG port);
QXPLAY_API LONG QXPlay_GetStreamOpenMode(LONG port);
QXPLAY_API LONG QXPlay_GetOverlayMode(LONG port);
QXPLAY_API COLORREF QXPlay_GetColorKey(LONG port);
QXPLAY_API WORD QXPlay_GetVolume(LONG port);
QXPLAY_API BOOL QXPlay_GetPictureQuality(LONG port, BOOL* highQuality);
QXPLAY_API DWORD QXPlay_GetSourceBufferRemain(LONG port);
QXPLAY_API BOOL QXPlay_ResetSourceBuffer(LONG port);
QXPLAY_API BOOL QXPlay_SetSourceBufCallBack(LONG port, DWORD threshold, void* callback, DWORD_PTR user,
                                            void* reserved);
QXPLAY_API BOOL QXPlay_ResetSourceBufFlag(LONG port);
QXPLAY_API BOOL QXPlay_SetDisplayBuf(LONG port, DWORD frames);
QXPLAY_API DWORD QXPlay_GetDisplayBuf(LONG port);
QXPLAY_API BOOL QXPlay_OneByOneBack(LONG port);
QXPLAY_API BOOL QXPlay_SetFileRefCallBack(LONG port, QXPlayFileRefCallBack callback, DWORD_PTR user);
QXPLAY_API BOOL QXPlay_SetCurrentFrameNum(LONG port, DWORD frame);
QXPLAY_API BOOL QXPlay_GetKeyFramePos(LONG port, DWORD value, DWORD type, QXPLAY_FRAME_POS* position);
QXPLAY_API BOOL QXPlay_GetNextKeyFramePos(LONG port, DWORD value, DWORD type, QXPLAY_FRAME_POS* position);
QXPLAY_API BOOL QXPlay_ThrowBFrameNum(LONG port, DWORD count);
QXPLAY_API BOOL QXPlay_SetDisplayType(LONG port, LONG type);
QXPLAY_API LONG QXPlay_GetDisplayType(LONG port);
QXPLAY_API BOOL QXPlay_SetDecCBStream(LONG port, DWORD stream);
// Region 0..15 of the picture (null rectangle: all of a CIF picture) shown in window (regions
// 1..15; region 0 uses the play window).
QXPLAY_API BOOL QXPlay_SetDisplayRegion(LONG port, DWORD region, RECT* rect, HWND window, BOOL enable);
QXPLAY_API BOOL QXPlay_RefreshPlayEx(LONG port, DWORD region);
QXPLAY_API BOOL QXPlay_GetRefValue(LONG port, BYTE* buffer, DWORD* size);
QXPLAY_API BOOL QXPlay_SetRefValue(LONG port, BYTE* buffer, DWORD size);
QXPLAY_API BOOL QXPlay_OpenStreamEx(LONG port, BYTE* header, DWORD headerLength, DWORD size);
QXPLAY_API BOOL QXPlay_CloseStreamEx(LONG port);
QXPLAY_API BOOL QXPlay_InputVideoData(LONG port, BYTE* data, DWORD length);
QXPLAY_API BOOL QXPlay_InputAudioData(LONG port, BYTE* data, DWORD length);
// Registers the function that paints on each picture before it is shown.
QXPLAY_API BOOL QXPlay_RigisterDrawFun(LONG port, QXPlayDrawFun callback, LONG_PTR user);
QXPLAY_API BOOL QXPlay_SetTimerType(LONG port, DWORD type, DWORD reserved);
QXPLAY_API BOOL QXPlay_GetTimerType(LONG port, DWORD* type, DWORD* reserved);
QXPLAY_API BOOL QXPlay_ResetBuffer(LONG port, DWORD type);
QXPLAY_API DWORD QXPlay_GetBufferValue(LONG port, DWORD type);
QXPLAY_API BOOL QXPlay_AdjustWaveAudio(LONG port, LONG coefficient);
QXPLAY_API BOOL QXPlay_SetVerifyCallBack(LONG port, DWORD begin, DWORD end, void* callback, DWORD_PTR user);
QXPLAY_API BOOL QXPlay_SetAudioCallBack(LONG port, void* callback, DWORD_PTR user);
QXPLAY_API BOOL QXPlay_SetEncTypeChangeCallBack(LONG port, void* callback, DWORD_PTR user);
QXPLAY_API BOOL QXPlay_SetColor(LONG port, DWORD region, int brightness, int contrast, int saturation, int hue);
QXPLAY_API BOOL QXPlay_GetColor(LONG port, DWORD region, int* brightness, int* contrast, int* saturation,
                                int* hue);
// Copies the current picture as 32-bit B, G, R, X pixels into buffer, which must hold
// width x height x 4 bytes (QXPLAY_CAPTURE_CIF_BYTES for CIF; the capacity is taken from *size
// when it is not 0).
QXPLAY_API BOOL QXPlay_CaptureImageEx(LONG port, BYTE* buffer, DWORD* size, LONG* width, LONG* height,
                                      DWORD* stamp);
QXPLAY_API BOOL QXPlay_SetPlayedTime(LONG port, DWORD milliseconds);
QXPLAY_API DWORD QXPlay_SetFileHeadSize(DWORD size);
QXPLAY_API BOOL QXPlay_SetPlayPosEx(LONG port, float position);
QXPLAY_API LONG QXPlay_SetFileFrameIndex(LONG flag);
QXPLAY_API BOOL QXPlay_SetCurrentFrameNumEx(LONG port, DWORD frame);
QXPLAY_API LONG QXPlay_GetAbsoluteTime(LONG port, DWORD value, DWORD type, SYSTEMTIME* time);
// Writes the current picture as a JPEG file; 0 on success, 1 for a bad argument or no picture.
QXPLAY_API LONG QXPlay_GetJpegImageFile(LONG port, char* fileName, LONG quality);
QXPLAY_API BOOL QXPlay_BackFast(LONG port, DWORD a, DWORD b);
QXPLAY_API BOOL QXPlay_SetBackFastEndMsg(LONG port, DWORD a, DWORD b);
QXPLAY_API BOOL QXPlay_SetAutoFast(LONG port, DWORD a, DWORD b);
QXPLAY_API BOOL QXPlay_SetMotionPara(LONG port, DWORD a, DWORD b, DWORD c, DWORD d, DWORD e);
QXPLAY_API BOOL QXPlay_SetMotionDetect(LONG port, DWORD a, DWORD b, DWORD c);
QXPLAY_API BOOL QXPlay_SetWaitVerticalBlank(BOOL wait);
QXPLAY_API BOOL QXPlay_SetStreamBufCallBack(LONG port, QXPlayStreamBufCallBack callback, DWORD_PTR user);
QXPLAY_API BOOL QXPlay_SetFileEndMsgEx(LONG port, DWORD threadId, UINT message);
QXPLAY_API BOOL QXPlay_SetVideoCodec(LONG a, LONG b);
QXPLAY_API DWORD QXPlay_GetFileLength(LONG port);
QXPLAY_API DWORD QXPlay_GetPlayedLength(LONG port);
QXPLAY_API DWORD QXPlay_SetMaxHighQuality(DWORD count);
QXPLAY_API BOOL QXPlay_GetForamtInfo(LONG port, BITMAPINFOHEADER* header);
QXPLAY_API LONG QXPlay_SaveToFile(LONG port, char* fileName, LONG startSecond, LONG endSecond);
QXPLAY_API LONG QXPlay_SaveToFileEx(char* sourceName, char* fileName, LONG startSecond, LONG endSecond);
QXPLAY_API HANDLE QXPlay_GetPlayerHandle(LONG port);
QXPLAY_API void* QXPlay_GetPlayerHandleEx(LONG port);
