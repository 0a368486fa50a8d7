// What the library does with a live stream besides handing it to the caller's callbacks: it can
// decode and show it itself (in a window through the player library, or on the decoder card),
// paint the caller's drawing over the shown picture, save the stream to a file and capture the
// shown picture. Internal; not installed.
#pragma once

#include "library.h"

#include <TamCard.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace mvnet::detail {

constexpr DWORD kDefaultBufferFrames = 15;
constexpr DWORD kStreamPoolBytes = 1 << 20;
constexpr int kCaptureWaitMs = 2000;
// After a stop of saving, the file takes the frames up to the next key picture, and from it what
// arrives is kept this long for a save started right after (a split), so that the next file
// begins where the last one ended, on a key picture. The same bounds end a stopped file that
// meets no key picture.
constexpr size_t kSplitBacklogFrames = 250;
constexpr size_t kSplitBacklogBytes = 2u << 20;

enum class ViewKind { None, Window, Card };

struct LiveExtras {
  LiveExtras() = default;
  LiveExtras(const LiveExtras&) = delete;
  LiveExtras& operator=(const LiveExtras&) = delete;
  ~LiveExtras();

  std::atomic<LONG> handle{-1};

  // Feed side (the stream's thread) and the settings calls: under m.
  std::mutex m;
  bool closed = false;
  std::atomic<ViewKind> kind{ViewKind::None};  // None again once the card is released
  HWND window = nullptr;
  LONG port = -1;  // player port of a window view
  bool streamOpen = false;
  LONG decodeChannel = -1;  // card view
  LONG cardStream = -1;
  DISPLAY_PARA display{};
  DWORD bufferFrames = kDefaultBufferFrames;
  DWORD throwBFrames = 0;
  bool paused = false;
  bool waitKey = false;  // feeding goes on at the next key picture
  bool feedOneMore = false;  // just paused: the next picture is still shown
  std::vector<uint8_t> viewHeader;
  bool soundOn = false;
  bool soundShared = false;
  WORD volume = 0x7FFF;
  bool cardAudio = false;
  DWORD effect[4] = {6, 6, 6, 6};  // brightness, contrast, saturation, hue

  // Drawing (the player's display thread): under drawM, which a stop also takes, so that no
  // draw callback runs once the stop has returned.
  std::recursive_mutex drawM;
  bool drawStopped = false;
  MVNET_DRAWFUN drawFun = nullptr;
  DWORD drawUser = 0;
  // A capture waits for the next shown picture.
  std::condition_variable captured;
  std::mutex captureM;
  bool captureWanted = false;
  bool holdPictures = false;  // paused: every picture drawn is kept (the last one stays shown)
  bool captureReady = false;
  int captureWidth = 0, captureHeight = 0;
  std::vector<uint8_t> captureBgrx;

  // Saving: under saveM.
  std::mutex saveM;
  std::vector<uint8_t> header;  // the last stream header
  FILE* file = nullptr;  // the file frames go to
  std::string fileName;
  std::string givenName;  // as the save was asked for; files after a format change are named from it
  int continuations = 0;
  bool headerWritten = false;
  bool writeFailed = false;
  // A stopped (or replaced) save keeps writing up to the next key picture, so that the next file
  // opens on it; a save started meanwhile waits in nextFile.
  bool draining = false;
  size_t drainFrames = 0, drainBytes = 0;
  FILE* nextFile = nullptr;
  std::string nextName;
  LONG saveLoginId = -1;  // the stream's login, for the write-failure exception
  bool keepBacklog = false;
  std::deque<std::vector<uint8_t>> backlog;
  size_t backlogBytes = 0;
  // Numbering and time of what was saved, so that a stream that starts again with the same
  // header (a reconnect numbers and times the new link from the start) goes on where it was.
  struct SavedRun {
    uint32_t lastNumber[8] = {};  // per media kind
    uint8_t haveNumber = 0;       // bit per kind
    uint32_t numberShift[8] = {};
    uint8_t shiftKnown = 0xFF;  // bit per kind: its shift is set (cleared by a restart)
    uint32_t lastStamp = 0;     // of the last picture (of any frame before one)
    bool haveStamp = false, haveVideo = false;
    uint32_t videoStep = 0;  // between the last two pictures
    uint32_t stampShift = 0;
    bool stampShiftKnown = true;
  } run;
  std::vector<uint8_t> rebasedFrame;
};

// Extras of a stream the caller decodes (saving and capture only).
std::shared_ptr<LiveExtras> newLiveExtras();
// Extras of a stream the library shows in `window`; null (error set) when no player port is free.
std::shared_ptr<LiveExtras> newWindowExtras(HWND window);
void setLiveHandle(LiveExtras& e, LONG handle);
// Ends showing and saving (idempotent).
void closeExtras(LiveExtras& e);

// Saving (save.cpp), on the stream's thread: the header and frames as they arrive.
void saveDeliver(LiveExtras& e, LONG loginId, DWORD type, const std::vector<uint8_t>& data);
void closeSave(LiveExtras& e);

// Saving to a file and its stop, on the extras of any stream (live or played back).
BOOL startSaveOf(const std::shared_ptr<LiveExtras>& e, LONG handle, const char* fileName);
BOOL stopSaveOf(const std::shared_ptr<LiveExtras>& e, LONG handle);
// Writes the picture a window view shows as a BMP file (waits for one).
BOOL captureShown(const std::shared_ptr<LiveExtras>& e, LONG handle, const char* fileName);

// The extras of a running stream; null (error set) for an unknown handle.
std::shared_ptr<LiveExtras> extrasOf(LONG realHandle);

}  // namespace mvnet::detail
