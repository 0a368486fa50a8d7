// Exported queries that need only the start-up state.
#include "card_state.h"

#include <qxcard/card_layout.h>

#include <algorithm>
#include <cstring>

extern "C" {

// Fills six words if a pointer is given. A driver version of 2, 5, 7 gives word 2 = 2 * 256 + 5 =
// 517 and word 3 = 7. The return value joins words 4 and 5, so change them together.
uint32_t GetSDKVersion(uint32_t* version) {
  if (version) {
    const auto& v = qx::card().driverVersion;
    const uint32_t words[6] = {0x0705, 0x2510, v[0] * 256 + v[1], v[2], 0x0206, 0x4108};
    for (int i = 0; i < 6; ++i) version[i] = words[i];
  }
  return 0x02064108;
}

// The answer is the same for every known handle; three bytes are written.
CardStatus GetCapability(uint32_t handle, uint8_t* capability) {
  if (!qx::recordOf(handle)) return QX_ERR_HANDLE;
  if (!capability) return QX_ERR_ARGUMENT;
  win::CsLock lock(qx::card().initLock);
  capability[0] = 1;
  capability[1] = 0;
  capability[2] = 0;
  return QX_OK;
}

// Reports zero for both errors on any known handle; either pointer may be null.
CardStatus GetLastErrorNum(uint32_t handle, uint32_t* error1, uint32_t* error2) {
  if (!qx::recordOf(handle)) return QX_ERR_HANDLE;
  if (error1) *error1 = 0;
  if (error2) *error2 = 0;
  return QX_OK;
}

// A fixed level for known handles. The error code comes back through the same return value, so
// callers must tell it from a level.
uint32_t GetSoundLevel(uint32_t handle) { return qx::recordOf(handle) ? 60 : QX_ERR_HANDLE; }

}  // extern "C"

// ---- signal queries and board information ----
namespace {

using namespace qx;

// The card family's model codes (ID bytes 38-39) and their board types.
struct ModelCode {
  // Two letters and the terminating zero; only the letters are compared.
  char code[3];
  int32_t type;
  bool extended;  // also known to GetBoardInfoEx
};
constexpr ModelCode kModels[] = {{"MA", 0, true}, {"MB", 1, true}, {"MC", 1, true}, {"MD", 2, true},
                                 {"ME", 3, true}, {"MX", 7, false}, {"MY", 8, false}, {"MZ", 9, false}};

// Returns -1 for an unknown code. "MX" gives 7 for GetBoardInfo but -1 when `ex` is set, because
// it is not marked as extended.
int32_t boardType(const uint8_t* id, bool ex) {
  for (const ModelCode& m : kModels)
    if (id[38] == static_cast<uint8_t>(m.code[0]) && id[39] == static_cast<uint8_t>(m.code[1]) && (!ex || m.extended))
      return m.type;
  return -1;
}

// Position of the ID's length word in the parameter block; the ID bytes start 4 bytes after it.
constexpr uint32_t kIdOffset = qxcard::kBlockBoardIdLength, kIdMax = qxcard::kBoardIdMax;

// The stored length is limited to kIdMax, since it sets how many bytes are copied.
uint32_t idLength(ChannelState& c) { return std::min(blockWord(c, kIdOffset), kIdMax); }

}  // namespace

extern "C" {

// Any nonzero status word counts as a signal and gives 0; zero gives -1. A bad handle returns the
// error code cast to int32_t.
int32_t GetVideoSignal(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return static_cast<int32_t>(QX_ERR_HANDLE);
  return blockWord(*c, 0) == 0 ? -1 : 0;
}

// Audio has no status of its own here; the answer is that of the video input.
int32_t GetAudioSignalStates(uint32_t handle) { return GetVideoSignal(handle); }

int32_t CheckBlankedVideoSignal(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return static_cast<int32_t>(QX_ERR_HANDLE);
  // Only status 2 gives 0. With status 1, GetVideoSignal returns 0 and this returns -1.
  return blockWord(*c, 0) == 2 ? 0 : -1;
}

int32_t CheckBlankedAudioSignal(uint32_t handle) { return GetVideoSignal(handle); }

// Needs a booted channel but not an open one, unlike GetBoardInfoEx.
int32_t GetBoardInfo(uint32_t handle, int32_t* type, char* id) {
  ChannelState* c = recordOf(handle);
  if (!c || !c->booted) return static_cast<int32_t>(QX_ERR_HANDLE);
  const int sn = card().settings.snformat;
  // A setting of 0 copies 16 bytes, any other value that many up to kIdMax. No terminating zero is
  // added, and the return value is the setting itself, so 0 is returned when 16 bytes were copied.
  const uint32_t n = std::min<uint32_t>(sn == 0 ? 16 : static_cast<uint32_t>(sn), kIdMax);
  const uint8_t* b = block(*c) + kIdOffset + 4;
  if (type) *type = boardType(b, false);
  if (id) std::memcpy(id, b, n);
  return sn;
}

int32_t GetBoardInfoEx(uint32_t handle, int32_t* type, char* id) {
  ChannelState* c = recordOf(handle);
  if (!c) return static_cast<int32_t>(QX_ERR_HANDLE);
  GroupLock lock(static_cast<int>(c - card().channels));
  // Tested under the group lock, which is held until the ID has been copied.
  if (!c->booted || !c->open) return static_cast<int32_t>(QX_ERR_HANDLE);
  // Sent only while the length word is still zero. The result is not checked; the ID bytes are
  // read either way.
  if (blockWord(*c, kIdOffset) == 0) hostCommand(static_cast<int>(c - card().channels), 35, {0, 0});
  const int sn = card().settings.snformat;
  // With setting 0 the first 36 bytes are copied, which stops short of the model code at 38.
  const uint32_t n = sn == 0 ? 36 : idLength(*c);
  const uint8_t* b = block(*c) + kIdOffset + 4;
  if (type) *type = boardType(b, true);
  if (id) {
    std::memcpy(id, b, n);
    // The terminator goes behind the copied bytes, so `id` needs n + 1 bytes: 37 with setting 0.
    id[n] = 0;
  }
  return static_cast<int32_t>(n);
}

// Lists up to eight boards in the caller's record, one entry per board and not per channel.
CardStatus GetSystemBoardInfo(void* record) {
  if (!record) return QX_ERR_ARGUMENT;
  auto* r = static_cast<uint8_t*>(record);
  // 8 bytes of counts plus 8 entries of 372 bytes make 2984. The caller must provide all of it,
  // and it is cleared even when the call then fails.
  std::memset(r, 0, 2984);
  CardGlobals& g = card();
  if (g.dspCount == 0) return QX_ERR_NOT_SUPPORTED;
  uint32_t entries = 0, visited = 0;
  for (uint32_t d = 0; d < g.dspCount && entries < 8;) {
    ChannelState& c = g.channels[d];
    const uint32_t step = std::max<uint32_t>(1, c.boardCount);
    // Boards that are skipped below count too, so `visited` can exceed `entries`.
    ++visited;
    if (c.booted && c.paramBlock) {
      // Entry 2 starts at 8 + 744 = 752.
      uint8_t* e = r + 8 + 372 * entries;
      const uint8_t* id = block(c) + kIdOffset + 4;
      const uint32_t len = idLength(c);
      uint16_t w16;
      // ID bytes 36-37 and 38-39 go to the front of the entry through memcpy, so alignment does
      // not matter.
      std::memcpy(&w16, id + 36, 2);
      std::memcpy(e, &w16, 2);
      std::memcpy(&w16, id + 38, 2);
      std::memcpy(e + 2, &w16, 2);
      const uint32_t words[6] = {d, c.boardLocation[0], step, step, 32, 16};
      std::memcpy(e + 4, words, sizeof words);
      // The ID starts at byte 52, which leaves 320 bytes in the entry; kIdMax must not exceed
      // that.
      std::memcpy(e + 52, id, len);
      ++entries;
    }
    d += step;
  }
  std::memcpy(r, &entries, 4);
  std::memcpy(r + 4, &visited, 4);
  return QX_OK;
}

// ---- entry points that take their arguments and do nothing else ----
CardStatus SetupDateTime(uint32_t handle, const void* time) {
  if (!recordOf(handle)) return QX_ERR_HANDLE;
  return time ? QX_OK : QX_ERR_ARGUMENT;
}
// The handle is only compared with zero, not looked up.
uint32_t GetSubChannelStreamType(uint32_t handle, uint32_t sub) { return handle != 0 && sub >= 1 && sub <= 5 ? 3 : 0; }
CardStatus SetupSubChannel(uint32_t handle, int32_t sub) {
  if (!recordOf(handle)) return QX_ERR_HANDLE;
  // `sub` is signed, so zero and negative values are accepted as well as 1.
  return sub <= 1 ? QX_OK : QX_ERR_ARGUMENT;
}
CardStatus SetSubEncoderPictureFormat(uint32_t handle, uint32_t) { return recordOf(handle) ? QX_OK : QX_ERR_HANDLE; }
CardStatus StartSubVideoCapture(uint32_t handle) { return recordOf(handle) ? QX_OK : QX_ERR_HANDLE; }
CardStatus StopSubVideoCapture(uint32_t handle) { return recordOf(handle) ? QX_OK : QX_ERR_HANDLE; }
CardStatus WatchDogFeed(uint32_t handle) { return recordOf(handle) ? QX_OK : QX_ERR_HANDLE; }
CardStatus WatchDogSetTimeout(uint32_t handle, uint32_t timeout) {
  if (!recordOf(handle)) return QX_ERR_HANDLE;
  return timeout <= 7 ? QX_OK : QX_ERR_ARGUMENT;
}
CardStatus SetInputVideoPosition(uint32_t handle, uint32_t, uint32_t) {
  // Even a known handle gets an error, so callers cannot take this as a test for success.
  return recordOf(handle) ? QX_ERR_NOT_SUPPORTED : QX_ERR_HANDLE;
}
CardStatus SetVideoAutoReduce(uint32_t handle, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  ChannelState* c = recordOf(handle);
  // On a booted channel the answer is QX_ERR_ARGUMENT whatever the values; other handles give
  // QX_ERR_HANDLE.
  return c && c->booted ? QX_ERR_ARGUMENT : QX_ERR_HANDLE;
}
CardStatus SetVideoClip(uint32_t handle, uint32_t, uint32_t) {
  ChannelState* c = recordOf(handle);
  return c && c->booted ? QX_ERR_ARGUMENT : QX_ERR_HANDLE;
}
CardStatus RegisterLogRecordCallback(void*, void*) { return QX_ERR_NOT_SUPPORTED; }
CardStatus RegisterStreamDirectReadCallback(void*, void*) { return QX_ERR_NOT_SUPPORTED; }
// From here on the calls report success without looking at the handle, so QX_OK says nothing about
// the channel.
CardStatus GetInputStatus(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return QX_OK; }
CardStatus DetectBlackScreen(uint32_t) { return QX_OK; }
CardStatus DetectVolume(uint32_t) { return QX_OK; }
CardStatus BeginDetectBlackScreen(uint32_t) { return QX_OK; }
CardStatus StopDetectBlackScreen(uint32_t) { return QX_OK; }
CardStatus BeginDetectFrozenScreen(uint32_t) { return QX_OK; }
CardStatus StopDetectFrozenScreen(uint32_t) { return QX_OK; }
CardStatus BeginDetectVolume(uint32_t) { return QX_OK; }
CardStatus StopDetectVolume(uint32_t) { return QX_OK; }
CardStatus SetDetectBlackScreenThreshold(uint32_t, uint32_t) { return QX_OK; }
CardStatus SetVideoFilter(uint32_t, uint32_t) { return QX_OK; }
CardStatus SetVideoNightFilter(uint32_t, uint32_t) { return QX_OK; }
CardStatus SetVideoSharp(uint32_t, uint32_t) { return QX_OK; }
CardStatus SetVideoZoomIn(uint32_t, uint32_t, uint32_t, uint32_t) { return QX_OK; }

}  // extern "C"
