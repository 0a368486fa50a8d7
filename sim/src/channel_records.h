// The simulator's channel records and user table: their plausible defaults, and who may log in
// and write.
#pragma once

#include <mvdevsim/sim.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mvdevsim::detail {

// The default record of a per-channel read command for device channel `channel`, or nothing when
// the command is not a channel record.
std::optional<std::vector<uint8_t>> channelDefaultRecord(const DeviceConfig& cfg,
                                                         uint32_t getCommand, int32_t channel);
// The user table, seeded from the configuration's accounts with every right.
std::vector<uint8_t> defaultUserTable(const DeviceConfig& cfg);
// The entry of `user` in the table, or -1.
int userEntryOf(const std::vector<uint8_t>& table, const std::string& user);
// The password of entry i (the table holds at most 16 bytes of it).
std::string userPassword(const std::vector<uint8_t>& table, int entry);
// Whether the entry may write configuration: the administrator (entry 0) always may.
bool userMaySetParameters(const std::vector<uint8_t>& table, int entry);

}  // namespace mvdevsim::detail
