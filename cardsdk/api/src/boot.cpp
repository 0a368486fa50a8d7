// DSP boot, channels and teardown.
#include "card_state.h"

#include <qxcard/card_layout.h>
#include <win/clock.h>
#include <win/messages.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace qx {
namespace {

// Takes DSPs from detection to open channels and back down again. InitDSPs quiets the DSPs, boots
// them one by one, fills in the board data and starts the service threads last; openChannel then
// gives a booted DSP its ring. Booting is a dialogue: the program announces its parameter block,
// then the host creates shared areas and reports them by numbered commands. Boot, open, close and
// shutdown of a channel run under its group lock, and the ring is allocated and freed under the
// channel lock. Teardown clears the open flag and waits for the service threads before memory
// goes.
constexpr uint32_t kPoolSize = 153600;
constexpr uint32_t kPictureSlot = 202752;
constexpr uint32_t kMessageMode = 2;  // the driver signals the channel's event on every message

// The area is filled in only on success, so destroyArea skips one that was never created.
bool createArea(ChannelState& c, const char* name, uint32_t size, SharedArea& area) {
  void* host = nullptr;
  uint32_t address = 0;
  if (TMManCreateSharedMemory(c.dspHandle, name, size, &host, &address) != statusSuccess || !host) return false;
  area.host = host;
  area.dspAddress = address;
  return true;
}

// A nonzero DSP address marks an area that exists. Clearing the record makes a second call do
// nothing.
void destroyArea(SharedArea& area) {
  if (area.dspAddress) TMManDestroySharedMemory(area.dspAddress);
  area = SharedArea{};
}

// Ends the program: it has been asked to exit (command 1) or is simply stopped; its stop event
// tells that it no longer touches the shared areas.
void stopProgram(ChannelState& c) {
  // The wait is bounded and its result ignored: a program that does not signal its exit is stopped
  // anyway.
  if (c.programStopEvent) WaitForSingleObject(c.programStopEvent, card().programStopWaitMs);
  if (c.dspHandle) TMManStopDsp(c.dspHandle);
  if (c.crtServer) TMCRTServerStopDsp(c.crtServer, nullptr);
  c.crtServer = nullptr;
  if (c.programStopEvent) CloseHandle(c.programStopEvent);
  c.programStopEvent = nullptr;
}

// Reverse of the order in which bootDsp creates the areas.
void destroyAreas(ChannelState& c) {
  destroyArea(c.audioBits);
  destroyArea(c.preview);
  destroyArea(c.videoBits);
  destroyArea(c.motionDetect);
  destroyArea(c.msgSync);
}

// Each message channel goes before the event that the driver signals for it. The handles are
// zeroed so that a later release does not touch them again.
void destroyChannels(ChannelState& c) {
  if (c.dataChannel) TMManDestroyMessage(c.dataChannel);
  if (c.dataEvent) CloseHandle(c.dataEvent);
  if (c.hostCommChannel) TMManDestroyMessage(c.hostCommChannel);
  if (c.hostCommEvent) CloseHandle(c.hostCommEvent);
  c.dataChannel = c.hostCommChannel = 0;
  c.dataEvent = c.hostCommEvent = nullptr;
}

// Everything a DSP holds, in the order that keeps the program off memory being released.
void releaseDsp(ChannelState& c) {
  stopProgram(c);
  destroyAreas(c);
  destroyChannels(c);
  if (c.dspHandle) TMManCloseDsp(c.dspHandle);
  c.dspHandle = 0;
  // These pointers lead into DSP memory and the preview window, not into heap memory, so they are
  // dropped rather than freed.
  c.paramBlock = nullptr;
  c.paramBlockSize = 0;
  c.logoBuffer = nullptr;
  c.logoBufferSize = 0;
  c.pictureBuffer = nullptr;
  c.pictureBufferSize = 0;
}

// Writes the configured picture and audio settings to their byte offsets in the parameter block,
// so the block must be mapped first. viBlackScreen goes to two places, 68 and 76.
void writeBootSettings(ChannelState& c) {
  const CardSettings& s = card().settings;
  const std::pair<uint32_t, int> values[] = {
      {52, s.viBrightness}, {56, s.viContrast},  {60, s.viSaturation},   {64, s.viHue},
      {68, s.viBlackScreen}, {76, s.viBlackScreen}, {84, s.AudioInMux},  {88, s.viOffsetX},
      {92, s.viOffsetY},    {96, s.viZoomIn},    {100, s.viSharpLevel},  {104, s.viFilter},
      {108, s.viFilterNight}, {112, s.viCaptureMode}, {116, s.viEnableAGC}, {120, s.viBoundWidth},
      {124, s.viBoundColor}, {128, s.AudioInGain},
  };
  for (auto [offset, value] : values) setBlockWord(c, offset, static_cast<uint32_t>(value));
}

}  // namespace

// Clears host-side state only; nothing is sent to the DSP and nothing is released. Since booted is
// cleared too, shutdownDsp must run before this: afterwards it refuses the channel.
void resetChannelFlags(int dsp) {
  ChannelState& c = card().channels[dsp];
  c.booted = c.open = c.previewOn = c.videoCapture = c.audioPreview = c.audioCapture = c.motionOn = 0;
  c.imageStream = 0;
  card().counters[dsp].kind = 0;
  for (auto& cell : c.motion) cell = MotionCell{};
}

// The callers hold the channel lock, so no other holder of that lock can be using the ring while
// it is freed.
void freeRing(ChannelState& c) {
  if (c.ring.allocated) std::free(c.ring.allocation);
  c.ring = ChannelState::Ring{};
}

bool bootDsp(int i) {
  CardGlobals& g = card();
  GroupLock lock(i);
  ChannelState& c = g.channels[i];
  bool ok = false;
  // Any failing step releases what the steps before it acquired.
  struct Guard {
    // The guard is declared after the group lock and so is destroyed before it: the release still
    // runs under the lock.
    ChannelState& c;
    bool& ok;
    ~Guard() {
      if (!ok) releaseDsp(c);
    }
  } guard{c, ok};

  if (TMManOpenDsp(static_cast<uint32_t>(i), &c.dspHandle) != statusSuccess) {
    // Keeps releaseDsp from stopping and closing a handle that was not opened.
    c.dspHandle = 0;
    return false;
  }
  TMManDspInfo info{};
  TMManDspInternalInfo internal{};
  if (TMManGetDspInfo(c.dspHandle, &info) != statusSuccess ||
      TMManGetDspInternalInfo(c.dspHandle, &internal) != statusSuccess)
    return false;
  // Boards with 0x3854 in the upper half of the type must report a pool of 307200, others 153600;
  // any other size ends the boot.
  const uint32_t factor = (info.boardType >> 16) == 0x3854 ? 2 : 1;
  if (internal.pool.size != kPoolSize * factor) return false;
  uint32_t run = 0;
  // A failed status query does not end the boot. Status 2 is stopped and then reset, status 0 only
  // reset, and other values are left as they are.
  if (TMManGetDspStatus(c.dspHandle, &run) == statusSuccess) {
    if (run == 2) TMManStopDsp(c.dspHandle);
    if (run == 2 || run == 0) TMManResetDsp(c.dspHandle);
  }
  // An auto-reset event, initially unsignalled: each successful wait consumes one signal.
  c.hostCommEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!c.hostCommEvent ||
      TMManCreateMessage(c.dspHandle, "HostCommMsg", c.hostCommEvent, kMessageMode, &c.hostCommChannel) != statusSuccess) {
    c.hostCommChannel = 0;
    return false;
  }
  c.dataEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!c.dataEvent ||
      TMManCreateMessage(c.dspHandle, "DataMessage", c.dataEvent, kMessageMode, &c.dataChannel) != statusSuccess) {
    c.dataChannel = 0;
    return false;
  }
  c.programStopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!c.programStopEvent) return false;
  TMCRTStartRecord start;
  start.flags = TMCRT_SIGNAL_EXIT;
  start.standardInput = 0;
  start.standardOutput = 1;
  start.standardError = 2;
  // The event that stopProgram later waits for.
  start.exitEvent = c.programStopEvent;
  start.slot = static_cast<uint32_t>(i);
  const char* args[] = {g.programPath.c_str()};
  if (TMCRTServerStartDsp(static_cast<uint32_t>(i), 1, args, &start, &c.crtServer) != 1) {
    c.crtServer = nullptr;
    return false;
  }
  if (TMManLoadDsp(c.dspHandle, 0xFFFFFFFF, g.programPath.c_str()) != statusSuccess ||
      TMManStartDsp(c.dspHandle) != statusSuccess)
    return false;

  // The program announces its parameter block.
  if (WaitForSingleObject(c.hostCommEvent, g.commandWaitMs) != WAIT_OBJECT_0) return false;
  uint32_t m[6] = {};
  // The first message must be 1005, with the block's DSP address in word 1 and its size in word 2.
  if (TMManReceiveMessage(c.hostCommChannel, m) != statusSuccess || m[0] != 1005) return false;
  if (m[2] < qxcard::kParamBlockSize) return false;  // too small for the fields the host writes
  c.paramBlock = TMManDspSpanToHost(info.sdram, m[1], m[2]);
  if (!c.paramBlock) return false;
  c.paramBlockSize = m[2];
  writeBootSettings(c);

  // Each area is created before the command that concerns it. If either step fails, the guard
  // releases this area and the earlier ones.
  if (!createArea(c, "MsgSyncID", qxcard::kMsgSyncSize, c.msgSync) ||
      !bootCommand(c, 11, {static_cast<uint32_t>(i)}))
    return false;
  if (!createArea(c, "MotionDetectMem", qxcard::kMotionSize, c.motionDetect) ||
      !bootCommand(c, 10, {static_cast<uint32_t>(i)}))
    return false;
  // The DSP draws its preview into display surfaces: without a display there is no boot.
  if (makeDisplayObjects() != QX_OK) return false;
  if (!g.previewHost) return false;
  // The preview window is used in four slots: DSP 5 takes slot 1 at offset 202752, so the window
  // must hold at least 405504 bytes.
  const uint32_t slot = static_cast<uint32_t>(i % 4) * kPictureSlot;
  if (slot + kPictureSlot > g.previewSize) return false;
  c.pictureBuffer = g.previewHost + slot;
  c.pictureBufferSize = kPictureSlot;
  if (!bootCommand(c, 12, {g.previewPhysical + slot, 704, g.previewPhysical + slot, 704})) return false;
  uint32_t logo[6] = {};
  if (!bootCommand(c, 13, {static_cast<uint32_t>(i)}, &logo)) return false;
  // The reply gives the logo buffer's address and size. A failed mapping does not end the boot; it
  // leaves a null buffer of size 0.
  c.logoBuffer = TMManDspSpanToHost(info.sdram, logo[1], logo[2]);
  c.logoBufferSize = c.logoBuffer ? logo[2] : 0;
  if (!createArea(c, "VideoBitsMem", qxcard::kVideoBitsSize, c.videoBits)) return false;
  // Cleared before command 7, so that the program does not start on old contents.
  std::memset(c.videoBits.host, 0, qxcard::kVideoBitsSize);
  if (!bootCommand(c, 7, {qxcard::kVideoBitsSize})) return false;
  if (!createArea(c, "PreviewMem", qxcard::kPreviewSize, c.preview) ||
      !bootCommand(c, 8, {qxcard::kPreviewSize}))
    return false;
  if (!createArea(c, "AudioBitsMem", qxcard::kAudioBitsSize, c.audioBits) ||
      !bootCommand(c, 9, {qxcard::kAudioBitsSize}))
    return false;

  // No step can fail from here on, so the host's view of the channel is set up now.
  c.index = i;
  previewHooks().fn[i] = nullptr;  // a booted DSP starts without a draw hook
  previewHooks().user[i] = nullptr;
  std::memset(c.msgSync.host, 0, 6);
  ++g.bootedCount;
  c.videoStandard = 2;
  c.pictureSize = 0;
  c.motionPrecision = 2;
  c.streamType = 1;
  c.motionRegions = 0;
  // Drops the pointers without freeing them; this relies on shutdownDsp having freed the ring of
  // an earlier boot.
  c.ring = ChannelState::Ring{};
  c.booted = 1;
  ok = true;
  return true;
}

// Sends no exit command itself: DeInitDSPs sends command 1 first, and ResetDSP has reset the
// hardware by then. ResetDSP and its failure path call this with the group lock already held, so
// GroupLock must allow re-entry on one thread.
CardStatus shutdownDsp(int i) {
  CardGlobals& g = card();
  if (i < 0 || i >= kMaxChannels) return QX_ERR_ARGUMENT;
  GroupLock lock(i);
  ChannelState& c = g.channels[i];
  if (static_cast<uint32_t>(i) >= g.dspCount || !c.booted) return QX_ERR_ARGUMENT;
  // The service threads let go of the channel first, then the program stops, then its areas
  // and channels go.
  std::atomic_ref<uint8_t>(c.open).store(0, std::memory_order_release);
  // A service pass that still saw the channel open may be using its areas; they can go only after
  // it has ended.
  waitServicePasses();
  releaseDsp(c);
  c.booted = 0;
  {
    win::CsLock ring(g.channelLocks[i]);
    freeRing(c);
  }
  --g.bootedCount;
  return QX_OK;
}

// Returns a handle, or 0xFFFFFFFF on failure; a channel that is already open counts as a failure.
uint32_t openChannel(int i) {
  CardGlobals& g = card();
  if (i < 0 || static_cast<uint32_t>(i) >= g.dspCount) return 0xFFFFFFFF;
  GroupLock lock(i);
  ChannelState& c = g.channels[i];
  if (!c.booted || c.open) return 0xFFFFFFFF;
  if (hostCommand(i, 2, {}, nullptr, nullptr, false) != QX_OK) return 0xFFFFFFFF;
  std::atomic_ref<uint8_t>(c.open).store(1, std::memory_order_release);
  c.previewOn = c.videoCapture = c.audioCapture = c.audioPreview = 0;
  hostCommand(i, 27);
  win::CsLock ring(g.channelLocks[i]);
  // A ring that is still allocated is kept, along with its read and write positions.
  if (!c.ring.allocated) {
    auto* p = static_cast<uint8_t*>(std::malloc(kRingSize));
    if (!p) {
      c.open = 0;
      return 0xFFFFFFFF;
    }
    c.ring.allocated = true;
    // Read and write start at the same place, which is the empty ring; end lies one past the last
    // byte.
    c.ring.allocation = c.ring.read = c.ring.write = c.ring.start = p;
    c.ring.end = p + kRingSize;
  }
  return handleOf(i);
}

// Sends command 30 only while the flag is set, so calling it on a quiet channel costs nothing. It
// does not wait for an answer.
void audioPreviewOff(int i) {
  ChannelState& c = card().channels[i];
  if (!c.audioPreview) return;
  hostCommandNoReply(i, 30);
  c.audioPreview = 0;
}

}  // namespace qx

using namespace qx;

extern "C" {

uint32_t InitDSPs(void) {
  CardGlobals& g = card();
  win::CsLock lock(g.initLock);
  if (g.initialised) return g.bootedCount;
  takeDesktopSize();
  g.stopThreads = false;
  g.bootedCount = 0;
  void* host = nullptr;
  // Failure here does not end the call, but previewHost stays null and bootDsp then refuses each
  // DSP, so the count returned is 0.
  if (TMManGetPreviewWindow(&g.previewWindow, &host, &g.previewPhysical, &g.previewSize) != statusSuccess) {
    g.previewWindow = 0;
    host = nullptr;
    g.previewSize = 0;
  }
  g.previewHost = static_cast<uint8_t*>(host);
  // Capped because the index runs through the fixed per-channel tables.
  g.dspCount = std::min<uint32_t>(TMManGetDspCount(), kMaxChannels);
  for (uint32_t i = 0; i < g.dspCount; ++i) {
    ChannelCounters& k = g.counters[i];
    k.threshold = 1;
    k.motionDivisor = 2;
    k.videoSeen = k.audioSeen = k.motionSeen = 0;
    k.videoDelivered = 0;
    k.audioDelivered = 0;
    k.dropped = 0;
    k.writer.resetCounters();
    uint32_t h = 0;
    // Quiets every DSP that can be opened before the first one is booted, in case a program is
    // still running on it.
    if (TMManOpenDsp(i, &h) == statusSuccess) {
      TMManStopDsp(h);
      TMManResetDsp(h);
      TMManCloseDsp(h);
    }
    resetChannelFlags(static_cast<int>(i));
  }
  // The result is not needed: a DSP that fails keeps booted at 0, and the others still boot.
  for (uint32_t i = 0; i < g.dspCount; ++i) bootDsp(static_cast<int>(i));

  // Matches neither a DSP index nor the -1 of an unbooted channel, so the first booted DSP counts
  // as the start of a board.
  int32_t previousFirst = -2;
  for (uint32_t i = 0; i < g.dspCount; ++i) {
    ChannelState& c = g.channels[i];
    if (!c.booted) {
      // A negative first index makes ChannelClose skip its loop over the board.
      c.boardFirst = -1;
      c.boardCount = 1;
      continue;
    }
    uint32_t first = 0, count = 1, third = 0;
    if (g.driverVersion[0] >= 2)
      TMManGetBoardDspsEx(c.dspHandle, &first, &count, &third);
    else
      TMManGetBoardDsps(c.dspHandle, &first, &count);
    c.boardFirst = static_cast<int32_t>(first);
    c.boardCount = count;
    // A new board shows as a change of the first index. With two boards of four, the DSPs report
    // 0,0,0,0,4,4,4,4 and this branch runs at 0 and 4. If DSP 0 did not boot, DSP 1 takes its
    // place, because unbooted channels leave previousFirst alone.
    if (c.boardFirst != previousFirst) {
      writeHostTime(c);
      hostCommand(static_cast<int>(i), 35, {0, 0}, nullptr, nullptr, false);
      uint32_t v3 = 0;
      if (g.driverVersion[0] >= 2)
        TMManGetBoardLocationEx(c.dspHandle, &c.boardLocation[0], &c.boardLocation[1], &v3);
      else
        TMManGetBoardLocation(c.dspHandle, &c.boardLocation[0], &c.boardLocation[1]);
    } else if (first < g.dspCount && g.channels[first].booted) {
      ChannelState& head = g.channels[first];
      // The length comes from the DSP's block, so it is bounded before it sizes the copy below.
      const uint32_t length = std::min(blockWord(head, qxcard::kBlockBoardIdLength), qxcard::kBoardIdMax);
      setBlockWord(c, qxcard::kBlockBoardIdLength, length);
      std::memcpy(block(c) + qxcard::kBlockBoardId, block(head) + qxcard::kBlockBoardId, length);
    }
    previousFirst = c.boardFirst;
  }
  // Started last, so that the threads find the channel and board tables complete.
  startServiceThreads(g.dspCount);
  g.initialised = true;
  return g.bootedCount;
}

uint32_t DeInitDSPs(void) {
  CardGlobals& g = card();
  // From a stream or image callback teardown would wait for the very thread it runs on: it is
  // refused (nothing is shut down); the application tears down from its own thread.
  if (onServiceThread()) return 0;
  win::CsLock lock(g.initLock);
  g.stopThreads = true;
  if (!g.initialised) return g.bootedCount;
  const uint32_t atEntry = g.bootedCount;
  // The threads stop before the first shutdown, so no callback can start while channels disappear.
  stopServiceThreads();
  for (uint32_t i = 0; i < g.dspCount; ++i) {
    if (!g.channels[i].booted) continue;
    // Asks the program to exit without waiting for a reply; shutdownDsp then waits on its stop
    // event for a limited time.
    hostCommandNoReply(static_cast<int>(i), 1);
    shutdownDsp(static_cast<int>(i));
  }
  // The DSPs draw into the display surfaces, so these go only after the booted ones have been shut
  // down.
  releaseDisplay();
  if (g.previewWindow || g.previewHost) TMManFreePreviewWindow(g.previewWindow, g.previewHost);
  g.previewWindow = 0;
  g.previewHost = nullptr;
  g.previewPhysical = g.previewSize = 0;
  g.initialised = false;
  // Number shut down: 4 booted at entry and 0 left gives 4.
  return atEntry - g.bootedCount;
}

CardStatus ResetDSP(int32_t i) {
  CardGlobals& g = card();
  if (i < 0 || static_cast<uint32_t>(i) >= g.dspCount) return QX_ERR_ARGUMENT;
  ChannelState& c = g.channels[i];
  uint32_t first = 0, count = 0;
  {
    GroupLock own(i);
    if (!c.booted) return QX_ERR_ARGUMENT;
    // Only this DSP's group is locked for the query, since the extent of the board is not known
    // yet.
    if (TMManGetBoardDsps(c.dspHandle, &first, &count) != statusSuccess) return QX_ERR_COMMAND;
  }
  // Keeps the board inside the detected DSPs: with 6 DSPs, first 4 and count 4 become first 4 and
  // count 2.
  first = std::min<uint32_t>(first, g.dspCount);
  count = std::min<uint32_t>(count, g.dspCount - first);
  // The board's group locks in ascending order, so that two resets can not hold them crosswise.
  std::vector<std::unique_ptr<GroupLock>> locks;
  // One lock per group of four: first 0 and count 8 lock groups 0 and 1, first 4 and count 4 lock
  // group 1 alone.
  for (uint32_t grp = first / 4; grp <= (first + (count ? count - 1 : 0)) / 4; ++grp)
    locks.push_back(std::make_unique<GroupLock>(static_cast<int>(grp * 4)));
  if (i / 4 < static_cast<int32_t>(first / 4) || i / 4 > static_cast<int32_t>((first + count - 1) / 4))
    locks.push_back(std::make_unique<GroupLock>(i));
  // Tested again because the lock was given up between the query and here, and another thread may
  // have shut the DSP down.
  if (!c.booted) return QX_ERR_ARGUMENT;
  // Must come before the reset, while the programs can still take the command.
  for (uint32_t d = first; d < first + count; ++d) audioPreviewOff(static_cast<int>(d));
  if (TMManResetDsp(c.dspHandle) != statusSuccess) return QX_ERR_COMMAND;
  for (uint32_t d = first; d < first + count; ++d) {
    if (g.channels[d].booted) shutdownDsp(static_cast<int>(d));
    // Follows shutdownDsp, which needs the booted flag that this clears.
    resetChannelFlags(static_cast<int>(d));
  }
  for (uint32_t d = first; d < first + count; ++d) {
    if (!bootDsp(static_cast<int>(d)) || openChannel(static_cast<int>(d)) == 0xFFFFFFFF) {
      // One failure fails the whole board: DSPs already rebooted are shut down again, and those
      // after d have been down since the loop above.
      for (uint32_t e = first; e <= d; ++e)
        if (g.channels[e].booted) shutdownDsp(static_cast<int>(e));
      return QX_ERR_COMMAND;
    }
    // bootDsp does not set the board fields, so they are filled in here as InitDSPs would do.
    g.channels[d].boardFirst = static_cast<int32_t>(first);
    g.channels[d].boardCount = count;
  }
  return QX_OK;
}

// Counts the DSPs found by InitDSPs, including those that failed to boot; DeInitDSPs does not
// reset it.
uint32_t GetTotalDSPs(void) { return card().dspCount; }
uint32_t GetTotalChannels(void) { return card().dspCount; }

uint32_t ChannelOpen(int32_t dspIndex) { return openChannel(dspIndex); }

CardStatus ChannelClose(uint32_t handle) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = static_cast<int>(c - card().channels);
  GroupLock lock(i);
  // Tested under the lock, since the DSP may have been shut down after the handle was looked up.
  if (!c->booted) return QX_ERR_HANDLE;
  if (!c->open) return QX_OK;
  // Audio preview is switched off on every open channel of the board, not just on the one being
  // closed.
  if (c->boardFirst >= 0)
    for (uint32_t d = static_cast<uint32_t>(c->boardFirst); d < c->boardFirst + c->boardCount && d < kMaxChannels; ++d)
      if (card().channels[d].open) audioPreviewOff(static_cast<int>(d));
  CardStatus st = hostCommand(i, 3);
  // If command 3 fails, the channel stays open with its ring intact, and the caller can try again.
  if (st != QX_OK) return st;
  {
    win::CsLock ring(card().channelLocks[i]);
    freeRing(*c);
  }
  std::atomic_ref<uint8_t>(c->open).store(0, std::memory_order_release);
  c->videoCapture = c->audioCapture = 0;
  return QX_OK;
}

}  // extern "C"
