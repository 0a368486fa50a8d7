// QXClient: receives live channels from stream servers over TCP, UDP or multicast and plays each
// on a port of the player library QXPlaySDK, which it binds by ordinal when it is loaded. Handles
// are 32..63; -1 means none. Texts travel both ways on the side channel (this library listens on
// port 29997) and arrive in one message list; the application learns of them by its notification
// message (QX_ClientStartup) with wParam 10 and lParam = the sender's IPv4 address in network byte
// order, and reads them with QX_ClientReadLastMessage.
#pragma once

#include <cstdint>

#include <win/types.h>

#define QXCLIENT_API extern "C" __attribute__((visibility("default")))

// wParam of the notification message: a text was added to the message list.
constexpr WPARAM QX_CLIENT_NOTIFY_TEXT = 10;

enum : uint8_t { QX_LINK_UDP = 0, QX_LINK_TCP = 1, QX_LINK_MULTICAST = 2 };

// ClientState values of QX_ClientGetState.
enum : int { QX_CLIENT_NEW = -1, QX_CLIENT_CONNECTED = 1, QX_CLIENT_LOST = 5 };

struct ClientStartParams {
  uint8_t channel;            // also the multicast group index
  uint8_t linkMode;           // QX_LINK_*
  const char* serverAddress;  // dotted IPv4 or host name
  const char* userName;
  const char* password;
  int32_t loginFlag;          // nonzero: log in with userName and password
  HWND window;                // given to the player
  uint16_t serverPort;        // 0 or 0xFFFF: the default server port
  const char* identification; // may be null
};

// Called on a reader thread with the handle's channel and one received StreamFrame (valid only
// during the call); length 0 when the server had no data.
typedef void (*ClientDataCallback)(int channel, const char* frame, DWORD length);
// Called on the handle's feed thread after the player took a video frame: the picture as 32-bit
// pixels in the handle's buffer (valid only during the call) with the player's size values; the
// last two values are always 7 and 0.
typedef void (*CapturePictureCallback)(int handle, const BYTE* picture, DWORD size, DWORD width, DWORD height,
                                       DWORD timeStamp, DWORD seven, DWORD zero);

// Connects to the server, says hello, joins (UDP) or the multicast group, logs in and opens a
// player port. The handle 32..63, or -1 with everything undone.
QXCLIENT_API int QX_ClientStart(ClientStartParams* params, ClientDataCallback callback);
// Ends the handle: threads joined, PT_BYE (and PT_UDP_LEAVE) sent, player port released. 1; 0 for
// a bad handle.
QXCLIENT_API BOOL QX_ClientStop(int handle);
// The handle's ClientState; 0 for a bad handle.
QXCLIENT_API int QX_ClientGetState(int handle);
// Asks the server to stop sending and ends playback on the handle's port. 1/0.
QXCLIENT_API BOOL QX_ClientStopCapture(int handle);
// Asks the server to send and starts the player. 1/0.
QXCLIENT_API BOOL QX_ClientStartCapture(int handle);
// Appends every received StreamFrame to the file (created anew). 1/0.
QXCLIENT_API BOOL QX_ClientStartCaptureFile(int handle, const char* fileName);
// The server's channel count (low 16 bits), 0 on failure.
QXCLIENT_API DWORD QX_ClientGetServerChanNum(const char* serverAddress);
// Queues a text (at most 1024 bytes) for the server's side-channel port. 1 when queued.
QXCLIENT_API BOOL QX_ClientCommandtoServer(const char* serverAddress, const char* text, int length);
QXCLIENT_API BOOL QX_ClientCommandtoServer_Handle(int handle, const char* text, int length);
// Notification message and window; starts the player's display. 0.
QXCLIENT_API int QX_ClientStartup(UINT message, HWND window);
// Ends the player's display. 1.
QXCLIENT_API BOOL QX_ClientCleanup();
QXCLIENT_API BOOL QX_ClientShut(DWORD a, DWORD b);
// Removes the oldest text; with an empty list only *length := 0.
QXCLIENT_API void QX_ClientReadLastMessage(char* sender, char* text, WORD* length);
QXCLIENT_API BOOL QX_ClientAudioVolume(WORD volume);
QXCLIENT_API BOOL QX_ClientAudioStart(int handle);
QXCLIENT_API BOOL QX_ClientAudioStop();
// Display capability bits (0x80 always).
QXCLIENT_API DWORD QX_ClientIsSupport();
QXCLIENT_API BOOL QX_ClientSetBufferNum(DWORD a, DWORD b);
// Default server port and UDP port base; both 0 → 0.
QXCLIENT_API BOOL QX_ClientSetNetPort(DWORD serverPort, DWORD udpPortBase);
QXCLIENT_API BOOL QX_ClientSetTTL(DWORD ttl);
// Play delay := min(seconds, 4) s.
QXCLIENT_API BOOL QX_ClientSetPlayDelay(int handle, DWORD seconds);
QXCLIENT_API BOOL QX_ClientSetWait(DWORD a, DWORD b);
QXCLIENT_API BOOL QX_ClientSetShowMode(DWORD a, DWORD b);
QXCLIENT_API BOOL QX_ClientSetQuality(int handle, DWORD quality);
// Non-null: pictures of this handle go to the callback; null: no handle's do.
QXCLIENT_API BOOL QX_ClientSetCapPicCallBack(int handle, CapturePictureCallback callback);
// Writes a 24-bit BMP file from 32-bit pixels (top row first). 1, or 0 when the file cannot be
// created.
QXCLIENT_API BOOL QX_ClientSavePicFile(const BYTE* picture, DWORD unused, DWORD width, DWORD height, DWORD unused2,
                                       const char* fileName);
QXCLIENT_API BOOL QX_ClientThrowBFrame(DWORD a, DWORD b);
// Frames handed to the player; 0 for a bad handle.
QXCLIENT_API DWORD QX_ClientGetFrameNum(int handle);
QXCLIENT_API DWORD QX_ClientGetSdkVersion();
QXCLIENT_API BOOL QX_ClientCastGroup(DWORD index, const char* groupAddress, DWORD port);
QXCLIENT_API BOOL QX_ClientAudioMode(DWORD a);
QXCLIENT_API BOOL QX_ClientAudioStartShare(DWORD a);
QXCLIENT_API BOOL QX_ClientAudioStopShare(DWORD a);
QXCLIENT_API BOOL QX_ClientRigisterDrawFun(DWORD a, DWORD b, DWORD c);
QXCLIENT_API BOOL QX_ClientSetDecryptCallback(DWORD a);
QXCLIENT_API BOOL QX_ClientCleanBuffer(DWORD a, DWORD b);
QXCLIENT_API BOOL QX_ClientSetMR(DWORD a, DWORD b, DWORD c);
QXCLIENT_API BOOL QX_ClientSetDisplayType(DWORD a, DWORD b);
QXCLIENT_API BOOL QX_ClientSetVideoPara(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f);
QXCLIENT_API BOOL QX_ClientGetVideoPara(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f);
QXCLIENT_API BOOL QX_ClientStopCaptureFile(int handle);
// 1..60 is stored; the stored value is returned.
QXCLIENT_API int QX_ClientSetConnectTimeout(int seconds);
QXCLIENT_API DWORD QX_ClientGetServerStatus(const char* serverAddress, DWORD* status);
// Handles in use; *max := 32.
QXCLIENT_API int QX_ClientGetConnectStatus(int* max);
// Asks an identified handle's server for its 48-byte status block, waiting up to timeoutMs. 1/0.
QXCLIENT_API BOOL QX_ClientGetChannelStatus(int handle, void* block, int timeoutMs);
QXCLIENT_API BOOL QX_ClientSetChannelStatus(int handle, DWORD kind, DWORD value);
// The handle's player port; 255 for a bad handle.
QXCLIENT_API DWORD QX_ClientGetPlayChannel(int handle);
