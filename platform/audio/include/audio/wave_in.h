// Wave input over SDL2 capture: the wave mapper opened for PCM, buffers prepared and queued,
// filled in order and handed back through WIM_DATA (function callback or event), start, stop,
// reset and close, in the shape the system's sound code expects. Under SDL's disk driver the
// captured audio is read from SDL_DISKAUDIOFILEIN; with no capture device, the dummy driver
// gives silence at the real rate. Devices open at once share one capture: each gets all of it,
// and they must share its format too (another format is MMSYSERR_ALLOCATED while one is open).
//
// Notifications are delivered on one notifier thread per device, never from SDL's audio thread,
// so a handler may queue the buffer again (waveInAddBuffer) and take its own locks.
#pragma once

#include <audio/wave_out.h>

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;
using LPHWAVEIN = HWAVEIN*;

constexpr UINT WIM_OPEN = 0x3BE;
constexpr UINT WIM_CLOSE = 0x3BF;
constexpr UINT WIM_DATA = 0x3C0;

// param1 of WIM_DATA is the filled WAVEHDR* (dwBytesRecorded set, WHDR_DONE).
using WAVEINPROC = void (*)(HWAVEIN device, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

UINT waveInGetNumDevs();
// device 0 or WAVE_MAPPER; formats as for waveOutOpen. CALLBACK_NULL, CALLBACK_FUNCTION
// (a WAVEINPROC) or CALLBACK_EVENT (an event HANDLE).
MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT waveInClose(HWAVEIN device);
MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
// Queues an empty prepared buffer for recording.
MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
// Stops recording; the buffer being filled comes back with what it holds, the rest stay queued.
MMRESULT waveInStop(HWAVEIN device);
// Stops recording and hands back every queued buffer. Returns once their notifications have been
// delivered (at once when called from a notification).
MMRESULT waveInReset(HWAVEIN device);

namespace audio {

struct CaptureStats {
  size_t queued = 0;           // buffers waiting to be filled
  uint64_t bytesRecorded = 0;  // bytes delivered into buffers so far
  uint64_t buffersDone = 0;    // buffers handed back
};
bool captureStats(HWAVEIN device, CaptureStats* stats);

}  // namespace audio
