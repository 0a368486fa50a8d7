// The simulator's serial-port, PTZ-decoder and alarm records, its PTZ protocol list, and the
// remote rights that guard the serial channel and the alarm outputs.
#pragma once

#include <mvdevsim/sim.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mvdevsim::detail {

// The default record of a read command for `index` (channel 0 for RS-232, a device channel for a
// decoder, an alarm index for inputs and outputs), or nothing when the command is not one of them.
std::optional<std::vector<uint8_t>> portAlarmDefaultRecord(uint32_t getCommand, int32_t index);
// Alarm indexes the device keeps a record for: local ones below the count, and 32 + n for each
// entry n of its IP alarm block that names an IP device.
std::vector<int32_t> alarmInputsInUse(const DeviceConfig& cfg);
std::vector<int32_t> alarmOutputsInUse(const DeviceConfig& cfg);
// PTZ_PROTOCOL_LIST with a handful of protocols.
std::vector<uint8_t> defaultPtzProtocolList();

// Remote rights (bytes of a user entry): "远程控制本地输出" and "远程控制串口".
constexpr size_t kRightAlarmOutput = 89;
constexpr size_t kRightSerial = 90;
constexpr size_t kRightStatus = 84;         // 查看状态、日志
constexpr size_t kRightUpgradeFormat = 85;  // 升级、格式化
constexpr size_t kRightAlarmUpload = 88;    // 远程请求上传 (arming)
constexpr size_t kRightIpAccess = 92;       // 远程IP接入配置
// Whether entry `entry` of the user table holds the right; the administrator always does.
bool userHasRight(const std::vector<uint8_t>& table, int entry, size_t right);

}  // namespace mvdevsim::detail
