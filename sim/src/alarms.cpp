/*
 * Builds the bytes of alarm messages by command. alarmRecord gives a zeroed buffer of the size its
 * command needs, or an empty one for an unknown command, while vcaRuleAlarmWire turns a filled
 * rule alarm and its picture into one contiguous message.
 */
#include <mvdevsim/alarms.h>
#include <mvdevsim/sim.h>

#include <mvdevsim/scene_jpeg.h>

namespace mvdevsim {

std::vector<uint8_t> alarmRecord(int32_t command) {
  namespace l = mvnet::layout;
  switch (command) {
    case l::kAlarm: return std::vector<uint8_t>(sizeof(MVNET_ALARMINFO), 0);
    case l::kAlarmV30: return std::vector<uint8_t>(sizeof(MVNET_ALARMINFO_V30), 0);
    case l::kAlarmVcaRule: return std::vector<uint8_t>(l::kVcaRuleAlarmWireSize, 0);
    case l::kAlarmPdc: return std::vector<uint8_t>(sizeof(MVNET_PDC_ALARM), 0);
    case l::kAlarmTradeInfo: return std::vector<uint8_t>(sizeof(MVNET_TRADEINFO), 0);
    case l::kAlarmIpParaOld: return std::vector<uint8_t>(sizeof(MVNET_IPPARA_ALARM), 0);
    case l::kAlarmIpParaV31: return std::vector<uint8_t>(sizeof(MVNET_IPPARA_ALARM_V31), 0);
    default: return {};
  }
}

std::vector<uint8_t> vcaRuleAlarmWire(const MVNET_VCA_RULE_ALARM& record,
                                      std::span<const uint8_t> picture) {
  // Works on a copy so that pictureLength can be set from the picture really sent, whatever the
  // caller left there.
  MVNET_VCA_RULE_ALARM r = record;
  r.pictureLength = static_cast<uint32_t>(picture.size());
  std::vector<uint8_t> b(mvnet::layout::kVcaRuleAlarmWireSize + picture.size(), 0);
  // Stops before the picture member, which has no place in the message; the picture's bytes follow
  // the fixed part instead.
  std::memcpy(b.data(), &r, offsetof(MVNET_VCA_RULE_ALARM, picture));
  if (!picture.empty())
    std::memcpy(b.data() + mvnet::layout::kVcaRuleAlarmWireSize, picture.data(), picture.size());
  return b;
}

std::vector<uint8_t> alarmPicture(int channel, int width, int height) {
  return sceneJpeg(channel, width, height, 12 * 3600, 80);
}

}  // namespace mvdevsim
