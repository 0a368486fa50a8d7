/*
 * Serves the front-panel, configuration-file and firmware requests of a simulated device. An
 * uploaded file is staged per session, so PutBegin, the chunks in order and then ApplyConfigFile
 * or StartUpgrade must come on the same session. The verdict on a firmware pack is reached when
 * the upgrade starts, but the client learns it by polling, and the first poll that reports success
 * installs the new version. One mutex guards the changing state, and the hooks are called without
 * it held.
 */
#include "device_tools.h"

#include "device_control.h"

#include <mvnet/channel_records.h>

#include <algorithm>
#include <cstring>

namespace mvdevsim::detail {

using namespace mvnet;
using proto::DeviceOp;
using namespace status;
using namespace toolstatus;

namespace {

constexpr int kStepPercent = 10;
constexpr int kLastKeyCode = 255;

// The firmware limit counts the header as well as the payload. Any kind but the configuration file
// gets that limit, so put checks the kind first.
uint32_t limitOf(int32_t kind) {
  return kind == proto::kPutConfigFile ? kMaxConfigFileBytes
                                       : static_cast<uint32_t>(kFirmwareHeaderSize) + kFirmwareMaxPayload;
}

}  // namespace

DeviceTools::DeviceTools(const DeviceConfig& cfg, ToolHooks hooks) : cfg_(cfg), hooks_(std::move(hooks)) {}

// Relies on the tool operations being numbered in one run from ClickKey to UpgradeState. A new one
// has to fall inside that run to be recognised here.
bool DeviceTools::owns(uint32_t op) {
  return op >= static_cast<uint32_t>(DeviceOp::ClickKey) && op <= static_cast<uint32_t>(DeviceOp::UpgradeState);
}

// Without a userHasRight hook, each user has all rights.
bool DeviceTools::may(const std::string& user, size_t right) const {
  return !hooks_.userHasRight || hooks_.userHasRight(user, right);
}

uint32_t DeviceTools::handle(int fd, const proto::DeviceRequestMsg& req, std::span<const uint8_t> in,
                             std::vector<uint8_t>* out, const std::string& user, bool* rebootAfter) {
  *rebootAfter = false;
  switch (static_cast<DeviceOp>(req.op)) {
    case DeviceOp::ClickKey: {
      if (req.arg[0] < 1 || req.arg[0] > kLastKeyCode) return kParameterError;
      std::lock_guard lk(m_);
      keys_.push_back(req.arg[0]);
      return kOk;
    }
    case DeviceOp::LockPanel:
    case DeviceOp::UnLockPanel: {
      std::lock_guard lk(m_);
      locked_ = static_cast<DeviceOp>(req.op) == DeviceOp::LockPanel;
      return kOk;
    }
    case DeviceOp::GetConfigFile: {
      ConfigFile f;
      // applyConfig compares these four numbers when the file comes back, so it is accepted only
      // by a device of the same type and channel layout.
      f.layout = {static_cast<uint32_t>(cfg_.deviceType), static_cast<uint32_t>(cfg_.analogChannels),
                  static_cast<uint32_t>(cfg_.ipChannels), static_cast<uint32_t>(cfg_.startChannel)};
      if (hooks_.exportRecords) f.records = hooks_.exportRecords();
      *out = writeConfigFile(f);
      // The announced size is an upper bound here because the file's length varies with its
      // records, whereas UpgradeState demands an exact size.
      return out->size() <= req.outSize ? kOk : kSizeError;
    }
    case DeviceOp::PutBegin:
    case DeviceOp::PutChunk: return put(fd, req, in, user);
    case DeviceOp::ApplyConfigFile:
      if (!may(user, mvnet::chanrec::kRightSetParameters)) return kNoRight;
      return applyConfig(fd, user, rebootAfter);
    case DeviceOp::StartUpgrade:
      if (!may(user, kRightUpgradeFormat)) return kNoRight;
      return startUpgrade(fd);
    case DeviceOp::UpgradeState:
      if (req.outSize != sizeof(proto::UpgradeStateMsg)) return kSizeError;
      return upgradeState(fd, out, rebootAfter);
    default: return kUnsupported;
  }
}

uint32_t DeviceTools::put(int fd, const proto::DeviceRequestMsg& req, std::span<const uint8_t> in,
                          const std::string& user) {
  const int32_t kind = req.arg[0];
  if (kind != proto::kPutConfigFile && kind != proto::kPutFirmware) return kParameterError;
  // The right is checked again for each piece, so a user who loses it midway cannot go on sending.
  if (!may(user, kind == proto::kPutConfigFile ? mvnet::chanrec::kRightSetParameters : kRightUpgradeFormat)) return kNoRight;
  std::lock_guard lk(m_);
  // A new PutBegin replaces whatever this session had staged, finished or not.
  if (static_cast<DeviceOp>(req.op) == DeviceOp::PutBegin) {
    const uint32_t total = static_cast<uint32_t>(req.arg[1]);
    // The signed argument is tested as well, since a negative size would become a huge total once
    // converted.
    if (req.arg[1] <= 0 || total > limitOf(kind)) return kParameterError;
    // Memory grows with what is sent, not with what a client announces.
    staged_[fd] = Staged{kind, total, {}};
    return kOk;
  }
  auto it = staged_.find(fd);
  if (it == staged_.end() || it->second.kind != kind) return kParameterError;
  // The second argument of a chunk is its offset. With 1000 of 1500 bytes staged, the next chunk
  // must say 1000 and bring at most 500. The subtraction cannot wrap because the staged bytes
  // never exceed the total.
  Staged& s = it->second;
  // Pieces come in order and never past the size announced.
  if (static_cast<uint32_t>(req.arg[1]) != s.bytes.size() || in.size() > s.total - s.bytes.size()) {
    // One wrong piece drops the whole file, and the client has to start over with PutBegin.
    staged_.erase(it);
    return kParameterError;
  }
  s.bytes.insert(s.bytes.end(), in.begin(), in.end());
  return kOk;
}

// The caller must hold m_. Only a complete file of the right kind is handed out, and it leaves the
// staging map, so one upload serves one use; an incomplete file stays and can still be continued.
std::optional<std::vector<uint8_t>> DeviceTools::takeStaged(int fd, int32_t kind) {
  auto it = staged_.find(fd);
  if (it == staged_.end() || it->second.kind != kind || it->second.bytes.size() != it->second.total)
    return std::nullopt;
  auto bytes = std::move(it->second.bytes);
  staged_.erase(it);
  return bytes;
}

uint32_t DeviceTools::applyConfig(int fd, const std::string& user, bool* rebootAfter) {
  std::optional<std::vector<uint8_t>> bytes;
  {
    std::lock_guard lk(m_);
    bytes = takeStaged(fd, proto::kPutConfigFile);
  }
  // The staged file is already gone at this point, so after any failure below the client has to
  // send it again.
  if (!bytes) return kParameterError;
  auto file = readConfigFile(*bytes);
  if (!file) return kBadFile;
  const ConfigLayout mine{static_cast<uint32_t>(cfg_.deviceType), static_cast<uint32_t>(cfg_.analogChannels),
                          static_cast<uint32_t>(cfg_.ipChannels), static_cast<uint32_t>(cfg_.startChannel)};
  if (!(file->layout == mine)) return kFileMismatch;
  bool restart = false;
  const uint32_t st = hooks_.importRecords ? hooks_.importRecords(file->records, user, &restart) : kUnsupported;
  if (st != kOk) return st;
  {
    std::lock_guard lk(m_);
    ++imports_;
  }
  // A recorder of type 90 restarts to take its new configuration.
  *rebootAfter = restart || cfg_.deviceType == 90;
  return kOk;
}

uint32_t DeviceTools::startUpgrade(int fd) {
  std::lock_guard lk(m_);
  // The map holds at most one upgrade, so looking at the first is enough. An upgrade counts as
  // running until its end has been told to the session that started it, or that session closes.
  // Being checked before takeStaged, a busy answer leaves the staged file in place for another
  // try.
  if (!upgrades_.empty() && !upgrades_.begin()->second.reported) return kUpgradeBusy;
  auto bytes = takeStaged(fd, proto::kPutFirmware);
  if (!bytes) return kParameterError;
  Upgrade u;
  u.started = std::chrono::steady_clock::now();
  // A pack that is damaged, for another device type or in another language does not fail this
  // request. It is answered with kOk, and the refusal shows in the first upgradeState.
  auto pack = readFirmwarePack(*bytes);
  if (!pack || pack->deviceType != static_cast<uint32_t>(cfg_.deviceType))
    u.finalState = proto::kUpgradeFailed;
  else if (pack->language != language_)
    u.finalState = proto::kUpgradeLanguage;
  else
    u.pack = std::move(*pack);
  // A state set through setUpgradeOutcome takes the place of the verdict reached above.
  if (outcome_) u.finalState = *outcome_;
  upgrades_.clear();
  upgrades_[fd] = std::move(u);
  return kOk;
}

uint32_t DeviceTools::upgradeState(int fd, std::vector<uint8_t>* out, bool* rebootAfter) {
  proto::UpgradeStateMsg msg{};
  bool install = false;
  FirmwarePack pack;
  {
    std::lock_guard lk(m_);
    auto it = upgrades_.find(fd);
    if (it == upgrades_.end()) return kParameterError;
    Upgrade& u = it->second;
    // A file the device refuses ends at once; a good one is written step by step.
    const auto elapsed = std::chrono::steady_clock::now() - u.started;
    // Only whole steps count: 250 ms at 100 ms a step are 2 steps, or 20 percent. A step time of 0
    // or less finishes the upgrade at the first poll.
    const int64_t steps = stepMs_ <= 0 ? 100 : elapsed / std::chrono::milliseconds(stepMs_);
    // The limit of 100 is applied in 64 bits, before the conversion to int, so a client that polls
    // very late still gets 100.
    const int progress = static_cast<int>(std::min<int64_t>(100, steps * kStepPercent));
    const bool refused = u.finalState == proto::kUpgradeFailed || u.finalState == proto::kUpgradeLanguage;
    if (!refused && progress < 100) {
      msg = {proto::kUpgrading, progress};
    } else {
      msg = {u.finalState, refused ? 0 : 100};
      // The reported flag makes the installation happen once; later polls just repeat the final
      // state.
      if (!u.reported && u.finalState == proto::kUpgradeSucceeded) {
        install = true;
        pack = std::move(u.pack);
        installed_.installs++;
        installed_.deviceType = pack.deviceType;
        installed_.language = pack.language;
        installed_.version = pack.version;
        installed_.buildDate = pack.buildDate;
        installed_.payloadBytes = pack.payload.size();
        installed_.payloadSha256 = sha256(pack.payload);
      }
      u.reported = true;
    }
  }
  if (install) {
    if (hooks_.installVersion) hooks_.installVersion(pack.version, pack.buildDate);
    *rebootAfter = true;  // on the new firmware once the answer has gone
  }
  out->resize(sizeof(msg));
  std::memcpy(out->data(), &msg, sizeof(msg));
  return kOk;
}

// Closing also frees the device for an upgrade from another session. The system reuses descriptor
// numbers, so entries left behind would pass to the next session with the same fd.
void DeviceTools::linkClosed(int fd) {
  std::lock_guard lk(m_);
  staged_.erase(fd);
  upgrades_.erase(fd);
}

std::vector<int> DeviceTools::keyLog() const {
  std::lock_guard lk(m_);
  return keys_;
}
bool DeviceTools::panelLocked() const {
  std::lock_guard lk(m_);
  return locked_;
}
FirmwareInstall DeviceTools::firmware() const {
  std::lock_guard lk(m_);
  return installed_;
}
int DeviceTools::configImports() const {
  std::lock_guard lk(m_);
  return imports_;
}
// Takes effect on a running upgrade too, because each poll works out the progress anew from the
// start time.
void DeviceTools::setUpgradeStepMs(int ms) {
  std::lock_guard lk(m_);
  stepMs_ = ms;
}
// Read only when an upgrade starts, so one already running keeps its result. Passing nullopt
// brings back the verdict of the checks.
void DeviceTools::setUpgradeOutcome(std::optional<int32_t> state) {
  std::lock_guard lk(m_);
  outcome_ = state;
}
void DeviceTools::setLanguage(uint32_t language) {
  std::lock_guard lk(m_);
  language_ = language;
}

}  // namespace mvdevsim::detail
