// QXServer: serves a capture application's encoded channels to up to 96 viewers over TCP or UDP.
// The application hands in each StreamFrame with QX_ServerWriteData; the library keeps a copy per
// viewer and per-viewer sender threads push it out. Requests are checked through the callbacks
// and reported by posted window or thread messages (wParam = notification code).
#pragma once

#include <cstdint>

#include <win/types.h>

#define QXSERVER_API extern "C" __attribute__((visibility("default")))

// Notification codes (wParam of the posted message).
enum : WPARAM {
  QX_NOTIFY_SIDE_TEXT = 0,       // lParam: address of the sender's address text
  QX_NOTIFY_TEXT = 1,            // lParam: connection index; slot: the text
  QX_NOTIFY_START = 2,           // lParam: effective channel
  QX_NOTIFY_STOP = 3,            // lParam: effective channel
  QX_NOTIFY_OVERFLOW = 6,        // lParam: channel given to QX_ServerWriteData
  QX_NOTIFY_IDENTIFIED = 10,     // lParam: connection index; slot: u32 virtual channel, text, NUL
  QX_NOTIFY_SET_STATUS = 11,     // lParam: connection index; slot: u32 channel, kind, value
  QX_NOTIFY_GET_STATUS = 12,     // lParam: connection index; slot: u32 virtual channel
};

struct ServerStartParams {
  uint8_t channelEnable[32];  // byte n nonzero: channel n enabled
  uint8_t reserved[32];       // not read
  uint8_t channelCount;
  uint32_t maxSendFailures;   // taken when 2..749
};

// Result -1 refuses (the viewer gets PT_CLOSING), 0 accepts without a status answer, other accepts.
typedef int (*CheckIpCallback)(int channel, const char* ipText);
// Result -1 refuses the login.
typedef int (*CheckPasswordCallback)(const char* user, int userLength, const char* password,
                                     int passwordLength);
typedef int (*CheckPasswordExCallback)(const char* user, int userLength, const char* password,
                                       int passwordLength, int channel);
typedef void (*ChannelStartCallback)(int channel);
typedef void (*ChannelStopCallback)(int channel);

// Starts serving on the port set by QX_ServerSetNetPort (UDP on port + 1). 1 = running, 0 = a step
// failed (nothing is left running then).
QXSERVER_API BOOL QX_ServerStart(ServerStartParams* params);
// Closes every viewer, joins every thread, frees the frame slots. Always 1.
QXSERVER_API BOOL QX_ServerStop();
// Started flag; *count (when given) = connections in use.
QXSERVER_API BOOL QX_ServerGetState(WORD* count);
// Sends a one-byte PT_MESSAGE to every admitted viewer whose channel is `channel`; 1 if any went.
QXSERVER_API BOOL QX_ServerCommandToClient(DWORD command, signed char channel);
// Notifications by window message from now on (message 0: none).
QXSERVER_API void QX_ServerSetMessage(HWND window, UINT message);
// Notifications by thread message from now on (message 0: none).
QXSERVER_API void QX_ServerSetMessageEx(DWORD threadId, UINT message);
QXSERVER_API void QX_ServerCheckIP(CheckIpCallback callback);
QXSERVER_API void QX_ServerCheckPassword(CheckPasswordCallback callback);
QXSERVER_API void QX_ServerCheckPasswordEx(CheckPasswordExCallback callback);
QXSERVER_API void QX_ServerSetStart(ChannelStartCallback callback);
QXSERVER_API void QX_ServerSetStop(ChannelStopCallback callback);
// Queues one StreamFrame (kind 1 key video, 3 video, 4 audio) for every viewer of the channel.
// Never waits on a viewer: a viewer whose slots are full loses the frame. Lengths below 16 or
// above the kind's maximum (43008 video, 656 audio) are not queued.
QXSERVER_API void QX_ServerWriteData(int channel, const void* data, int length, int kind, int unused);
QXSERVER_API void QX_ServerWriteDataEx(int channel, const void* data, int length, int kind, int unused,
                                      int unused2);
// Removes the oldest side-channel text; with an empty list only *length := 0.
QXSERVER_API void QX_ServerReadLastMessage(char* sender, char* text, WORD* length);
// Copies connection `index`'s message slot out (it stays in place).
QXSERVER_API void QX_ServerReadLastMessageEx(int index, char* sender, char* data, WORD* length);
// PT_MESSAGE with the text to every admitted viewer from that IPv4 address; 1 if any went.
QXSERVER_API BOOL QX_ServerStringToClient(const char* ipText, const char* text, int length);
// PT_MESSAGE with the text to every admitted viewer whose channel is `channel`; 1 if any went.
QXSERVER_API BOOL QX_ServerStringToClient_other(signed char channel, const char* text, int length);
// Closes every viewer of the channel, sending PT_CLOSING.
QXSERVER_API void QX_ServerResetChannel(int channel);
// Stores the server port (and a second value that is not used). 1.
QXSERVER_API BOOL QX_ServerSetNetPort(DWORD port, DWORD secondPort);
QXSERVER_API BOOL QX_ServerSetTTL(DWORD ttl);
// Frame slots per viewer (10..100) for the next start. 1 when taken.
QXSERVER_API BOOL QX_ServerSetBufNum(DWORD unused, DWORD count);
QXSERVER_API void QX_ServerSetIBPMode(DWORD mode);
QXSERVER_API BOOL QX_ServerSetWait(int a, int b);
QXSERVER_API BOOL QX_ServerChangeChanType(DWORD a, DWORD b);
QXSERVER_API BOOL QX_ServerChanUser(DWORD a, DWORD b);
QXSERVER_API void QX_ServerSetCapIFrame(DWORD value);
// 0x02051225.
QXSERVER_API DWORD QX_ServerGetSdkVersion();
QXSERVER_API BOOL QX_ServerCastGroup(DWORD unused, DWORD index, const char* groupAddress, DWORD port);
QXSERVER_API BOOL QX_ServerMaxUser(DWORD a, DWORD b);
QXSERVER_API void QX_ServerSetChannelCount(BYTE count);
// Enables (nonzero) or disables channel 0..31 in the disable mask.
QXSERVER_API BOOL QX_ServerSetChannelStatus(int channel, int enabled);
// PT_CHANNEL_STATUS with the 48-byte block to every admitted viewer of the channel.
QXSERVER_API void QX_ServerApplyChannelStatus(int channel, const void* block);
// Sends a text to a client application: over its stream connections when it has any, else to its
// side-channel port. Queued to the library's sender; 1 when queued.
QXSERVER_API BOOL QX_ServerSendMessage(const char* ipText, const char* text, int length);
