// The capture card library QX5500SDK: exported functions and result codes.
#pragma once

#include <stdint.h>

#include <win/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t CardStatus;

#define QX_OK 0x00000000u
#define QX_ERR_COMMAND 0xC0000001u
#define QX_ERR_HANDLE 0xC0000002u
#define QX_ERR_ARGUMENT 0xC0000003u
#define QX_ERR_DDRAW 0xC0000004u
#define QX_ERR_COOPERATIVE 0xC0000006u
#define QX_ERR_PRIMARY 0xC0000007u
#define QX_ERR_OVERLAY 0xC0000009u
#define QX_ERR_BUFFER_SMALL 0xC000000Eu
#define QX_ERR_NOT_SUPPORTED 0xC0000011u
#define QX_ERR_ALLOCATION 0xC0000012u
#define QX_ERR_NO_DATA 0xC0000014u
#define QX_ERR_REFUSED 0xC0000016u
#define QX_ERR_CLIPPER 0xC0000017u

#define QX_API __attribute__((visibility("default")))

// Fills six words {0x0705, 0x2510, driver major * 256 + minor, driver build, 0x0206, 0x4108} and
// returns 0x02064108.
QX_API uint32_t GetSDKVersion(uint32_t* version);
// Writes 1, 0, 0 into the three bytes; 0xC0000002 for a handle that names no channel record.
QX_API CardStatus GetCapability(uint32_t handle, uint8_t* capability);
// Writes 0 to each non-null pointer; 0xC0000002 for a handle that names no channel record.
QX_API CardStatus GetLastErrorNum(uint32_t handle, uint32_t* error1, uint32_t* error2);
// 60, or 0xC0000002 for a handle that names no channel record.
QX_API uint32_t GetSoundLevel(uint32_t handle);

// ---- boot, channels and teardown ----
// Boots every DSP found (at most 32) with "dspcore.img" and starts the service threads; returns
// the number booted. A second call returns the current count and does nothing else.
QX_API uint32_t InitDSPs(void);
// Stops the service threads and every booted DSP; returns how many were shut down. It waits
// at most half a second for a service thread still in a callback, then goes on without it.
// Called from a stream or image callback it does nothing and returns 0.
QX_API uint32_t DeInitDSPs(void);
// Reboots every DSP of the board of DSP `dspIndex` and opens their channels.
QX_API CardStatus ResetDSP(int32_t dspIndex);
QX_API uint32_t GetTotalDSPs(void);
QX_API uint32_t GetTotalChannels(void);
// Opens the channel of a booted DSP; 0xFFFFFFFF on any failure.
QX_API uint32_t ChannelOpen(int32_t dspIndex);
// Closes a channel; 0 also when it was not open.
QX_API CardStatus ChannelClose(uint32_t handle);

// ---- stream delivery ----
typedef void (*StreamReadCallback)(uint32_t channel, void* user);
typedef void (*ImageStreamCallback)(uint32_t channel, void* user);
// Callback mode: fn is called on the service thread whenever a channel has data; read it there
// with ReadStreamData. There is no way to unregister it.
QX_API CardStatus RegisterStreamReadCallback(StreamReadCallback fn, void* user);
// Message mode: data goes into each channel's ring and `message` (wParam = channel) is posted.
QX_API CardStatus RegisterMessageNotifyHandle(HWND window, UINT message);
QX_API CardStatus RegisterMessageNotifyHandleEx(DWORD threadId, UINT message);
// One message per n frames seen (1..10).
QX_API CardStatus SetupNotifyThreshold(uint32_t handle, int32_t n);
// Copies the next frame (or audio group, or motion record) into buffer. *length: capacity in,
// bytes written (or needed, with 0xC000000E) out; *frameType receives 1, 3, 4 or 5.
QX_API CardStatus ReadStreamData(uint32_t handle, void* buffer, uint32_t* length, uint32_t* frameType);
QX_API CardStatus RegisterImageStreamCallback(ImageStreamCallback fn, void* user);
QX_API CardStatus SetImageStream(uint32_t handle, uint32_t on, uint32_t rate, uint32_t width, uint32_t height,
                                 void** bufferOut, uint32_t flag);
QX_API CardStatus SetImageStreamEx(uint32_t handle, uint32_t on, uint32_t rate, uint32_t width, uint32_t height,
                                   void* buffer);
// Calendar time of a video StreamFrame's packed date word; the day of week is left as it was.
QX_API CardStatus GetDataAbsoluteTime(const void* frame, SYSTEMTIME* systemTime);
// Video frames delivered, audio frames delivered, 0, 0, the maximum bit rate in kbit/s.
QX_API CardStatus GetFramesStatistics(uint32_t handle, uint32_t* stats);

// ---- capture and encoder settings ----
QX_API CardStatus SetStreamType(uint32_t handle, uint16_t type);
QX_API CardStatus GetStreamType(uint32_t handle, uint16_t* type);
QX_API CardStatus StartVideoCapture(uint32_t handle);
QX_API CardStatus StopVideoCapture(uint32_t handle);
QX_API CardStatus SetEncoderPictureFormat(uint32_t handle, uint32_t size);
QX_API CardStatus SetVideoStandard(uint32_t handle, uint32_t standard);
QX_API CardStatus SetIBPMode(uint32_t handle, uint32_t keyFrameInterval, uint32_t unused1, uint32_t unused2,
                             uint32_t frameRate);
QX_API CardStatus SetDefaultQuant(uint32_t handle, uint32_t q1, uint32_t q2, uint32_t q3);
QX_API CardStatus SetupBitrateControl(uint32_t handle, uint32_t bitsPerSecond);
QX_API CardStatus SetBitrateControlMode(uint32_t handle, uint32_t mode);
QX_API CardStatus SetVideoPara(uint32_t handle, int32_t brightness, int32_t contrast, int32_t saturation,
                               int32_t hue);
QX_API CardStatus GetVideoPara(uint32_t handle, uint32_t* standard, int32_t* brightness, int32_t* contrast,
                               int32_t* saturation, int32_t* hue);
QX_API CardStatus CaptureIFrame(uint32_t handle);
QX_API CardStatus SetAudioPreview(uint32_t handle, uint32_t on);

// ---- preview display ----
// The application's hook: channel, device context of the picture's surface, user value, the
// picture's rectangle in that surface. Called on the service thread before each picture is shown.
typedef void (*PreviewDrawFun)(uint32_t channel, HDC dc, void* user, const RECT* source);
// Starts preview of an open channel into the client rectangle of window; the channel re-reads
// *rectangle every 20th service pass, so the caller keeps it valid and moves the picture by it.
QX_API CardStatus StartVideoPreview(uint32_t handle, HWND window, const RECT* rectangle, uint32_t overlay,
                                    uint32_t unused1, uint32_t unused2);
// As StartVideoPreview over the library's own copy of *rectangle.
QX_API CardStatus StartVideoPreviewEx(uint32_t handle, HWND window, const RECT* rectangle, uint32_t overlay,
                                      uint32_t unused1, uint32_t unused2);
QX_API CardStatus StopVideoPreview(uint32_t handle);
// Keeps preview on but lets the DSP stop drawing (an empty rectangle).
QX_API CardStatus StopVideoPreviewEx(uint32_t handle);
// Hook of channel index 0..31; 0xC0000003 for another index.
QX_API CardStatus RegisterDrawFun(uint32_t index, PreviewDrawFun fn, void* user);
QX_API CardStatus StopRegisterDrawFun(uint32_t index);
// Overlay colour key, 0x00RRGGBB; returns the key as stored (red and blue exchanged).
QX_API uint32_t SetOverlayColorKey(uint32_t rgb);
QX_API CardStatus SetPreviewOverlayMode(uint32_t mode);
// Restores lost surfaces and re-places every preview; 1, or 0 when there is nothing to restore.
QX_API uint32_t RestoreOverlay(int32_t dspIndex);

// ---- motion detection ----
QX_API CardStatus StartMotionDetection(uint32_t handle);
QX_API CardStatus StopMotionDetection(uint32_t handle);
// Regions in pixels of the 352 x 288 picture, clamped to the 22 x 18 grid; later regions win
// where they overlap.
QX_API CardStatus SetupMotionDetection(uint32_t handle, const RECT* rectangles, uint32_t count);
// Level 0..9 of the threshold table.
QX_API CardStatus AdjustMotionDetectPrecision(uint32_t handle, int32_t level, int32_t unused1, int32_t unused2);
// counts[k] = max(0, moving blocks of region k - minimum + 1) for each region set up; record is
// a motion record as ReadStreamData returns it (u32 N, then N block words).
QX_API CardStatus MotionAnalyzer(uint32_t handle, const void* record, int32_t minimum, int32_t* counts);

// ---- OSD, logo, masks, default picture ----
QX_API CardStatus SetOsd(uint32_t handle, uint32_t on);
// Each line: u16 x (< 352), u16 y (<= 272), then u16 text units ending with 0; null for none.
QX_API CardStatus SetOsdDisplayMode(uint32_t handle, uint32_t brightness, uint32_t mode, uint32_t unused,
                                    const uint16_t* line1, const uint16_t* line2);
QX_API CardStatus SetOsdDisplayModeEx(uint32_t handle, uint32_t brightness, uint32_t mode, uint32_t unused1,
                                      uint32_t unused2, const uint16_t* const* line);
QX_API CardStatus SetDefaultDisplayLanguage(uint32_t handle, uint32_t language);
// bitmap: width x height x 2 bytes of planar 4:2:2 (as LoadYUVFromBmpFile gives).
QX_API CardStatus SetLogo(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height, const void* bitmap);
QX_API CardStatus SetLogoDisplayMode(uint32_t handle, uint32_t colourKey, uint32_t mode);
QX_API CardStatus StopLogo(uint32_t handle);
// Stores the first two of count (0..32) rectangles.
QX_API CardStatus SetupMask(uint32_t handle, const RECT* rectangles, uint32_t count);
QX_API CardStatus StopMask(uint32_t handle);
// A 352 x 288 bitmap file shown while there is no signal.
QX_API CardStatus SetDefaultDisplayPicture(uint32_t handle, const char* fileName);

// ---- pictures ----
// u16 width, u16 height, then UYVY rows; *size: capacity in, bytes (or bytes needed) out.
QX_API CardStatus GetOriginalImage(uint32_t handle, void* buffer, uint32_t* size);
// The luma plane of the current picture.
QX_API CardStatus GetOriginalImageEx(uint32_t handle, void* buffer, uint32_t* size, uint32_t* width,
                                     uint32_t* height);
// buffer must hold the encoder's largest JPEG of the picture's size.
QX_API CardStatus GetJpegImage(uint32_t handle, void* buffer, uint32_t* size, uint32_t quality);
QX_API CardStatus GetJpegImageFile(uint32_t handle, const char* fileName, uint32_t quality);
QX_API CardStatus SaveYUVToBmpFile(const char* fileName, const void* picture, uint32_t width, uint32_t height);
// A 24- or 32-bit bitmap file into planar 4:2:2 (width out rounded up to even).
QX_API CardStatus LoadYUVFromBmpFile(const char* fileName, void* buffer, uint32_t bufferSize, uint32_t* width,
                                     uint32_t* height);

// ---- signal queries and board information ----
QX_API int32_t GetVideoSignal(uint32_t handle);
QX_API int32_t GetAudioSignalStates(uint32_t handle);
QX_API int32_t CheckBlankedVideoSignal(uint32_t handle);
QX_API int32_t CheckBlankedAudioSignal(uint32_t handle);
// Board type (-1 for an unknown model) and snformat bytes of the board ID (no terminator).
QX_API int32_t GetBoardInfo(uint32_t handle, int32_t* type, char* id);
// Board type and the ID with a terminating 0; returns the ID length.
QX_API int32_t GetBoardInfoEx(uint32_t handle, int32_t* type, char* id);
// Fills a 2,984-byte record of up to 8 board entries.
QX_API CardStatus GetSystemBoardInfo(void* record);

// ---- accepted and inactive ----
QX_API CardStatus SetupDateTime(uint32_t handle, const void* time);
QX_API uint32_t GetSubChannelStreamType(uint32_t handle, uint32_t sub);
QX_API CardStatus SetupSubChannel(uint32_t handle, int32_t sub);
QX_API CardStatus SetSubEncoderPictureFormat(uint32_t handle, uint32_t format);
QX_API CardStatus StartSubVideoCapture(uint32_t handle);
QX_API CardStatus StopSubVideoCapture(uint32_t handle);
QX_API CardStatus WatchDogFeed(uint32_t handle);
QX_API CardStatus WatchDogSetTimeout(uint32_t handle, uint32_t timeout);
QX_API CardStatus SetInputVideoPosition(uint32_t handle, uint32_t x, uint32_t y);
QX_API CardStatus SetVideoAutoReduce(uint32_t handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
QX_API CardStatus SetVideoClip(uint32_t handle, uint32_t a, uint32_t b);
QX_API CardStatus RegisterLogRecordCallback(void* fn, void* user);
QX_API CardStatus RegisterStreamDirectReadCallback(void* fn, void* user);
QX_API CardStatus GetInputStatus(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g);
QX_API CardStatus DetectBlackScreen(uint32_t a);
QX_API CardStatus DetectVolume(uint32_t a);
QX_API CardStatus BeginDetectBlackScreen(uint32_t a);
QX_API CardStatus StopDetectBlackScreen(uint32_t a);
QX_API CardStatus BeginDetectFrozenScreen(uint32_t a);
QX_API CardStatus StopDetectFrozenScreen(uint32_t a);
QX_API CardStatus BeginDetectVolume(uint32_t a);
QX_API CardStatus StopDetectVolume(uint32_t a);
QX_API CardStatus SetDetectBlackScreenThreshold(uint32_t a, uint32_t b);
QX_API CardStatus SetVideoFilter(uint32_t a, uint32_t b);
QX_API CardStatus SetVideoNightFilter(uint32_t a, uint32_t b);
QX_API CardStatus SetVideoSharp(uint32_t a, uint32_t b);
QX_API CardStatus SetVideoZoomIn(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

#ifdef __cplusplus
}
#endif
