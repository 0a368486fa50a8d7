// Firmware upgrade: a library thread sends the pack in pieces, hands it over and polls the
// device's state until it ends; the caller reads the state and progress it last heard.
#include "device_tools.h"

#include "local_file.h"

#include <mvnet/proto_tools.h>

using namespace mvnet;
using namespace mvnet::detail;
using proto::DeviceOp;

namespace {

constexpr int kPollMs = 50;
constexpr size_t kMaxPack = (8u << 20) + 64;

struct Upgrade {
  LONG loginId = -1;
  std::atomic<int> state{proto::kUpgrading};
  std::atomic<int> progress{0};
  std::jthread thread;
};

struct Upgrades {
  std::mutex m;
  LONG next = 0;
  std::map<LONG, std::shared_ptr<Upgrade>> byHandle;
};
Upgrades& upgrades() {
  static Upgrades* u = new Upgrades;  // outlives static destruction of callers
  return *u;
}

bool linkError(DWORD err) {
  return err == MVNET_SEND_FAILED || err == MVNET_RECEIVE_FAILED || err == MVNET_CONNECT_FAILED ||
         err == MVNET_INVALID_HANDLE || err == MVNET_BAD_DATA || err == MVNET_NOT_INITIALISED;
}

// The session's count of new links, or -1 when it is gone. The device keeps an upgrade with the
// link it came on, so a link made again mid-way has lost it. A reply that came is the original
// link's while no new link was made, even when that link broke just after it (a device restarts
// once it has said its upgrade is done); a link broken now (`usableOnly`) takes no more requests.
int64_t linkCount(LONG loginId, bool usableOnly = false) {
  auto s = findSession(loginId);
  if (!s) return -1;
  std::lock_guard lk(s->io);
  return usableOnly && s->broken ? int64_t{-1} : int64_t{s->relogins};
}
int64_t linkNow(LONG loginId) { return linkCount(loginId, true); }

// `link` is the session's link when the caller asked for the upgrade.
void run(std::stop_token st, Upgrade& u, std::vector<uint8_t> pack, int64_t link) {
  // A refusal on a link made again mid-way is the new link's not knowing the upgrade.
  auto end = [&](DWORD err) {
    u.state = linkError(err) || linkNow(u.loginId) != link ? proto::kUpgradeLinkLost : proto::kUpgradeFailed;
  };
  if (link < 0) return end(MVNET_RECEIVE_FAILED);
  // Nothing of it goes on a link made again after the caller asked.
  DWORD err = putFile(u.loginId, proto::kPutFirmware, pack, st, [&] { return linkNow(u.loginId) == link; });
  if (err == MVNET_NOERROR && linkCount(u.loginId) != link) err = MVNET_RECEIVE_FAILED;
  if (err == MVNET_NOERROR) err = deviceRequest(u.loginId, DeviceOp::StartUpgrade, 0, {}, 0, {}, nullptr, 0);
  if (err == MVNET_NOERROR && linkCount(u.loginId) != link) err = MVNET_RECEIVE_FAILED;
  if (err != MVNET_NOERROR) return end(err);
  while (!st.stop_requested()) {
    proto::UpgradeStateMsg msg{};
    err = deviceRequest(u.loginId, DeviceOp::UpgradeState, 0, {}, 0, {}, &msg, sizeof(msg));
    if (err == MVNET_NOERROR && linkCount(u.loginId) != link) err = MVNET_RECEIVE_FAILED;
    if (err != MVNET_NOERROR) return end(err);
    u.progress = std::clamp(msg.progress, 0, 100);
    u.state = msg.state;
    if (msg.state != proto::kUpgrading) return;
    if (!pauseFor(st, kPollMs)) return;
  }
}

std::shared_ptr<Upgrade> find(LONG handle) {
  std::lock_guard lk(upgrades().m);
  auto it = upgrades().byHandle.find(handle);
  return it == upgrades().byHandle.end() ? nullptr : it->second;
}

}  // namespace

namespace mvnet::detail {

void stopUpgradesOf(LONG loginId) {
  std::vector<std::shared_ptr<Upgrade>> ending;
  {
    std::lock_guard lk(upgrades().m);
    for (auto it = upgrades().byHandle.begin(); it != upgrades().byHandle.end();) {
      if (loginId < 0 || it->second->loginId == loginId) {
        ending.push_back(it->second);
        it = upgrades().byHandle.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& u : ending) u->thread = std::jthread();  // asked to stop and joined, outside the lock
}

}  // namespace mvnet::detail

MVNET_API LONG MVNET_Upgrade(LONG loginId, char* fileName) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  if (!findSession(loginId)) return fail(MVNET_INVALID_HANDLE), -1;
  std::vector<uint8_t> pack;
  if (DWORD e = readLocalFile(fileName, kMaxPack, &pack); e != MVNET_NOERROR) return fail(e), -1;
  auto u = std::make_shared<Upgrade>();
  u->loginId = loginId;
  const int64_t link = linkNow(loginId);
  LONG handle;
  {
    std::lock_guard lk(upgrades().m);
    for (const auto& [h, other] : upgrades().byHandle)
      if (other->loginId == loginId && other->state == proto::kUpgrading) return fail(MVNET_UPGRADE_BUSY), -1;
    handle = upgrades().next;
    upgrades().next = handle == std::numeric_limits<LONG>::max() ? 0 : handle + 1;
    upgrades().byHandle[handle] = u;
    // The thread holds the record by reference: it is joined before the record goes.
    u->thread = std::jthread([raw = u.get(), pack = std::move(pack), link](std::stop_token st) mutable {
      run(st, *raw, std::move(pack), link);
    });
  }
  logLine(2, "login %d: upgrade %d started", loginId, handle);
  ok();
  return handle;
}

MVNET_API int MVNET_GetUpgradeState(LONG upgradeHandle) {
  auto u = find(upgradeHandle);
  if (!u) return fail(MVNET_INVALID_HANDLE), -1;
  ok();
  return u->state;
}

MVNET_API int MVNET_GetUpgradeProgress(LONG upgradeHandle) {
  auto u = find(upgradeHandle);
  if (!u) return fail(MVNET_INVALID_HANDLE), -1;
  ok();
  return u->progress;
}

MVNET_API BOOL MVNET_CloseUpgradeHandle(LONG upgradeHandle) {
  std::shared_ptr<Upgrade> u;
  {
    std::lock_guard lk(upgrades().m);
    auto it = upgrades().byHandle.find(upgradeHandle);
    if (it == upgrades().byHandle.end()) return fail(MVNET_INVALID_HANDLE);
    if (it->second->state == proto::kUpgrading) return fail(MVNET_UPGRADE_BUSY);
    u = it->second;
    upgrades().byHandle.erase(it);
  }
  u->thread = std::jthread();
  return ok();
}
