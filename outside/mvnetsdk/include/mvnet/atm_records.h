// Byte layouts of the cash-machine (ATM) transaction records: the frame format in its older and
// its richer (V30) form, the protocol list and the local port. Like the other records they are
// sent back as read, so client and simulator address their fields by offset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvnet::atmrec {

// The library's own record numbers for the ATM calls (MVNET_ClientGetframeformat and the like
// travel as configuration reads and writes of these records).
constexpr uint32_t kGetFrameFormat = 6020, kSetFrameFormat = 6021;
constexpr uint32_t kGetFrameFormatV30 = 6022, kSetFrameFormatV30 = 6023;
constexpr uint32_t kGetProtocolList = 6024, kSetProtocolList = 6025;
constexpr uint32_t kGetPort = 6026, kSetPort = 6027;

// ATM_FRAME_FORMAT
constexpr size_t kFrameSize = 192;
constexpr size_t kFfIp = 4, kFfIpSize = 16, kFfType = 20, kFfInputMode = 24, kFfFlagStart = 28,
                 kFfFlagLength = 32, kFfFlagContent = 36, kFfFlagContentSize = 12,
                 kFfCardLenStart = 48, kFfCardLenLength = 52, kFfCardStart = 56,
                 kFfCardLength = 60, kFfTypeStart = 64, kFfTypeLength = 68, kFfCodes = 72,
                 kFfCodeSize = 12;
constexpr int kFfCodeSlots = 10;

// ATM_FRAME_FORMAT_V30
constexpr size_t kFrameV30Size = 2084;
constexpr size_t kFvOn = 4, kFvInputMode = 5, kFvIp = 40, kFvIpSize = 16, kFvPort = 184,
                 kFvProtocol = 188, kFvStartFormat = 192, kFvEndFormat = 193, kFvStart = 196,
                 kFvEnd = 208, kFvMarkerSize = 12, kFvFilterOn = 232, kFvFilterFormat = 233,
                 kFvMessageStart = 234, kFvFilter = 236, kFvFilterSize = 16, kFvCard = 264,
                 kFvActions = 384, kFvAmount = 1392, kFvSerial = 1512, kFvOverlay = 1632,
                 kFvOverlayDelay = 1696, kFvOverlayDelayOn = 1700;
constexpr int kFvActionCount = 10, kFvOverlayChannels = 64;
constexpr uint32_t kCustomProtocol = 1025;
// ATM_FIELD_RULE (120) and ATM_ACTION_RULE (84), from their own start.
constexpr size_t kFieldRuleSize = 120, kActionRuleSize = 84;
constexpr size_t kRuOffsetMode = 0, kRuFixedOffset = 4, kRuFlag = 8, kRuFlagSize = 12,
                 kRuOccurrences = 20, kRuRelative = 21, kRuFlagFormat = 22;
constexpr size_t kFrLengthMode = 32, kFrFixedLength = 36, kFrMaxLength = 40, kFrMinLength = 44,
                 kFrTermFormat = 48, kFrTerm = 52, kFrLenPos = 64, kFrLenLen = 68, kFrOsdMode = 80,
                 kFrOsdX = 84, kFrOsdY = 88, kFrBefore = 100;
constexpr size_t kArOsdMode = 32, kArOsdX = 36, kArOsdY = 40, kArAction = 52, kArBefore = 64,
                 kArBeforeFormat = 76;
constexpr size_t kTextSize = 12;
constexpr size_t actionRule(int k) { return kFvActions + size_t(k) * kActionRuleSize; }

// ATM_PROTOCOL_LIST: four tables (network listening, serial listening, network protocol, serial
// protocol), each a count and 256 entries {uint32 code, char[32] name}; then one custom entry.
constexpr size_t kProtocolListSize = 36920;
constexpr size_t kPlTables[4] = {4, 9224, 18444, 27664};
constexpr size_t kPlEntrySize = 36, kPlNameSize = 32, kPlCustom = 36884;
constexpr int kPlCapacity = 256;
constexpr size_t protocolEntry(size_t table, int i) { return table + 4 + size_t(i) * kPlEntrySize; }

// The local port record: size, then the port.
constexpr size_t kPortSize = 8, kPortValue = 4;

static_assert(kFfCodes + kFfCodeSlots * kFfCodeSize == kFrameSize);
static_assert(actionRule(kFvActionCount) == 1224);
static_assert(kFvAmount + kFieldRuleSize == kFvSerial);
static_assert(kFvSerial + kFieldRuleSize == kFvOverlay);
static_assert(protocolEntry(kPlTables[0], kPlCapacity) == kPlTables[1]);
static_assert(protocolEntry(kPlTables[3], kPlCapacity) == kPlCustom);
static_assert(kPlCustom + kPlEntrySize == kProtocolListSize);

}  // namespace mvnet::atmrec
