/*
 * Records from the default wave-in device through a fixed set of blocks that circulate between the
 * device and the callback. Start opens the device and queues every block; OnWIM_DATA hands each
 * filled one to the callback and queues it again. m_bStarted steers both threads: once Stop clears
 * it, returning blocks are neither delivered nor queued again.
 */
#include <voice/sound_in.h>

CSoundIn::~CSoundIn() { Stop(); }

void CSoundIn::SetCallback(SOUND_IN_CALLBACK callback, void* user) {
  // Waits for a block being delivered, so the old user pointer is no longer in use on return. The
  // callback runs with this lock held and must not call SetCallback or Start itself.
  std::lock_guard lk(m_callbackLock);
  m_pCallback = callback;
  m_pUser = user;
}

bool CSoundIn::AddInputBufferToQueue(WAVEHDR* h) {
  if (waveInPrepareHeader(m_hWaveIn, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  if (waveInAddBuffer(m_hWaveIn, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  ++m_iQueued;
  return true;
}

int CSoundIn::Start(const WAVEFORMATEX* format, int blockCount, int blockSize) {
  {
    std::lock_guard lk(m_callbackLock);
    if (m_bStarted || m_pCallback == nullptr) return 0;
  }
  if (blockCount <= 0 || blockSize <= 0) return 0;
  m_iBlockCount = blockCount;
  m_iBlockSize = blockSize;
  if (format) m_format = *format;
  if (waveInOpen(&m_hWaveIn, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&CSoundIn::WaveInProc),
                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    m_hWaveIn = nullptr;
    return 0;
  }
  // The device keeps pointers to these headers and their data, so neither vector may be resized
  // until Stop has taken the blocks back.
  m_headers.assign(static_cast<size_t>(blockCount), WAVEHDR{});
  m_buffers.assign(static_cast<size_t>(blockCount), std::vector<char>(static_cast<size_t>(blockSize)));
  m_bStarted = true;  // before the first block can come back
  for (int i = 0; i < blockCount; ++i) {
    m_headers[i].lpData = m_buffers[i].data();
    m_headers[i].dwBufferLength = static_cast<DWORD>(blockSize);
    if (!AddInputBufferToQueue(&m_headers[i])) {
      // Stop can undo a half-finished start because m_bStarted is already set; otherwise it would
      // return at once and leave the device open.
      Stop();
      return 0;
    }
  }
  if (waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) {
    Stop();
    return 0;
  }
  return 1;
}

void CALLBACK CSoundIn::WaveInProc(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  if (msg == WIM_DATA) reinterpret_cast<CSoundIn*>(instance)->OnWIM_DATA(reinterpret_cast<WAVEHDR*>(p1));
}

void CSoundIn::OnWIM_DATA(WAVEHDR* h) {
  --m_iQueued;
  if (!m_bStarted) return;
  {
    std::lock_guard lk(m_callbackLock);
    if (m_pCallback) m_pCallback(h->lpData, h->dwBytesRecorded, m_pUser);
  }
  // Stop may have run during the callback, and a block queued now would go to a device being
  // reset.
  if (!m_bStarted) return;
  if (waveInAddBuffer(m_hWaveIn, h, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) ++m_iQueued;
}

void CSoundIn::FreeBuffers() {
  for (auto& h : m_headers) waveInUnprepareHeader(m_hWaveIn, &h, sizeof(WAVEHDR));
  m_headers.clear();
  m_buffers.clear();
}

void CSoundIn::Stop() {
  // The exchange lets one caller do the teardown; a second Stop, or the destructor after Stop,
  // does nothing.
  if (!m_bStarted.exchange(false)) return;
  waveInReset(m_hWaveIn);  // every block back, its notification delivered
  FreeBuffers();
  waveInClose(m_hWaveIn);
  m_hWaveIn = nullptr;
}
