/*
 * Derives what a device can analyse from its configuration and applies it to seeded records,
 * ability answers and writes of the analysis switches. parseAnalysisKey stores the configured
 * counts; analysisChannels and channelsOfType turn them into limits. The ability answer and the
 * write check use the same limits, so a device refuses just the switches its reported counts rule
 * out. A change to one limit therefore shows in both.
 */
#include "analysis.h"

#include <algorithm>
#include <cstring>

#include <mvnet/commands.h>
#include <mvnet/records.h>

#include "device_control.h"
#include "people_counter_records.h"
#include "record_bytes.h"

namespace mvdevsim::detail {

namespace {

// Gates the whole analysis side: for other types analysisChannels gives 0 and analysisAbility
// answers kNotSupported.
bool isAnalyserType(int type) {
  return (type >= 40 && type <= 42) || (type >= 62 && type <= 64) || type == 66 || type == 110;
}

bool equalsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // The lengths are equal here, so one index serves both strings. The casts matter because
  // std::tolower is undefined for negative char values.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool toNumber(const std::string& v, long long lo, long long hi, long long* out) {
  if (v.empty()) return false;
  char* end = nullptr;
  // Base 0 takes decimal, hex and octal, so "0x10" is 16 and "010" is 8. Text after the number is
  // refused, and an overflowing number saturates outside the ranges the callers pass. On failure
  // *out keeps its value.
  long long n = std::strtoll(v.c_str(), &end, 0);
  if (end == nullptr || *end != 0 || n < lo || n > hi) return false;
  *out = n;
  return true;
}

// Events each analysis type offers (ATM by mode: panel, environment).
uint32_t eventsOfType(int type, int atmMode) {
  switch (type) {
    case 1: return 0x0000000F;
    case 2: return 0x0000007F;
    case 3: return 0x000001FF;
    case 4: return 0x00000047;  // plates: crossing a line, entering, leaving, parking
    // For ATM, mode 0 offers 0xC0000008 and every other mode 0x3F.
    case 5: return atmMode == 0 ? 0xC0000000u | 0x08 : 0x0000003F;
    default: return 0;
  }
}

MVNET_RULECFG seededRules(int channel) {
  MVNET_RULECFG r{};
  r.size = sizeof(r);
  r.picSize = 2;  // D1
  r.picQuality = 1;
  // Every rule is active all day, but those after the first two keep event type 0 from the zeroed
  // record.
  for (int i = 0; i < kMaxRules; ++i) {
    VCA_RULE_ENTRY& e = r.rules[i];
    e.active = 1;
    std::snprintf(e.ruleName, sizeof(e.ruleName), "ch%d rule%d", channel, i);
    for (int d = 0; d < kScheduleDays; ++d) e.schedule[d][0] = {0, 0, 24, 0};
  }
  // Rule 0 an enter-area square, rule 1 an alert line; the rest without an event.
  VCA_RULE_ENTRY& area = r.rules[0];
  area.active = 1;
  area.eventType = 0x02;
  NORM_POLYGON& p = area.eventParam.region.polygon;
  p.pointNum = 4;
  p.points[0] = {0.25f, 0.25f};
  p.points[1] = {0.75f, 0.25f};
  p.points[2] = {0.75f, 0.75f};
  p.points[3] = {0.25f, 0.75f};
  VCA_RULE_ENTRY& line = r.rules[1];
  line.active = 1;
  line.eventType = 0x01;
  line.eventParam.line.line = {{0.1f, 0.5f}, {0.9f, 0.5f}};
  return r;
}

// Analysis channels 1 .. this number can run analysis type `type` (1 basic, 2 advanced, 3 full
// behaviour, 4 plates, 5 ATM); other types are not counted by the device.
std::optional<int> channelsOfType(const DeviceConfig& cfg, int type) {
  const int channels = analysisChannels(cfg);
  // A negative setting means no limit of its own, so all analysis channels count. With 4 channels,
  // a setting of 6 gives 4, a setting of 2 gives 2 and -1 gives 4.
  auto count = [&](int v) { return v >= 0 ? std::min(v, channels) : channels; };
  switch (type) {
    case 1: return count(cfg.vcaBasic);
    case 2: return count(cfg.vcaAdvanced);
    case 3: return count(cfg.vcaFull);
    case 4: return count(cfg.vcaPlate);
    case 5: return count(cfg.vcaAtm);
    default: return std::nullopt;
  }
}

}  // namespace

// The return value says whether the key belongs here, and *ok whether its value was accepted. For
// a foreign key *ok is left alone; for a bad value the configuration field keeps what it had.
bool parseAnalysisKey(const std::string& key, const std::string& value, DeviceConfig* dev, bool* ok) {
  long long n = 0;
  struct Key {
    const char* name;
    int* field;
    int hi;
  } keys[] = {{"vcaChannels", &dev->vcaChannels, kMaxAnalysisChannels},
              {"vcaPlate", &dev->vcaPlate, kMaxAnalysisChannels},
              {"vcaBasic", &dev->vcaBasic, kMaxAnalysisChannels},
              {"vcaAdvanced", &dev->vcaAdvanced, kMaxAnalysisChannels},
              {"vcaFull", &dev->vcaFull, kMaxAnalysisChannels},
              {"vcaAtm", &dev->vcaAtm, kMaxAnalysisChannels},
              {"vcaRules", &dev->vcaRules, kMaxRules}};
  for (const Key& k : keys) {
    if (!equalsNoCase(key, k.name)) continue;
    *ok = toNumber(value, 0, k.hi, &n);
    if (*ok) *k.field = static_cast<int>(n);
    return true;
  }
  // Handled apart from the table because the mask is unsigned and may use all 32 bits, which the
  // table's int fields cannot hold.
  if (equalsNoCase(key, "vcaEvents")) {
    *ok = toNumber(value, 0, 0xFFFFFFFFll, &n);
    if (*ok) dev->vcaEventMask = static_cast<uint32_t>(n);
    return true;
  }
  return false;
}

// A vcaChannels of 0 or more wins over the analogue channel count; a negative one falls back to
// it. Both are capped at kMaxAnalysisChannels, which bounds the entry loops that rely on this
// count.
int analysisChannels(const DeviceConfig& cfg) {
  if (!isAnalyserType(cfg.deviceType)) return 0;
  if (cfg.vcaChannels >= 0) return std::min(cfg.vcaChannels, kMaxAnalysisChannels);
  return std::clamp(cfg.analogChannels, 0, kMaxAnalysisChannels);
}

void seedAnalysisRecords(const DeviceConfig& cfg,
                         std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records) {
  for (auto it = records.begin(); it != records.end();)
    it = mvnet::layout::isAnalysisChannelCommand(it->first.first) ? records.erase(it) : std::next(it);
  const int channels = analysisChannels(cfg);
  // Analysis on, full behaviour, on every analysis channel.
  if (auto it = records.find({MVNET_GET_VCA_CTRLCFG, 0}); it != records.end() && it->second.size() == 148)
    for (int c = 1; c <= channels; ++c) {
      // Byte 0 is the switch and byte 1 the analysis type. The size test above keeps these writes
      // inside a record of the expected layout.
      uint8_t* e = it->second.data() + mvnet::layout::vcaCtrlEntryOffset(c);
      e[0] = 1;
      e[1] = 3;
    }
  for (int c = 1; c <= channels; ++c) {
    records[{MVNET_GET_RULECFG, c}] = bytesOf(seededRules(c));
    MVNET_VCA_MASK_REGION mask{};
    mask.size = sizeof(mask);
    records[{MVNET_GET_VCA_MASK_REGION, c}] = bytesOf(mask);
    MVNET_VCA_ENTER_REGION enter{};
    enter.size = sizeof(enter);
    records[{MVNET_GET_VCA_ENTER_REGION, c}] = bytesOf(enter);
    MVNET_VCA_DRAW_MODE draw{};
    draw.size = sizeof(draw);
    draw.encRule = 1;
    records[{MVNET_GET_VCA_DRAW_MODE, c}] = bytesOf(draw);
  }
  seedPeopleCountingRecords(cfg.deviceType, channels, records);
}

// Sizes are checked before anything is built, and *out is written only when the answer is kOk.
uint32_t analysisAbility(const DeviceConfig& cfg, uint32_t type, std::span<const uint8_t> in,
                         uint32_t outSize, std::vector<uint8_t>* out) {
  using namespace status;
  if (!isAnalyserType(cfg.deviceType)) return kNotSupported;
  if (type == mvnet::layout::kAbilityVcaDev) {
    if (outSize != mvnet::layout::kAbilityVcaDevSize) return kSizeError;
    MVNET_VCA_DEV_ABILITY ab{};
    const uint32_t size = sizeof(ab);
    std::memcpy(ab.data, &size, 4);
    const int channels = analysisChannels(cfg);
    // The optional can be dereferenced unchecked because only types 1 to 5 are passed, and
    // channelsOfType has a count for each of them.
    auto count = [&](int type) { return static_cast<uint8_t>(*channelsOfType(cfg, type)); };
    ab.data[mvnet::layout::kVcaDevAnalysisChannels] = static_cast<uint8_t>(channels);
    ab.data[mvnet::layout::kVcaDevPlate] = count(4);
    ab.data[mvnet::layout::kVcaDevBasic] = count(1);
    ab.data[mvnet::layout::kVcaDevAdvanced] = count(2);
    ab.data[mvnet::layout::kVcaDevFull] = count(3);
    ab.data[mvnet::layout::kVcaDevAtm] = count(5);
    *out = bytesOf(ab);
    return kOk;
  }
  if (type == mvnet::layout::kAbilityVcaChan) {
    if (outSize != mvnet::layout::kAbilityVcaChanSize || in.size() != 4) return kSizeError;
    MVNET_VCA_CHAN_ABILITY ab{};
    ab.size = sizeof(ab);
    // A type no channel runs has no ability, as the device ability's counts say.
    if (auto n = channelsOfType(cfg, in[0]); n && *n == 0) return kNotSupported;
    // The request holds the type in byte 0 and the ATM mode in byte 1. Type 1 offers 0x0F, so a
    // configured mask of 0x03 leaves 0x03; a mask that leaves nothing makes the type unsupported.
    ab.eventMask = eventsOfType(in[0], in[1]) & cfg.vcaEventMask;
    if (ab.eventMask == 0) return kNotSupported;
    ab.ruleCount = static_cast<uint8_t>(std::clamp(cfg.vcaRules, 0, kMaxRules));
    *out = bytesOf(ab);
    return kOk;
  }
  return kNotSupported;
}

uint32_t analysisSwitchRefusal(const DeviceConfig& cfg, std::span<const uint8_t> before,
                               std::span<const uint8_t> after) {
  // Records of different sizes cannot be compared entry by entry, so they are not refused here.
  if (before.size() != after.size()) return status::kOk;
  for (int c = 1; c <= kMaxAnalysisChannels; ++c) {
    // Points at the entry's type byte; the bounds test next to it covers records too short for
    // every entry.
    const size_t at = mvnet::layout::vcaCtrlEntryOffset(c) + 1;
    if (at >= after.size() || after[at] == before[at]) continue;
    // With a count of 2, switching channel 3 to that type refuses the whole write, while channel 2
    // passes. Types without a count are let through.
    if (auto n = channelsOfType(cfg, after[at]); n && c > *n) return status::kNotSupported;
  }
  return status::kOk;
}

}  // namespace mvdevsim::detail
