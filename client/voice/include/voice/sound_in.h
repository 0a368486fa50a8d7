// CSoundIn: the talk-redirect dialog's microphone, wave-in blocks handed to a callback on the
// sound system's thread and queued again.
#pragma once

#include <audio/wave_in.h>

#include <atomic>
#include <mutex>
#include <vector>

using SOUND_IN_CALLBACK = void (*)(const char* data, DWORD bytes, void* user);

class CSoundIn {
 public:
  CSoundIn() = default;
  virtual ~CSoundIn();
  CSoundIn(const CSoundIn&) = delete;
  CSoundIn& operator=(const CSoundIn&) = delete;

  void SetCallback(SOUND_IN_CALLBACK callback, void* user);
  // Refused (0) while started or without a callback; format null keeps the one given before.
  virtual int Start(const WAVEFORMATEX* format, int blockCount, int blockSize);
  // Returns once no callback runs (unless called from one).
  virtual void Stop();
  bool IsStarted() const { return m_bStarted; }

 private:
  static void CALLBACK WaveInProc(HWAVEIN device, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2);
  void OnWIM_DATA(WAVEHDR* header);
  bool AddInputBufferToQueue(WAVEHDR* header);
  void FreeBuffers();

  std::vector<WAVEHDR> m_headers;
  std::vector<std::vector<char>> m_buffers;
  std::atomic<bool> m_bStarted{false};
  HWAVEIN m_hWaveIn = nullptr;
  std::atomic<int> m_iQueued{0};
  WAVEFORMATEX m_format{};
  int m_iBlockCount = 0;
  int m_iBlockSize = 0;
  std::mutex m_callbackLock;  // the callback and its user change only between blocks
  SOUND_IN_CALLBACK m_pCallback = nullptr;
  void* m_pUser = nullptr;
};
