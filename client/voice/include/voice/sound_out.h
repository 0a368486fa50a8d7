// CSoundOut: the talk-redirect dialog's speaker, a ring of wave-out blocks written one at a time.
// Write and Close take one lock, so the decoding thread never writes into a closing device.
#pragma once

#include <audio/wave_out.h>

#include <atomic>
#include <mutex>
#include <vector>

constexpr int SOUND_OUT_EVENT = 1;     // an auto-reset event as the callback
constexpr int SOUND_OUT_FUNCTION = 2;  // a function counting finished blocks

class CSoundOut {
 public:
  CSoundOut() = default;
  virtual ~CSoundOut();
  CSoundOut(const CSoundOut&) = delete;
  CSoundOut& operator=(const CSoundOut&) = delete;

  // Refused while open; the device starts paused (Restart plays).
  int Open(const WAVEFORMATEX* format, int blockCount, int blockSize, int callbackKind, DWORD_PTR user);
  int Restart();
  // One block of blockSize bytes; 0 when not open or every block is still queued.
  int Write(const void* data, DWORD_PTR user);
  int Close();
  bool IsOpen() const;
  int FinishedBlocks() const;

 private:
  static void CALLBACK WaveOutProc(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2);
  void FreeBuffers();

  int m_iBlockCount = 0;
  int m_iBlockSize = 0;
  std::vector<WAVEHDR> m_headers;
  std::vector<std::vector<char>> m_buffers;
  bool m_bOpen = false;
  HWAVEOUT m_hWaveOut = nullptr;
  HANDLE m_hEvent = nullptr;
  unsigned m_iWriteCount = 0;
  mutable std::mutex m_lock;
  std::vector<char> m_spare;
  DWORD_PTR m_user = static_cast<DWORD_PTR>(-1);
  WORD m_wVolume = 0xFFFF;
  std::atomic<DWORD_PTR> m_lastDoneUser{0};  // set on the sound system's thread
  std::atomic<int> m_iDone{0};
};
