/*
 * Fills and patches the slot and detection records in a device's record map, whose key is the read
 * command and the channel. seedAnalyserRecords first drops what the map holds for these commands,
 * then adds fresh records according to the device type. nameFrontDevices later writes addresses
 * and logins into the stream records already there, so it has to run after seeding, and seeding
 * again would lose the names.
 */
#include "analyser_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <mvnet/commands.h>
#include <mvnet/records.h>

#include "analysis.h"
#include "record_bytes.h"

namespace mvdevsim::detail {

namespace {

constexpr uint32_t kSlotCommands[] = {MVNET_GET_VORN_STREAMCFG, MVNET_GET_VORN_BEHAVIORCFG,
                                      MVNET_GET_VORN_MASK_REGION, MVNET_GET_VORN_ENTER_REGION,
                                      MVNET_GET_DETECT_RULECFG};

constexpr NORM_POINT kSquare[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};

// Segment g of every day runs from 6g o'clock for six hours; rule 0 of each slot watches the
// middle square of the picture, the others are named and off.
void seedChannel(int channel, std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records) {
  // The four records are built side by side because one pass over the slots fills them all.
  // make_unique value-initialises them, so plain fields not set below are zero.
  auto stream = std::make_unique<MVNET_VORN_STREAMCFG>();
  stream->size = sizeof(MVNET_VORN_STREAMCFG);
  auto behaviour = std::make_unique<MVNET_VORN_BEHAVIORCFG>();
  behaviour->size = sizeof(MVNET_VORN_BEHAVIORCFG);
  behaviour->picSize = 2;
  behaviour->picQuality = 1;
  auto mask = std::make_unique<MVNET_VORN_MASK_REGION>();
  mask->size = sizeof(MVNET_VORN_MASK_REGION);
  auto enter = std::make_unique<MVNET_VORN_ENTER_REGION>();
  enter->size = sizeof(MVNET_VORN_ENTER_REGION);
  for (int s = 0; s < kVornSlots; ++s) {
    const int segment = s % kVornSegments;
    VORN_STREAM_SLOT& slot = stream->slot[s];
    // Segment 1 gives hours 6 to 12 and segment 3 gives 18 to 24, so a day's last segment stops at
    // 24, not 0.
    slot.startHour = static_cast<uint8_t>(segment * 6);
    slot.stopHour = static_cast<uint8_t>(segment * 6 + 6);
    slot.source.dwSize = sizeof(MVNET_PU_STREAMCFG);
    for (int i = 0; i < kMaxRules; ++i) {
      VORN_RULE& r = behaviour->slot[s].rules[i];
      // Channel 2, slot 5, rule 0 is named "ch2 slot5 rule0"; snprintf cuts a longer name to the
      // field and keeps its final zero.
      std::snprintf(r.ruleName, sizeof(r.ruleName), "ch%d slot%d rule%d", channel, s, i);
    }
    VORN_RULE& area = behaviour->slot[s].rules[0];
    area.active = 1;
    area.eventType = 0x02;
    // The point count has to match the number of corners copied from kSquare.
    area.eventParam.region.polygon.pointNum = 4;
    std::copy(std::begin(kSquare), std::end(kSquare), area.eventParam.region.polygon.points);
    mask->slot[s].size = sizeof(MVNET_VCA_MASK_REGION);
    enter->slot[s].size = sizeof(MVNET_VCA_ENTER_REGION);
  }
  records[{MVNET_GET_VORN_STREAMCFG, channel}] = bytesOf(*stream);
  records[{MVNET_GET_VORN_BEHAVIORCFG, channel}] = bytesOf(*behaviour);
  records[{MVNET_GET_VORN_MASK_REGION, channel}] = bytesOf(*mask);
  records[{MVNET_GET_VORN_ENTER_REGION, channel}] = bytesOf(*enter);
}

MVNET_DETECT_RULECFG seededDetectRule() {
  MVNET_DETECT_RULECFG r{};
  r.size = sizeof(r);
  r.areaNum = 1;
  r.areas[0] = {0.25f, 0.25f, 0.5f, 0.5f, 0, {}};
  r.picResolution = 2;
  r.picQuality = 1;
  // Only the first time span of each day is set, from 0:00 to 24:00; the loop takes each day by
  // reference so that the record itself changes.
  for (auto& day : r.schedule) day[0] = {0, 0, 24, 0};
  return r;
}

}  // namespace

bool isAnalyserBox(const DeviceConfig& cfg) { return cfg.deviceType == 64; }

void seedAnalyserRecords(const DeviceConfig& cfg,
                         std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records) {
  // Erasing invalidates the iterator, so the loop advances through erase's return value or
  // std::next. This runs for every device type, so a device that is neither 64 nor 66 ends up with
  // none of these records.
  for (auto it = records.begin(); it != records.end();) {
    const bool ours = std::find(std::begin(kSlotCommands), std::end(kSlotCommands), it->first.first) !=
                      std::end(kSlotCommands);
    it = ours ? records.erase(it) : std::next(it);
  }
  const int channels = analysisChannels(cfg);
  if (isAnalyserBox(cfg))
    for (int c = 1; c <= channels; ++c) seedChannel(c, records);
  if (cfg.deviceType != 66) return;
  // A detector's channels watch cash machines: the first for foreign objects, the others faces.
  if (auto it = records.find({MVNET_GET_VCA_CTRLCFG, 0}); it != records.end() && it->second.size() == 148)
    for (int c = 1; c <= std::min(channels, kMaxAnalysisChannels); ++c) {
      // Changes only the type and mode bytes of an existing entry. seedAnalysisRecords writes type
      // 3 into the same byte, so this has to come after it or the cash-machine type is lost.
      uint8_t* e = it->second.data() + mvnet::layout::vcaCtrlEntryOffset(c);
      e[1] = 5;
      e[3] = c == 1 ? 0 : 2;
    }
  // Detection channels are the device's own channel numbers.
  for (int i = 0; i < channels; ++i)
    records[{MVNET_GET_DETECT_RULECFG, cfg.startChannel + i}] = bytesOf(seededDetectRule());
}

void nameFrontDevices(std::span<const FrontDevice> fronts,
                      std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records) {
  // Leaves the sources as seeded, and also keeps the remainder below from dividing by zero.
  if (fronts.empty()) return;
  for (auto& [key, bytes] : records) {
    // The size check has to come before the cast, since the slots are then written in place in the
    // map's bytes.
    if (key.first != MVNET_GET_VORN_STREAMCFG || bytes.size() != sizeof(MVNET_VORN_STREAMCFG)) continue;
    auto* rec = reinterpret_cast<MVNET_VORN_STREAMCFG*>(bytes.data());
    for (int s = 0; s < kVornSlots; ++s) {
      // Slots share the devices in turn: with three fronts, slot 4 takes fronts[1].
      const FrontDevice& f = fronts[static_cast<size_t>(s) % fronts.size()];
      MVNET_PU_STREAMCFG& src = rec->slot[s].source;
      // The fields are cleared first so that a shorter new text leaves no tail of an older one;
      // copying at most one byte less than the field keeps a final zero.
      std::memset(src.sDevIP, 0, sizeof(src.sDevIP));
      std::memset(src.sUserName, 0, sizeof(src.sUserName));
      std::memset(src.sPassword, 0, sizeof(src.sPassword));
      std::memcpy(src.sDevIP, f.address.data(), std::min(f.address.size(), sizeof(src.sDevIP) - 1));
      std::memcpy(src.sUserName, f.user.data(), std::min(f.user.size(), sizeof(src.sUserName) - 1));
      std::memcpy(src.sPassword, f.password.data(), std::min(f.password.size(), sizeof(src.sPassword) - 1));
      src.wDevPort = f.port;
      src.byChannel = static_cast<uint8_t>(f.channel);
    }
  }
}

}  // namespace mvdevsim::detail
