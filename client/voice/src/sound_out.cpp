/*
 * Plays fixed-size blocks through the default wave-out device. Open allocates the ring and leaves
 * the device paused, Write copies data into the next block and queues it, Restart lets the queue
 * play, and Close takes everything back. These calls share m_lock, while the finished-block
 * notification touches only atomics.
 */
#include <voice/sound_out.h>

#include <win/sync.h>

#include <cstring>

CSoundOut::~CSoundOut() { Close(); }

void CALLBACK CSoundOut::WaveOutProc(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  if (msg != WOM_DONE) return;
  auto* self = reinterpret_cast<CSoundOut*>(instance);
  auto* h = reinterpret_cast<WAVEHDR*>(p1);
  // Not under m_lock: Close waits for this notification while holding it.
  self->m_lastDoneUser = h->dwUser;
  ++self->m_iDone;
}

int CSoundOut::Open(const WAVEFORMATEX* format, int blockCount, int blockSize, int callbackKind, DWORD_PTR user) {
  std::lock_guard lk(m_lock);
  if (m_bOpen || format == nullptr || blockCount <= 0 || blockSize <= 0) return 0;
  DWORD_PTR callback = 0;
  DWORD flags = 0;
  if (callbackKind == SOUND_OUT_EVENT) {
    // Auto-reset and initially unsignalled. FreeBuffers closes it, also when the device fails to
    // open.
    m_hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    callback = reinterpret_cast<DWORD_PTR>(m_hEvent);
    flags = CALLBACK_EVENT;
  } else if (callbackKind == SOUND_OUT_FUNCTION) {
    callback = reinterpret_cast<DWORD_PTR>(&CSoundOut::WaveOutProc);
    flags = CALLBACK_FUNCTION;
  } else {
    return 0;
  }
  // Set ahead of waveOutOpen and taken back on failure; the lock is held throughout, so no other
  // method sees the interim value.
  m_bOpen = true;
  m_user = user;
  m_iBlockCount = blockCount;
  m_iBlockSize = blockSize;
  m_iWriteCount = 0;
  m_headers.assign(static_cast<size_t>(blockCount), WAVEHDR{});
  m_buffers.assign(static_cast<size_t>(blockCount), std::vector<char>(static_cast<size_t>(blockSize)));
  m_spare.assign(static_cast<size_t>(blockSize), 0);
  for (int i = 0; i < blockCount; ++i) {
    m_headers[i].lpData = m_buffers[i].data();
    m_headers[i].dwBufferLength = static_cast<DWORD>(blockSize);
  }
  const DWORD_PTR instance = callbackKind == SOUND_OUT_FUNCTION ? reinterpret_cast<DWORD_PTR>(this) : 0;
  if (waveOutOpen(&m_hWaveOut, WAVE_MAPPER, format, callback, instance, flags | WAVE_ALLOWSYNC) != MMSYSERR_NOERROR) {
    m_hWaveOut = nullptr;
    m_bOpen = false;
    FreeBuffers();
    return 0;
  }
  waveOutPause(m_hWaveOut);
  return 1;
}

int CSoundOut::Restart() {
  std::lock_guard lk(m_lock);
  return m_bOpen && waveOutRestart(m_hWaveOut) == MMSYSERR_NOERROR ? 1 : 0;
}

int CSoundOut::Write(const void* data, DWORD_PTR user) {
  std::lock_guard lk(m_lock);
  if (!m_bOpen || data == nullptr) return 0;
  // With 4 blocks, a write count of 5 picks block 1. The count grows only after a successful
  // write, so a failed one tries the same block again.
  WAVEHDR& h = m_headers[m_iWriteCount % static_cast<unsigned>(m_iBlockCount)];
  // Blocks are used in turn, so this one was queued longest ago; if it is still queued, so are the
  // others.
  if (h.dwFlags & WHDR_INQUEUE) return 0;  // the ring of blocks is full
  // The header is still prepared from its last round and has to be released before its fields
  // change.
  waveOutUnprepareHeader(m_hWaveOut, &h, sizeof(WAVEHDR));
  h.dwBufferLength = static_cast<DWORD>(m_iBlockSize);
  h.dwUser = user;
  h.dwFlags = 0;
  h.dwLoops = 0;
  // Copies a whole block whatever the caller has, so data must hold at least m_iBlockSize bytes.
  std::memcpy(h.lpData, data, static_cast<size_t>(m_iBlockSize));
  if (waveOutPrepareHeader(m_hWaveOut, &h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return 0;
  if (waveOutWrite(m_hWaveOut, &h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return 0;
  ++m_iWriteCount;
  return 1;
}

void CSoundOut::FreeBuffers() {
  m_headers.clear();
  m_buffers.clear();
  m_spare.clear();
  if (m_hEvent) {
    CloseHandle(m_hEvent);
    m_hEvent = nullptr;
  }
}

int CSoundOut::Close() {
  std::lock_guard lk(m_lock);
  if (!m_bOpen) return 1;
  m_bOpen = false;
  // Reset hands queued blocks back as done, so with the function callback FinishedBlocks also
  // counts blocks that were cut off. Only then can the headers be unprepared, the device closed
  // and the memory and event freed.
  waveOutReset(m_hWaveOut);
  for (auto& h : m_headers) waveOutUnprepareHeader(m_hWaveOut, &h, sizeof(WAVEHDR));
  waveOutClose(m_hWaveOut);
  m_hWaveOut = nullptr;
  FreeBuffers();
  return 1;
}

bool CSoundOut::IsOpen() const {
  std::lock_guard lk(m_lock);
  return m_bOpen;
}

// Only WaveOutProc raises this count, so blocks played with SOUND_OUT_EVENT do not add to it.
int CSoundOut::FinishedBlocks() const { return m_iDone; }
