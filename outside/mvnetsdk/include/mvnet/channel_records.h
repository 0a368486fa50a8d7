// Byte layouts of the channel records (compression, picture, recording, OSD texts) and of the
// user table. They travel as plain little-endian bytes and are sent back exactly as read, so the
// client and the device simulator address their fields by offset rather than through structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mvnet::chanrec {

// --- little-endian access, bounded by the caller's record size ---
inline uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void wr16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// MVNET_COMPRESSCFG_V30
constexpr size_t kCompressSize = 116;
constexpr size_t kStreamRecord = 4, kStreamEvent = 60, kStreamNet = 88;
// STREAM_PARAMS (28 bytes), from the stream's offset
constexpr size_t kStreamParamsSize = 28;
constexpr size_t kSpType = 0, kSpResolution = 1, kSpBitrateType = 2, kSpQuality = 3,
                 kSpMaxBitrate = 4, kSpFrameRate = 8, kSpIFrame = 12, kSpBP = 14,
                 kSpVideoEnc = 16, kSpAudioEnc = 17;
constexpr uint8_t kEventCompressionBit = 0x80;
constexpr uint32_t kCustomBitrate = 0x80000000u;

// MVNET_RECORDCFG_V30
constexpr size_t kRecordSize = 508;
constexpr size_t kRecOn = 4, kRecDays = 8, kRecDaySize = 4, kRecSegments = 36, kRecSegmentSize = 8,
                 kRecDelay = 484, kRecPreRecord = 488, kRecKeepDays = 492, kRecRedundant = 496,
                 kRecAudio = 497;
constexpr uint32_t kKeepDaysUnsupported = 0xFFFFFFFFu;
constexpr uint8_t kByteUnsupported = 0xFF;
// Offset of day d (0 Monday), segment k (0..7) in the recording record.
constexpr size_t recordSegment(int d, int k) {
  return kRecSegments + (size_t(d) * 8 + size_t(k)) * kRecSegmentSize;
}
constexpr size_t recordDay(int d) { return kRecDays + size_t(d) * kRecDaySize; }

// MVNET_PICCFG_V30
constexpr size_t kPictureSize = 7752;
constexpr size_t kPicName = 4, kPicNameSize = 32, kPicShowName = 104, kPicNameX = 108,
                 kPicNameY = 110, kPicVideoLoss = 112, kPicMotion = 768, kPicTamper = 7304,
                 kPicMaskOn = 7640, kPicMasks = 7644, kPicShowOsd = 7676, kPicOsdX = 7680,
                 kPicOsdY = 7682, kPicDateFormat = 7684, kPicShowWeek = 7685,
                 kPicOsdAttribute = 7686, kPicHourFormat = 7687;
// ALARM_HANDLING (100): handling bits, then one byte per alarm output.
constexpr size_t kHandlingBits = 0, kHandlingRelays = 4, kRelayCount = 96;
// A week of MVNET_SCHEDTIME: 7 days x 8 segments x 4 bytes.
constexpr size_t kWeekSize = 224;
// VIDEO_LOSS_BLOCK, from kPicVideoLoss
constexpr size_t kVlOn = 0, kVlHandling = 4, kVlSchedule = 104;
// MOTION_BLOCK, from kPicMotion
constexpr int kMotionRows = 64, kMotionColumns = 96;
constexpr size_t kMdGrid = 0, kMdSensitivity = 6144, kMdOn = 6145, kMdPrecision = 6146,
                 kMdHandling = 6148, kMdSchedule = 6248, kMdRecordChannels = 6472;
constexpr uint8_t kSensitivityOff = 0xFF;
// TAMPER_BLOCK, from kPicTamper
constexpr size_t kTaOn = 0, kTaX = 4, kTaY = 6, kTaW = 8, kTaH = 10, kTaHandling = 12,
                 kTaSchedule = 112;
// MASK_RECT: four of 8 bytes (X, Y, W, H words) from kPicMasks
constexpr size_t kMaskSize = 8;
constexpr int kMaskCount = 4;

// MVNET_SHOWSTRING_V30
constexpr size_t kShowStringSize = 420;
constexpr int kShowStringAreas = 8;
constexpr size_t kSsArea = 4, kSsAreaSize = 52, kSsShow = 0, kSsLength = 2, kSsX = 4, kSsY = 6,
                 kSsText = 8, kSsTextSize = 44;
constexpr size_t showStringArea(int k) { return kSsArea + size_t(k) * kSsAreaSize; }

// MVNET_USERCFG_V30: 32 entries of 792 bytes from offset 4; entry 0 is the administrator.
constexpr size_t kUserCfgSize = 25348;
constexpr int kUserCount = 32;
constexpr size_t kUserEntry = 4, kUserEntrySize = 792, kUserName = 0, kUserNameSize = 32,
                 kUserPassword = 32, kUserPasswordSize = 16;
// The remote right "设置参数" (set parameters).
constexpr size_t kRightSetParameters = 83;
constexpr size_t userEntry(int i) { return kUserEntry + size_t(i) * kUserEntrySize; }

static_assert(kStreamNet + kStreamParamsSize == kCompressSize);
static_assert(recordSegment(6, 7) + kRecSegmentSize == kRecDelay);
static_assert(kPicMasks + kMaskCount * kMaskSize == kPicShowOsd);
static_assert(kPicMotion + kMdRecordChannels + 64 == kPicTamper);
static_assert(kPicTamper + kTaSchedule + kWeekSize == kPicMaskOn);
static_assert(showStringArea(kShowStringAreas) == kShowStringSize);
static_assert(userEntry(kUserCount) == kUserCfgSize);

}  // namespace mvnet::chanrec
