// The network device library: login to networked recorders and encoders, their configuration
// records, the alarm listener and the library's callbacks. Every function is a plain C export;
// failures set a per-thread error number (MVNET_GetLastError).
#pragma once

#include <win/types.h>

#include <mvnet/commands.h>
#include <mvnet/records.h>
#include <mvnet/device_records.h>

#define MVNET_API extern "C" __attribute__((visibility("default")))

// Error numbers of MVNET_GetLastError.
constexpr DWORD MVNET_NOERROR = 0;
constexpr DWORD MVNET_PASSWORD_ERROR = 1;  // wrong user name or password
constexpr DWORD MVNET_NOT_INITIALISED = 2;
constexpr DWORD MVNET_PARAMETER_ERROR = 3;
constexpr DWORD MVNET_CONNECT_FAILED = 4;
constexpr DWORD MVNET_SEND_FAILED = 5;
constexpr DWORD MVNET_RECEIVE_FAILED = 6;
constexpr DWORD MVNET_VERSION_MISMATCH = 7;
constexpr DWORD MVNET_BAD_DATA = 8;
constexpr DWORD MVNET_INVALID_HANDLE = 9;  // unknown login ID or handle
constexpr DWORD MVNET_CHANNEL_ERROR = 10;
constexpr DWORD MVNET_UNSUPPORTED = 11;
constexpr DWORD MVNET_SIZE_ERROR = 12;  // buffer size does not match the record
constexpr DWORD MVNET_LISTEN_FAILED = 13;
constexpr DWORD MVNET_NO_RESOURCES = 14;
constexpr DWORD MVNET_DEVICE_REFUSED = 15;
constexpr DWORD MVNET_TOO_MANY_LINKS = 16;

// Exception types of the exception callback.
constexpr DWORD MVNET_EXCEPTION_EXCHANGE = 0x8000;  // the link to a logged-in device broke

using MVNET_MSGCALLBACK = void (*)(LONG command, MVNET_ALARMER* alarmer, char* alarmInfo,
                                   DWORD length, void* user);
using MVNET_EXCEPTIONCALLBACK = void (*)(DWORD type, LONG loginId, LONG handle, void* user);

// Starts the library; TRUE also when already started. Counted: each MVNET_Init is matched by one
// MVNET_Cleanup, so a component using the library inside a program that uses it too leaves the
// program's logins alone.
MVNET_API BOOL MVNET_Init();
// The last MVNET_Cleanup of the count logs every device out, stops listeners and releases
// everything MVNET_Init made; an earlier one only lowers the count.
MVNET_API BOOL MVNET_Cleanup();
// The library's version: four bytes, major in the most significant.
MVNET_API DWORD MVNET_GetSDKBuildVersion();
// The error number of the calling thread's last failed call (0 after success).
MVNET_API DWORD MVNET_GetLastError();
// The text of *errorNumber, or of the calling thread's last error when null. Static storage.
MVNET_API char* MVNET_GetErrorMsg(LONG* errorNumber);
// level 0 off .. 3 debug; lines go to stderr when folder is null or empty, else to a file there.
MVNET_API BOOL MVNET_SetLogToFile(DWORD level, const char* folder, BOOL autoDelete);
// Display mode of the library's own decoding; kept for callers, no effect on the protocol.
MVNET_API BOOL MVNET_SetShowMode(DWORD mode, COLORREF colorKey);
// Alarm messages of armed devices. Called on a library thread.
MVNET_API BOOL MVNET_SetDVRMessageCallBack_V30(MVNET_MSGCALLBACK callback, void* user);
// Link exceptions, called on a library thread; message and window are accepted and not used.
MVNET_API BOOL MVNET_SetExceptionCallBack_V30(UINT message, HWND window,
                                              MVNET_EXCEPTIONCALLBACK callback, void* user);
// Listens for devices that push alarms; address null or empty = every local address. Returns a
// handle >= 0 or -1.
MVNET_API LONG MVNET_StartListen_V30(const char* address, WORD port, MVNET_MSGCALLBACK callback,
                                     void* user);
MVNET_API BOOL MVNET_StopListen_V30(LONG listenHandle);
// Logs in (challenge-response: the password never leaves this process). Returns a login ID >= 0
// and fills *info, or -1 (error 1 for a wrong user name or password).
MVNET_API LONG MVNET_Login_V30(const char* address, WORD port, const char* userName,
                               const char* password, MVNET_DEVICEINFO_V30* info);
MVNET_API BOOL MVNET_Logout_V30(LONG loginId);
// Reads a whole configuration record; size must be the record's size. *returned gets the size.
MVNET_API BOOL MVNET_GetDVRConfig(LONG loginId, DWORD command, LONG channel, void* buffer,
                                  DWORD size, DWORD* returned);
// Writes a whole configuration record.
MVNET_API BOOL MVNET_SetDVRConfig(LONG loginId, DWORD command, LONG channel, void* buffer,
                                  DWORD size);
// The picture scaling of the device's two video outputs (20 bytes).
MVNET_API BOOL MVNET_GetScaleCFG_V30(LONG loginId, MVNET_SCALECFG* config);
MVNET_API BOOL MVNET_SetScaleCFG_V30(LONG loginId, MVNET_SCALECFG* config);
// The RTSP record (command 0, 60 bytes); size must be the record's size.
MVNET_API BOOL MVNET_GetRtspConfig(LONG loginId, DWORD command, MVNET_RTSPCFG* config, DWORD size);
MVNET_API BOOL MVNET_SetRtspConfig(LONG loginId, DWORD command, MVNET_RTSPCFG* config, DWORD size);
// Asks an address-resolution server for a device's address by its name or serial number
// (either may be empty, not both; each is cut to its field). On success *address (32 bytes)
// gets the dotted address and *port the device's port.
MVNET_API BOOL MVNET_GetDVRIPByResolveSvr_EX(const char* serverIP, WORD serverPort,
                                             const BYTE* deviceName, WORD nameLength,
                                             const BYTE* serialNumber, WORD serialLength,
                                             char* address, DWORD* port);

// --- Live view ---

// Data types of the real-play data callbacks.
constexpr DWORD MVNET_SYSHEAD = 1;     // the 40-byte stream header (mvnet/stream_header.h)
constexpr DWORD MVNET_STREAMDATA = 2;  // one StreamFrame of the card family

// What MVNET_RealPlay_V30 plays: the channel number, the link mode (bit 31 set: the sub stream;
// low byte: the transport), the window the library decodes and shows the stream in (null: the
// caller decodes) and the multicast address text (may be null; not used over our transport).
struct MVNET_CLIENTINFO {
  LONG channel;
  LONG linkMode;
  HWND window;
  char* multicastIP;
};

using MVNET_REALDATACALLBACK = void (*)(LONG realHandle, DWORD dataType, BYTE* buffer,
                                        DWORD size, void* user);
using MVNET_STDDATACALLBACK = void (*)(LONG realHandle, DWORD dataType, BYTE* buffer, DWORD size,
                                       DWORD user);

// Starts a live stream of one channel. The callback (may be null) gets the stream header once
// (MVNET_SYSHEAD) and then every frame (MVNET_STREAMDATA), on the handle's own library thread.
// With blocked set the call returns after the device has started sending; otherwise the stream
// link is made on the handle's thread. Returns a handle >= 0, or -1 (error 10 for a channel the
// device does not have, 4 when the device cannot be reached, 14 when no player is free for the
// window).
MVNET_API LONG MVNET_RealPlay_V30(LONG loginId, MVNET_CLIENTINFO* info,
                                  MVNET_REALDATACALLBACK callback, void* user, BOOL blocked);
// Stops a live stream. Once it has returned no callback for the handle runs again; called from
// the handle's own callback it stops the stream as soon as the callback returns.
MVNET_API BOOL MVNET_StopRealPlay(LONG realHandle);
// Sets (or, with null, removes) a second callback that gets the same header and frames.
MVNET_API BOOL MVNET_SetStandardDataCallBack(LONG realHandle, MVNET_STDDATACALLBACK callback,
                                             DWORD user);
// Asks the device for a key picture next on the channel's main stream.
MVNET_API BOOL MVNET_MakeKeyFrame(LONG loginId, LONG channel);

// --- Alarms, exceptions, device commands, PTZ and the transparent serial channel ---

constexpr DWORD MVNET_DEVICE_NOT_SUPPORTED = 23;  // the device has no such function (decoders)

// Exception types of the exception callback, beside MVNET_EXCEPTION_EXCHANGE. The handle
// argument is the handle of the link concerned (talk, arming, preview, serial, playback, format,
// passive decode), or the login ID for link-wide exceptions.
constexpr DWORD MVNET_EXCEPTION_AUDIOEXCHANGE = 0x8001;
constexpr DWORD MVNET_EXCEPTION_ALARM = 0x8002;    // an arming channel broke
constexpr DWORD MVNET_EXCEPTION_PREVIEW = 0x8003;  // a live stream link broke
constexpr DWORD MVNET_EXCEPTION_SERIAL = 0x8004;   // a transparent serial channel broke
constexpr DWORD MVNET_EXCEPTION_RECONNECT = 0x8005;
constexpr DWORD MVNET_EXCEPTION_ALARMRECONNECT = 0x8006;
constexpr DWORD MVNET_EXCEPTION_SERIALRECONNECT = 0x8007;
constexpr DWORD MVNET_EXCEPTION_SERIALRECONSUCCESS = 0x8008;
constexpr DWORD MVNET_EXCEPTION_PLAYBACK = 0x8010;
constexpr DWORD MVNET_EXCEPTION_DISKFMT = 0x8011;
constexpr DWORD MVNET_EXCEPTION_PASSIVEDECODE = 0x8012;
// A write of a live stream's record file failed (disk full or gone); the handle is the real-play
// handle. Raised once per file: nothing more is written to it.
constexpr DWORD MVNET_EXCEPTION_SAVEFAILED = 0x8013;

// Alarm commands of the message callback; the records are in mvnet/records.h. Each record comes
// with its own length; records the device sends short or long are passed on as they came, and
// the caller checks the length against the command's record. Only 0x1102 is reshaped: its
// picture follows the record on the wire and the callback gets MVNET_VCA_RULE_ALARM with the
// picture pointer set (a 0x1102 whose picture length does not match its bytes is dropped). The
// alarmer's deviceIP is always the address the alarm really came from.
constexpr LONG MVNET_COMM_ALARM = 0x1100;          // MVNET_ALARMINFO
constexpr LONG MVNET_COMM_ALARM_RULE = 0x1102;     // MVNET_VCA_RULE_ALARM
constexpr LONG MVNET_COMM_ALARM_PDC = 0x1103;      // MVNET_PDC_ALARM
constexpr LONG MVNET_COMM_TRADEINFO = 0x1500;      // MVNET_TRADEINFO
constexpr LONG MVNET_COMM_ALARM_V30 = 0x4000;      // MVNET_ALARMINFO_V30
constexpr LONG MVNET_COMM_IPCCFG = 0x4001;         // MVNET_IPPARA_ALARM
constexpr LONG MVNET_COMM_IPCCFG_V31 = 0x4002;     // MVNET_IPPARA_ALARM_V31

// Arms a logged-in device: its alarms come to the MVNET_SetDVRMessageCallBack_V30 callback, with
// the alarmer's loginId set. Returns an arming handle >= 0, or -1. A broken arming link raises
// MVNET_EXCEPTION_ALARM with the handle.
MVNET_API LONG MVNET_SetupAlarmChan_V30(LONG loginId);
// Disarms: the arming link is closed; no alarm of it is delivered after the call returns.
MVNET_API BOOL MVNET_CloseAlarmChan_V30(LONG alarmHandle);
MVNET_API BOOL MVNET_CloseAlarmChan(LONG alarmHandle);  // the same

// Device commands. Reboot and shut down end every link of the device (its logins then fail and
// raise MVNET_EXCEPTION_EXCHANGE); restore sets the device's records back to their defaults.
MVNET_API BOOL MVNET_RebootDVR(LONG loginId);
MVNET_API BOOL MVNET_ShutDownDVR(LONG loginId);
MVNET_API BOOL MVNET_RestoreConfig(LONG loginId);
// Manual recording on the device: one channel number, or 0xffff for every channel.
MVNET_API BOOL MVNET_StartDVRRecord(LONG loginId, LONG channel, LONG recordType);
MVNET_API BOOL MVNET_StopDVRRecord(LONG loginId, LONG channel);
// Fills the whole work state (error 23 from a device that keeps none, such as a decoder).
MVNET_API BOOL MVNET_GetDVRWorkState_V30(LONG loginId, DEVICE_WORK_STATE* state);
// Has the device take one JPEG picture of a channel (IP channels from 33) and saves it to
// fileName (a Windows path through the drive table). The picture goes to a temporary file in the
// target folder first, so a failed capture leaves nothing and keeps a file already there.
MVNET_API BOOL MVNET_CaptureJPEGPicture(LONG loginId, LONG channel, MVNET_JPEGPARA* parameters,
                                        char* fileName);
// Reads one ability record (256: MVNET_VCA_DEV_ABILITY, 44 bytes; 529: 88 bytes). outLength must
// be the record's size; the input (at most 4096 bytes) may be null.
MVNET_API BOOL MVNET_GetDeviceAbility(LONG loginId, DWORD abilityType, char* inBuffer,
                                      DWORD inLength, char* outBuffer, DWORD outLength);
// Alarm outputs: the state of all 96, and one set by hand (port 0..95, or 0xff for all; value 0
// or 1).
MVNET_API BOOL MVNET_GetAlarmOut_V30(LONG loginId, MVNET_ALARMOUTSTATUS_V30* state);
MVNET_API BOOL MVNET_SetAlarmOut(LONG loginId, LONG outputPort, LONG value);
// Sound of the library's own decoding: 1 exclusive, 2 shared. Applies to sound opened later.
MVNET_API BOOL MVNET_SetAudioMode(DWORD mode);

// PTZ. The handle forms act on the camera of a live stream's channel, the _Other forms on a
// login's channel number. Continuous commands (2..7, 11..16, 21..29) start with stop 0 and end
// with stop 1; speed is 1..7 (the plain forms use the device's default speed). The _EX forms
// behave as the plain ones.
MVNET_API BOOL MVNET_PTZControl(LONG realHandle, DWORD command, DWORD stop);
MVNET_API BOOL MVNET_PTZControl_EX(LONG realHandle, DWORD command, DWORD stop);
MVNET_API BOOL MVNET_PTZControlWithSpeed(LONG realHandle, DWORD command, DWORD stop, DWORD speed);
MVNET_API BOOL MVNET_PTZControl_Other(LONG loginId, LONG channel, DWORD command, DWORD stop);
MVNET_API BOOL MVNET_PTZControlWithSpeed_Other(LONG loginId, LONG channel, DWORD command,
                                               DWORD stop, DWORD speed);
// Presets 1..255: 8 set, 9 clear, 39 go to.
MVNET_API BOOL MVNET_PTZPreset(LONG realHandle, DWORD command, DWORD presetIndex);
MVNET_API BOOL MVNET_PTZPreset_EX(LONG realHandle, DWORD command, DWORD presetIndex);
MVNET_API BOOL MVNET_PTZPreset_Other(LONG loginId, LONG channel, DWORD command,
                                     DWORD presetIndex);
// Cruise routes: 30 point's preset, 31 dwell, 32 speed (input), 33 clear point, 37 run the route,
// 38 stop it. Points are 1..32; presets 1..255; dwell and speed 0..255.
MVNET_API BOOL MVNET_PTZCruise(LONG realHandle, DWORD command, BYTE route, BYTE point, WORD input);
MVNET_API BOOL MVNET_PTZCruise_EX(LONG realHandle, DWORD command, BYTE route, BYTE point,
                                  WORD input);
MVNET_API BOOL MVNET_PTZCruise_Other(LONG loginId, LONG channel, DWORD command, BYTE route,
                                     BYTE point, WORD input);
// Tracks: 34 start recording, 35 stop recording, 36 run.
MVNET_API BOOL MVNET_PTZTrack(LONG realHandle, DWORD command);
MVNET_API BOOL MVNET_PTZTrack_EX(LONG realHandle, DWORD command);
MVNET_API BOOL MVNET_PTZTrack_Other(LONG loginId, LONG channel, DWORD command);
// Reads one cruise route (0..255) of a channel.
MVNET_API BOOL MVNET_GetPTZCruise(LONG loginId, LONG channel, LONG route, MVNET_CRUISE_RET* cruise);
// Sends raw bytes (1..256) to the channel's PTZ decoder.
MVNET_API BOOL MVNET_TransPTZ_EX(LONG realHandle, char* buffer, DWORD size);
// Zooms to a rectangle of the picture.
MVNET_API BOOL MVNET_PTZSelZoomIn(LONG realHandle, SEL_ZOOM_FRAME* frame);
MVNET_API BOOL MVNET_PTZSelZoomIn_EX(LONG loginId, LONG channel, SEL_ZOOM_FRAME* frame);

// Transparent serial channel. serialType 1 is the RS-232 port, 2 the RS-485 ports (one per
// channel). The callback gets what the port sends, on the channel's own library thread; user is
// passed back. A broken channel raises MVNET_EXCEPTION_SERIAL with the handle.
using MVNET_SERIALDATACALLBACK = void (*)(LONG serialHandle, char* data, DWORD size, DWORD user);
constexpr DWORD MVNET_MAX_SERIAL_SEND = 4096;  // bytes of one send
MVNET_API LONG MVNET_SerialStart(LONG loginId, LONG serialType, MVNET_SERIALDATACALLBACK callback,
                                 DWORD user);
// Sends on an open channel: serialIndex is the RS-485 channel number (ignored for RS-232).
// size may be 0; at most MVNET_MAX_SERIAL_SEND.
MVNET_API BOOL MVNET_SerialSend(LONG serialHandle, LONG serialIndex, char* data, DWORD size);
// Closes the channel; no callback of it runs after the call returns.
MVNET_API BOOL MVNET_SerialStop(LONG serialHandle);
// Sends to a serial port without a channel.
MVNET_API BOOL MVNET_SendToSerialPort(LONG loginId, DWORD serialType, DWORD serialIndex,
                                      char* data, DWORD size);
MVNET_API BOOL MVNET_SendTo232Port(LONG loginId, char* data, DWORD size);
// The PTZ protocols the device's decoders know. The count may exceed the 200 entries the list
// holds; a caller reads at most that many.
MVNET_API BOOL MVNET_GetPTZProtocol(LONG loginId, PTZ_PROTOCOL_LIST* list);
// Cash-machine (ATM) transaction settings; devices without them answer
// MVNET_DEVICE_NOT_SUPPORTED. A failed read leaves the buffer as it was.
MVNET_API BOOL MVNET_GetATMPortCFG(LONG loginId, uint16_t* port);
MVNET_API BOOL MVNET_ClientGetframeformat(LONG loginId, ATM_FRAME_FORMAT* format);
MVNET_API BOOL MVNET_ClientSetframeformat(LONG loginId, ATM_FRAME_FORMAT* format);
MVNET_API BOOL MVNET_GetAtmFrameFormat_V30(LONG loginId, LONG atmChannel, ATM_FRAME_FORMAT_V30* format);
MVNET_API BOOL MVNET_SetAtmFrameFormat_V30(LONG loginId, LONG atmChannel, ATM_FRAME_FORMAT_V30* format);
MVNET_API BOOL MVNET_GetAtmProtocol(LONG loginId, ATM_PROTOCOL_LIST* list);
// --- Library decode, decoder card, saving and capture ---
// With MVNET_CLIENTINFO::window set, MVNET_RealPlay_V30 decodes the stream itself and shows it in
// that window (the callback, when given, still gets the stream). The calls below take the
// real-play handle; those about showing fail with MVNET_UNSUPPORTED for a stream the caller
// decodes.

constexpr DWORD MVNET_FILE_ERROR = 30;  // a file could not be created or written

// callback(real-play handle, device context over the shown picture, user), on the library's
// display thread after each picture is drawn and before it is shown; null removes it. No call
// runs once MVNET_StopRealPlay of the handle has returned. The callback must not stop its own
// stream.
using MVNET_DRAWFUN = void (*)(LONG realHandle, HDC dc, DWORD user);
MVNET_API BOOL MVNET_RigisterDrawFun(LONG realHandle, MVNET_DRAWFUN callback, DWORD user);
// Display buffer in pictures (1..50) and B pictures to skip (0..2).
MVNET_API BOOL MVNET_SetPlayerBufNumber(LONG realHandle, DWORD frames);
MVNET_API BOOL MVNET_ThrowBFrame(LONG realHandle, DWORD count);
// The player port that shows the stream, or -1.
MVNET_API int MVNET_GetRealPlayerIndex(LONG realHandle);
MVNET_API BOOL MVNET_RealPlayPause(LONG realHandle);
// Resumes a paused stream (in `window` when not null).
MVNET_API BOOL MVNET_RealPlayRestart(LONG realHandle, HWND window);
// Picture values 1..10 (kept per stream; 6 at start).
MVNET_API BOOL MVNET_ClientSetVideoEffect(LONG realHandle, DWORD brightness, DWORD contrast,
                                          DWORD saturation, DWORD hue);
MVNET_API BOOL MVNET_ClientGetVideoEffect(LONG realHandle, DWORD* brightness, DWORD* contrast,
                                          DWORD* saturation, DWORD* hue);
// Sound: exclusive (one stream at a time; MVNET_CloseSound ends it) or shared (several at once);
// both kinds are offered whatever MVNET_SetAudioMode says.
MVNET_API BOOL MVNET_OpenSound(LONG realHandle);
MVNET_API BOOL MVNET_CloseSound();
MVNET_API BOOL MVNET_OpenSoundShare(LONG realHandle);
MVNET_API BOOL MVNET_CloseSoundShare(LONG realHandle);
// volume 0..0xFFFF.
MVNET_API BOOL MVNET_Volume(LONG realHandle, WORD volume);
// Writes the shown picture as a 24-bit BMP file (waits up to two seconds for a picture).
MVNET_API BOOL MVNET_CapturePicture(LONG realHandle, char* fileName);

// Saving: the stream header, then every StreamFrame received until the stop and on up to the next
// key picture, to the named file (Windows drive paths are mapped by platform/win). A stop followed
// by a new save on the same handle (a split) loses no frame: the new file opens on that key
// picture. A reconnect during a save goes on in the same file, numbered and timed on from the last
// frame saved; when the new link's header differs, the save goes on in "<name>_1.<ext>" (_2...).
MVNET_API BOOL MVNET_SaveRealData(LONG realHandle, char* fileName);
// format 0, 1 or 2 (the same content in each).
MVNET_API BOOL MVNET_SaveRealData_V30(LONG realHandle, DWORD format, char* fileName);
// FALSE (MVNET_FILE_ERROR) when a write of this file failed so far; the file is closed at the next
// key picture (a later failure raises MVNET_EXCEPTION_SAVEFAILED) or when the stream stops.
MVNET_API BOOL MVNET_StopSaveRealData(LONG realHandle);

// Decoder card (libTamCard): library decode onto the card's display channels.
struct MVNET_CARDINFO {
  LONG channel;
  LONG linkMode;
  char* multicastIP;
  LONG showOnScreen;
  LONG toVideoOutput;
  LONG left, top, width, height;  // the window's place
};
struct MVNET_DISPLAY_PARA {
  LONG showOnScreen;
  LONG toVideoOutput;
  LONG left, top, width, height;
};
static_assert(sizeof(MVNET_DISPLAY_PARA) == 24);
MVNET_API BOOL MVNET_InitDDraw_Card(HWND window, DWORD colorKey);
MVNET_API BOOL MVNET_ReleaseDDraw_Card();
// *channels := the card's decode channels.
MVNET_API BOOL MVNET_InitDevice_Card(LONG* channels);
// Stops every card stream.
MVNET_API BOOL MVNET_ReleaseDevice_Card();
// Starts a live stream shown on decode channel `decodeChannel` of the card.
MVNET_API LONG MVNET_RealPlay_Card(LONG loginId, MVNET_CARDINFO* info, LONG decodeChannel);
MVNET_API BOOL MVNET_ResetPara_Card(LONG realHandle, MVNET_DISPLAY_PARA* para);
MVNET_API BOOL MVNET_ClearSurface_Card();
MVNET_API BOOL MVNET_RefreshSurface_Card();
MVNET_API BOOL MVNET_RestoreSurface_Card();
MVNET_API BOOL MVNET_OpenSound_Card(LONG realHandle);
MVNET_API BOOL MVNET_AudioPreview_Card(LONG realHandle, BOOL on);
MVNET_API BOOL MVNET_SetVolume_Card(LONG realHandle, WORD volume);
MVNET_API BOOL MVNET_CloseSound_Card(LONG realHandle);
// The card library gives no picture back: always FALSE (MVNET_UNSUPPORTED).
MVNET_API BOOL MVNET_CapturePicture_Card(LONG realHandle, char* fileName);

// --- Channel configuration ---

// A write refused because the logged-in user lacks the right "设置参数" (set parameters).
constexpr DWORD MVNET_NO_RIGHT = 24;

// A live stream that the library decodes and shows in info->window, without a data callback
// (MVNET_RealPlay_V30 with no callback, not blocked). Draw on it with MVNET_RigisterDrawFun.
MVNET_API LONG MVNET_RealPlay(LONG loginId, MVNET_CLIENTINFO* info);

// Voice talk, broadcast and the talk frame coder.
#include <mvnet/voice.h>

// Analysers: overlay options and library restarts.
#include <mvnet/vca_api.h>

// Domes: tracking mode; behaviour analysis: tuning keys.
#include <mvnet/dome_api.h>

// Record files on the device: search, download, lock, playback.
#include <mvnet/remote_files.h>

// Hardware decoders.
#include <mvnet/matrix_calls.h>

// Front panel, configuration files, firmware upgrade.
#include <mvnet/tool_calls.h>

// Ends a device-log or a people-flow search.
MVNET_API BOOL MVNET_FindLogClose_V30(LONG findHandle);

// People counting: counter reset, calibration check, people-flow search.
#include <mvnet/pdc_api.h>
// Disks, disk groups and disk format jobs.
#include <mvnet/disk_records.h>

// The IP-camera protocols of a recorder.
#include <mvnet/ip_protocols.h>
// Playback and download by time; the event search.
#include <mvnet/play_by_time.h>
#include <mvnet/event_search.h>
// The device's log and its search (ended by MVNET_FindLogClose_V30).
#include <mvnet/device_log.h>
