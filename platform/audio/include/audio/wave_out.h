// Wave output over SDL2 audio: devices opened for PCM, buffers (wave headers) prepared, queued
// and handed back through WOM_DONE notifications, reset, close and volume, in the shape the
// system's sound code expects. With no sound device the layer falls back to SDL's dummy driver,
// which consumes audio at the real rate.
//
// Notifications (WOM_OPEN, WOM_DONE, WOM_CLOSE) are delivered on one notifier thread per device,
// never from inside SDL's audio callback, so a handler may take its own locks freely.
#pragma once

#include <cstdint>

#include <win/timer.h>
#include <win/types.h>

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
constexpr DWORD WHDR_ENDLOOP = 0x00000008;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;  // callback is an event HANDLE, set at every notification
constexpr DWORD WAVE_ALLOWSYNC = 0x0002;       // accepted; every device here is asynchronous

constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// param1 of WOM_DONE is the WAVEHDR* handed back.
using WAVEOUTPROC = void (*)(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

UINT waveOutGetNumDevs();
// device 0 or WAVE_MAPPER. PCM, 1 or 2 channels, 8 or 16 bits. callback is a WAVEOUTPROC with
// CALLBACK_FUNCTION, an event HANDLE with CALLBACK_EVENT, or 0 with CALLBACK_NULL.
MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
// WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
// Queues a prepared header; it comes back (WHDR_DONE, WOM_DONE) once played or reset.
MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size);
// Stops output and hands back every queued header. Returns once their WOM_DONE notifications
// have been delivered (at once when called from a notification).
MMRESULT waveOutReset(HWAVEOUT device);
// Pause: the device plays silence and keeps its queue; Restart resumes where it stopped.
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Low word left, high word right; 0xFFFF is full.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);

namespace audio {

// While held, open devices play silence and consume no queued buffer (tests use it to keep
// buffers queued).
void holdPlayback(bool hold);

struct DeviceStats {
  size_t queued = 0;         // headers on the device now
  uint64_t bytesPlayed = 0;  // bytes of headers consumed so far
  uint64_t buffersDone = 0;  // headers handed back (played or reset)
};
bool deviceStats(HWAVEOUT device, DeviceStats* stats);
// The SDL audio driver in use ("dummy" without a sound device); empty before the first open.
const char* driverName();

}  // namespace audio
