// Process-wide state of the player library and the helpers every export uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <thread>

#include <audiocodec/adpcm_codec.h>
#include <videodec/video_decoder.h>

#include "port_record.h"
#include "sound_out.h"

namespace qxplay {

// Library-wide display state.
struct DisplayState {
  ddraw::Device* device = nullptr;
  ddraw::Surface* primary = nullptr;
  ddraw::Clipper* clipper = nullptr;
  // Each port blits onto the screen through a primary surface and a clipper of its own, the
  // clipper attached once and named after the port's window only when the window changes: ports
  // taking turns on one primary and one clipper would attach and rename it for every picture.
  struct PortTarget {
    ddraw::Surface* primary = nullptr;
    ddraw::Clipper* clipper = nullptr;
    HWND window = nullptr;
  };
  PortTarget portTargets[kPortCount];
  uint32_t screenBits = 0;
  ddraw::SurfaceDesc lastDesc;  // of the last surface made
  ddraw::OverlayFx overlayFx;   // destination colour key: the primary's value of RGB(0, 6, 0)
  std::atomic<bool> surfaceLost{false};
  std::atomic<uint32_t> waitVerticalBlank{0};  // 0 off, INFINITE on
  HANDLE vblankEvent = nullptr;
  // The vertical-blank thread sleeps on this while the wait is off; setWaitVerticalBlank wakes it.
  std::mutex vblankLock;
  std::condition_variable_any vblankSwitched;
  RECT lastKeyRect{};  // play-window rectangle last painted with the colour key
};

enum class EndMsgPoster { PostMessageA, PostThreadMessageA };

struct Library {
  PortRecord ports[kPortCount];
  PortSide side[kPortCount];

  std::atomic<uint8_t> initialised{0};
  std::atomic<uint32_t> playingPorts{0};
  std::atomic<uint32_t> openFiles{0};
  std::atomic<uint32_t> maxHighQuality{9};
  std::atomic<int32_t> fileFrameIndex{1};
  std::atomic<uint32_t> fileHeadSize{0};
  std::atomic<uint32_t> firstFrameOffset{0};
  std::mutex codecLock;  // guards audioCodec against StopSound destroying it mid-decode
  audiocodec::AdpcmCodec* audioCodec = nullptr;
  bool audioCodecReady = false;
  std::atomic<uint8_t> soundOpen{0};
  std::atomic<EndMsgPoster> endMsgPoster{EndMsgPoster::PostMessageA};
  DisplayState display;
  std::mutex pacingLock;  // the pacing timer and the count of play loops holding it
  int pacingUsers = 0;
  UINT pacingTimer = 0;
  HANDLE pacingEvent = nullptr;
  std::jthread vblankThread;
  SoundOut soundOut;
  VideoDecoderEntries decoder{};

  // Start and end run one at a time.
  std::recursive_mutex startLock;
  std::recursive_mutex displayLock;  // recursive: a draw function may call back into the library
  // Shared by the decoder calls of the ports (each port's decoder is only used under its own
  // portLock, and decoders share no state), whole for library end: decodes of several ports run
  // side by side instead of queueing behind one another.
  std::shared_mutex decoderLock;
  std::mutex indexLock;
};

Library& lib();

// Callers may call any export from a library callback, so on the thread that called it out.
// Joins t unless the caller is t itself: then nothing is waited for and the thread, back from
// the callback, ends on its own; a later join from another thread reaps it. False when not joined.
inline bool joinUnlessSelf(std::jthread& t) {
  if (!t.joinable()) return true;
  if (t.get_id() == std::this_thread::get_id()) return false;
  t.request_stop();
  t.join();
  return true;
}

// Makes room in t for a new thread when t still holds the caller (a callback's own thread that
// started another in its place): it moves to `retired`, whose earlier thread is joined first.
inline void retireIfSelf(std::jthread& t, std::jthread& retired) {
  if (!t.joinable() || t.get_id() != std::this_thread::get_id()) return;
  joinUnlessSelf(retired);
  retired = std::move(t);
}

inline bool validPort(LONG port) { return port >= 0 && port < kPortCount; }
inline PortRecord& portOf(LONG port) { return lib().ports[port]; }
inline PortSide& sideOf(LONG port) { return lib().side[port]; }
inline void setError(LONG port, uint32_t code) { lib().side[port].lastError = code; }
void setErrorAll(uint32_t code);
// Wakes every play thread waiting on the pacing tick.
void setPacingEvent();
// A file port's play loop holds the 5 ms pacing tick while it runs: the tick's timer runs only
// while some loop holds it (a live grid has none and is not woken by it).
void holdPacing();
void releasePacing();
// Switches the wait for the vertical blank before each blit on (INFINITE) or off (0).
void setWaitVerticalBlank(uint32_t wait);

// Library start and end (also run at load and unload).
bool startLibrary();
void endLibrary();

// (Re)allocates the port's picture for width x height (at least the largest picture format).
bool ensurePicture(PortRecord& p);
// Frees the port's picture buffer; no picture is left in it or in the decoder's planes.
void releasePicture(PortRecord& p);
bool ensurePcm(PortRecord& p);

// Decodes one audio payload (328 bytes: 8-bit PCM; else ADPCM) into pcm, never writing past
// capacity. Returns the bytes written (640 for a card block), 0 when nothing fits.
size_t decodeAudioPayload(const uint8_t* payload, int length, uint8_t* pcm, size_t capacity);

}  // namespace qxplay
