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
// Stops the service threads and every booted DSP; returns how many were shut down.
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

#ifdef __cplusplus
}
#endif
