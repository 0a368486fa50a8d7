// One simulated device's tools: the front panel (a log of pressed keys, the panel lock), the
// configuration file (export of every writable record, an import checked whole before any record
// changes) and the firmware upgrade (a pack taken in chunks, checked, its payload stored and
// hashed, never run; progress at a settable pace; the device restarts on the new version).
// Internal to sim/; DeviceControl hands it the requests of its operations.
#pragma once

#include <mvdevsim/sim.h>
#include <mvdevsim/tool_files.h>

#include <mvnet/proto_dev.h>
#include <mvnet/proto_tools.h>

#include "port_alarm_records.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mvdevsim::detail {

// Errors of these requests beyond DeviceControl's (the library's numbers).
namespace toolstatus {
constexpr uint32_t kUpgradeBusy = 47;    // an upgrade is already running on the device
constexpr uint32_t kBadFile = 48;        // the configuration file is damaged or names unknown records
constexpr uint32_t kFileMismatch = 49;   // the file is of another device type or channel layout
}  // namespace toolstatus

constexpr uint32_t kMaxConfigFileBytes = 4u << 20;

struct ToolHooks {
  std::function<std::vector<ConfigFileRecord>()> exportRecords;  // every writable record
  // Writes the records named as `user` (all or none); a status. *restart is set when a record
  // needs the device to restart once the answer has gone.
  std::function<uint32_t(const std::vector<ConfigFileRecord>&, const std::string& user, bool* restart)> importRecords;
  std::function<void(uint32_t version, uint32_t buildDate)> installVersion;
  std::function<bool(const std::string& user, size_t right)> userHasRight;
};

class DeviceTools {
 public:
  DeviceTools(const DeviceConfig& cfg, ToolHooks hooks);

  static bool owns(uint32_t op);
  // Serves one request of session `fd`; *rebootAfter is set when the device restarts once the
  // answer has gone (after a type-90 import, an import that changed the analogue enables, and when
  // an upgrade reports success).
  uint32_t handle(int fd, const mvnet::proto::DeviceRequestMsg& req, std::span<const uint8_t> in,
                  std::vector<uint8_t>* out, const std::string& user, bool* rebootAfter);
  // The session ended: what it was sending is dropped; an upgrade it started stops.
  void linkClosed(int fd);

  std::vector<int> keyLog() const;
  bool panelLocked() const;
  FirmwareInstall firmware() const;
  int configImports() const;
  void setUpgradeStepMs(int ms);
  void setUpgradeOutcome(std::optional<int32_t> state);
  void setLanguage(uint32_t language);

 private:
  struct Upgrade {
    std::chrono::steady_clock::time_point started;
    int32_t finalState = 1;  // what the upgrade ends with
    bool reported = false;   // its end has been told
    FirmwarePack pack;
  };
  struct Staged {
    int32_t kind = 0;
    uint32_t total = 0;
    std::vector<uint8_t> bytes;
  };
  uint32_t put(int fd, const mvnet::proto::DeviceRequestMsg& req, std::span<const uint8_t> in,
               const std::string& user);
  std::optional<std::vector<uint8_t>> takeStaged(int fd, int32_t kind);
  uint32_t applyConfig(int fd, const std::string& user, bool* rebootAfter);
  uint32_t startUpgrade(int fd);
  uint32_t upgradeState(int fd, std::vector<uint8_t>* out, bool* rebootAfter);
  bool may(const std::string& user, size_t right) const;

  const DeviceConfig cfg_;
  ToolHooks hooks_;
  mutable std::mutex m_;
  std::vector<int> keys_;
  bool locked_ = false;
  std::map<int, Staged> staged_;    // session fd -> the file it is sending
  std::map<int, Upgrade> upgrades_;  // session fd -> its upgrade (one a device)
  FirmwareInstall installed_;
  int imports_ = 0;
  int stepMs_ = 100;
  std::optional<int32_t> outcome_;
  uint32_t language_ = kLanguageChinese;
};

}  // namespace mvdevsim::detail
