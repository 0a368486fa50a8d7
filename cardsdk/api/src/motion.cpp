// Motion detection: the host keeps the grid of 22 x 18 cells, the regions and the thresholds;
// the DSP only measures each 16 x 16 block.
#include "card_state.h"


#include <algorithm>
#include <atomic>
#include <cstring>

using namespace qx;

namespace {

// Decides on the host which regions of the picture moved. SetupMotionDetection assigns grid cells
// to regions, AdjustMotionDetectPrecision picks a threshold level, and commands 33 and 34 switch
// the DSP's measuring on and off. MotionAnalyzer takes a record of measured blocks and counts, for
// each region, the cells above the threshold, so regions and level can change without a command to
// the DSP.
constexpr int kColumns = 22, kRows = 18;
constexpr uint32_t kThresholds[10] = {128, 256, 384, 768, 1280, 2048, 3072, 4352, 5888, 7680};

}  // namespace

namespace qx {
// A level outside 0..9 falls back to kThresholds[2], which is 384.
uint32_t motionThreshold(int level) { return level >= 0 && level < 10 ? kThresholds[level] : kThresholds[2]; }
}  // namespace qx

extern "C" {

CardStatus StartMotionDetection(uint32_t handle) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  if (c->motionOn || !c->booted || !c->open) return QX_OK;
  // Both bytes are cleared before command 33, so that nothing left by an earlier run is there when
  // the DSP begins.
  std::atomic_ref<uint8_t>(static_cast<uint8_t*>(c->msgSync.host)[4]).store(0, std::memory_order_release);
  static_cast<uint8_t*>(c->motionDetect.host)[0] = 0;
  CardStatus st = hostCommand(indexOf(c), 33);
  if (st == QX_OK) c->motionOn = 1;
  return st;
}

CardStatus StopMotionDetection(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  if (!c->motionOn) return QX_OK;
  CardStatus st = hostCommand(indexOf(c), 34);
  if (st == QX_OK) c->motionOn = 0;
  return st;
}

CardStatus SetupMotionDetection(uint32_t handle, const RECT* rectangles, uint32_t count) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (count > 0 && !rectangles) return QX_ERR_ARGUMENT;
  // More regions than cells cannot all own one.
  if (count > static_cast<uint32_t>(kMotionCells)) return QX_ERR_ARGUMENT;
  GroupLock lock(indexOf(c));
  c->motionRegions = static_cast<int32_t>(count);
  for (auto& cell : c->motion) cell.enabled = 0;
  for (uint32_t r = 0; r < count; ++r) {
    const RECT& q = rectangles[r];
    // Clamped to the grid, so that a wide rectangle does not spill into the next row.
    const int firstRow = std::max<int>(0, q.top / 16), lastRow = std::min<int>(kRows - 1, q.bottom / 16);
    // The right and bottom edges are inclusive: left 16 and right 48 cover columns 1 to 3.
    const int firstCol = std::max<int>(0, q.left / 16), lastCol = std::min<int>(kColumns - 1, q.right / 16);
    // A reversed rectangle owns no cells but keeps its region number, so the counts still line up
    // with the caller's array.
    if (q.top / 16 > q.bottom / 16 || q.left / 16 > q.right / 16) continue;
    for (int row = firstRow; row <= lastRow; ++row)
      for (int col = firstCol; col <= lastCol; ++col) {
        MotionCell& cell = c->motion[row * kColumns + col];
        cell.enabled = 1;
        // A cell has one owner, so where rectangles overlap the later one takes it.
        cell.region = r;
      }
  }
  return QX_OK;
}

CardStatus AdjustMotionDetectPrecision(uint32_t handle, int32_t level, int32_t, int32_t) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (level < 0 || level > 9) return QX_ERR_ARGUMENT;
  c->motionPrecision = level;
  return QX_OK;
}

CardStatus MotionAnalyzer(uint32_t handle, const void* record, int32_t minimum, int32_t* counts) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (!record || !counts) return QX_ERR_ARGUMENT;
  const int regions = std::clamp<int32_t>(c->motionRegions, 0, kMotionCells);
  // Starting at 1 - minimum makes the result hits - minimum + 1, cut off at 0: with minimum 5,
  // four hits give 0, five give 1 and eight give 4. counts needs room for one entry per region.
  for (int k = 0; k < regions; ++k) counts[k] = 1 - minimum;
  const auto* p = static_cast<const uint8_t*>(record);
  uint32_t n = 0;
  std::memcpy(&n, p, 4);
  n = std::min<uint32_t>(n, kMotionCells);
  const uint32_t threshold = motionThreshold(c->motionPrecision);
  for (uint32_t i = 0; i < n; ++i) {
    // Word i belongs to cell i, counted row by row with 22 to a row; only its upper 16 bits are
    // compared.
    uint32_t word;
    std::memcpy(&word, p + 4 + 4 * i, 4);
    const MotionCell& cell = c->motion[i];
    if (cell.enabled && cell.region < static_cast<uint32_t>(regions) && (word >> 16) > threshold) ++counts[cell.region];
  }
  for (int k = 0; k < regions; ++k) counts[k] = std::max(0, counts[k]);
  return QX_OK;
}

}  // extern "C"
