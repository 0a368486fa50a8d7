/*
 * Builds the records a simulated channel answers with before anything is written to it, and the
 * device's user table. Each record is a zeroed byte buffer that starts with its own size and is
 * filled through layout offsets, with filler bytes seeded per channel in several places. The user
 * functions at the end read a table of the layout defaultUserTable writes, going from a name to an
 * entry and from the entry to its password and rights.
 */
#include "channel_records.h"
#include "record_bytes.h"

#include <mvnet/channel_records.h>
#include <mvnet/commands.h>

#include <algorithm>
#include <cstdio>

namespace mvdevsim::detail {

using namespace mvnet::chanrec;

namespace {

constexpr uint8_t kChannelFillStep = 7;  // the fillers' step in channel records

// Writes the main settings of one stream block; s points at the block's start, so the same offsets
// serve the record, event and network streams.
void stream(uint8_t* s, uint8_t resolution, uint32_t bitrateCode, uint32_t frameRate,
            uint16_t iFrame) {
  s[kSpType] = 1;  // video and audio
  s[kSpResolution] = resolution;
  s[kSpBitrateType] = 0;
  s[kSpQuality] = 2;
  wr32(s + kSpMaxBitrate, bitrateCode);
  wr32(s + kSpFrameRate, frameRate);
  wr16(s + kSpIFrame, iFrame);
  s[kSpBP] = 0;
  s[kSpVideoEnc] = 0;
  s[kSpAudioEnc] = 0;
}

std::vector<uint8_t> compression(int32_t channel) {
  std::vector<uint8_t> r(kCompressSize, 0);
  wr32(r.data(), kCompressSize);
  stream(r.data() + kStreamRecord, 3, 19, 0, 100);  // 4CIF, bitrate code 19, full rate
  fill(r.data() + 32, 28, uint8_t(channel), kChannelFillStep);
  stream(r.data() + kStreamEvent, 1, 17, 0, 100);
  stream(r.data() + kStreamNet, 2, 12, 10, 40);  // QCIF, bitrate code 12, 10 fps
  for (size_t s : {kStreamRecord, kStreamEvent, kStreamNet}) {
    r[s + 15] = 0x5A;
    // The seed depends on the channel, so channel 2 uses 0x32 here.
    fill(r.data() + s + 18, 10, uint8_t(0x30 + channel), kChannelFillStep);
  }
  return r;
}

std::vector<uint8_t> picture(const DeviceConfig& cfg, int32_t channel) {
  std::vector<uint8_t> r(kPictureSize, 0);
  wr32(r.data(), kPictureSize);
  std::string name = liveChannelName(channel);
  // A longer name is cut to the field. A name that fills it has no final zero, while a shorter one
  // is padded by the zeroed record.
  std::memcpy(r.data() + kPicName, name.data(), std::min(name.size(), kPicNameSize));
  fill(r.data() + 36, 68, uint8_t(channel), kChannelFillStep);
  wr32(r.data() + kPicShowName, 1);
  wr16(r.data() + kPicNameX, 16);
  wr16(r.data() + kPicNameY, 512);
  uint8_t* vl = r.data() + kPicVideoLoss;
  vl[kVlOn] = 0;
  fill(vl + 1, 3, 0x11, kChannelFillStep);
  wr32(vl + kVlHandling, 0x1);
  week(vl + kVlSchedule);
  fill(r.data() + 440, 328, uint8_t(0x40 + channel), kChannelFillStep);
  uint8_t* md = r.data() + kPicMotion;
  md[kMdSensitivity] = 2;
  md[kMdOn] = 0;
  md[kMdPrecision] = 1;
  md[kMdPrecision + 1] = 0x77;
  wr32(md + kMdHandling, 0x3);
  week(md + kMdSchedule);
  // Motion on a channel records that same channel: with start channel 33, channel 35 sets flag 2.
  // The remainder keeps the index below 64, and the test avoids a negative one for channels below
  // the start.
  if (channel >= cfg.startChannel) md[kMdRecordChannels + (channel - cfg.startChannel) % 64] = 1;
  uint8_t* ta = r.data() + kPicTamper;
  wr32(ta + kTaOn, 0);
  wr16(ta + kTaW, 704);
  wr16(ta + kTaH, 576);
  week(ta + kTaSchedule);
  wr32(r.data() + kPicShowOsd, 1);
  wr16(r.data() + kPicOsdX, 368);
  wr16(r.data() + kPicOsdY, 16);
  r[kPicDateFormat] = 0;
  r[kPicShowWeek] = 1;
  r[kPicOsdAttribute] = 4;
  r[kPicHourFormat] = 0;
  fill(r.data() + 7688, 64, uint8_t(0x70 + channel), kChannelFillStep);
  return r;
}

std::vector<uint8_t> recording(int32_t channel) {
  std::vector<uint8_t> r(kRecordSize, 0);
  wr32(r.data(), kRecordSize);
  wr32(r.data() + kRecOn, 1);
  for (int d = 0; d < 7; ++d) {
    wr16(r.data() + recordDay(d), 1);  // all day, timed
    r[recordDay(d) + 3] = 0x33;
    // The seed d * 8 + k runs from 0 to 55, so each segment of the week has its own.
    for (int k = 0; k < 8; ++k) fill(r.data() + recordSegment(d, k) + 5, 3, uint8_t(d * 8 + k), kChannelFillStep);
  }
  wr32(r.data() + kRecDelay, 1);
  wr32(r.data() + kRecPreRecord, 2);
  wr32(r.data() + kRecKeepDays, 30);
  r[kRecRedundant] = 0;
  r[kRecAudio] = 1;
  fill(r.data() + 498, 10, uint8_t(0x20 + channel), kChannelFillStep);
  return r;
}

std::vector<uint8_t> showString() {
  std::vector<uint8_t> r(kShowStringSize, 0);
  wr32(r.data(), kShowStringSize);
  return r;
}

}  // namespace

// Gives nothing for other commands, which is distinct from a record whose content is zero.
std::optional<std::vector<uint8_t>> channelDefaultRecord(const DeviceConfig& cfg,
                                                         uint32_t getCommand, int32_t channel) {
  switch (getCommand) {
    case MVNET_GET_COMPRESSCFG_V30: return compression(channel);
    case MVNET_GET_PICCFG_V30: return picture(cfg, channel);
    case MVNET_GET_RECORDCFG_V30: return recording(channel);
    case MVNET_GET_SHOWSTRING_V30: return showString();
    default: return std::nullopt;
  }
}

std::vector<uint8_t> defaultUserTable(const DeviceConfig& cfg) {
  std::vector<uint8_t> t(kUserCfgSize, 0);
  wr32(t.data(), kUserCfgSize);
  // Users beyond the table's kUserCount entries are left out; entries beyond the configured users
  // stay zero, with an empty name and no rights.
  const int n = std::min<int>(kUserCount, static_cast<int>(cfg.users.size()));
  for (int i = 0; i < n; ++i) {
    uint8_t* e = t.data() + userEntry(i);
    const auto& u = cfg.users[i];
    std::memcpy(e + kUserName, u.name.data(), std::min(u.name.size(), kUserNameSize));
    std::memcpy(e + kUserPassword, u.password.data(),
                std::min(u.password.size(), kUserPasswordSize));
    // Every configured user gets the same full set of flags; differences between users come only
    // from later changes to the table.
    std::fill(e + 48, e + 58, uint8_t{1});
    std::fill(e + 80, e + 94, uint8_t{1});
    std::fill(e + 112, e + 624, uint8_t{1});  // every channel of every right
  }
  return t;
}

namespace {
// Reads a text field that ends at its first zero or, when full, at its size n, so names and
// passwords of full length come back whole.
std::string field(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}
}  // namespace

// Gives the first entry whose name matches exactly, case included, or -1. An empty name is refused
// up front because it would match the first unused entry.
int userEntryOf(const std::vector<uint8_t>& table, const std::string& user) {
  if (table.size() != kUserCfgSize || user.empty()) return -1;
  for (int i = 0; i < kUserCount; ++i)
    if (field(table.data() + userEntry(i) + kUserName, kUserNameSize) == user) return i;
  return -1;
}

// A wrong table size or entry gives an empty string, the same result as an entry with an empty
// password field, so check the entry first.
std::string userPassword(const std::vector<uint8_t>& table, int entry) {
  if (table.size() != kUserCfgSize || entry < 0 || entry >= kUserCount) return {};
  return field(table.data() + userEntry(entry) + kUserPassword, kUserPasswordSize);
}

// Entry 0 may set parameters whatever its flag says, even when the table has the wrong size,
// because it is tested first. The -1 of userEntryOf gives false.
bool userMaySetParameters(const std::vector<uint8_t>& table, int entry) {
  if (entry == 0) return true;
  if (table.size() != kUserCfgSize || entry < 0 || entry >= kUserCount) return false;
  return table[userEntry(entry) + kRightSetParameters] != 0;
}

}  // namespace mvdevsim::detail
