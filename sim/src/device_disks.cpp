// The device requests of disk format jobs and of the IP-camera protocol list, and the restart a
// device makes by itself.
#include "device_control.h"
#include "ip_access.h"

#include <mvnet/commands.h>
#include <mvnet/disk_records.h>
#include <mvnet/ip_protocols.h>

#include <cstring>

namespace mvdevsim::detail {

namespace proto = mvnet::proto;
using proto::DeviceOp;

// Whatever operation is not FormatDisk is handled as a progress query, so only the two format
// operations may be routed here. The request has to announce exactly the size of its answer, and
// out is written only on success.
uint32_t DeviceControl::diskRequest(const proto::DeviceRequestMsg& req, std::vector<uint8_t>* out) {
  if (static_cast<DeviceOp>(req.op) == DeviceOp::FormatDisk) {
    if (req.outSize != sizeof(proto::FormatJobMsg)) return status::kSizeError;
    const auto disks = diskNumbers(hooks_.readRecord ? hooks_.readRecord(MVNET_GET_HDCFG, 0) : std::vector<uint8_t>{});
    proto::FormatJobMsg started{};
    const uint32_t st = disks_.start(disks, req.arg[0], &started.job);
    if (st != status::kOk) return st;
    const auto* p = reinterpret_cast<const uint8_t*>(&started);
    out->assign(p, p + sizeof(started));
    return st;
  }
  if (req.outSize != sizeof(proto::FormatProgressMsg)) return status::kSizeError;
  proto::FormatProgressMsg where{};
  std::vector<int32_t> finished;
  const uint32_t st = disks_.progress(req.arg[0], &where, &finished);
  if (st != status::kOk) return st;
  // In this function the stored disk record changes only when a progress query reports finished
  // disks, so the poll itself brings the result of the format into the record.
  if (!finished.empty() && hooks_.editRecord)
    hooks_.editRecord(MVNET_GET_HDCFG, [&](std::vector<uint8_t>& rec) {
      for (int32_t d : finished) markFormatted(rec, d);
    });
  const auto* p = reinterpret_cast<const uint8_t*>(&where);
  out->assign(p, p + sizeof(where));
  return st;
}

uint32_t DeviceControl::ipcProtocolList(const proto::DeviceRequestMsg& req, std::vector<uint8_t>* out) {
  if (cfg_.ipChannels <= 0) return status::kNotSupported;
  if (req.outSize != sizeof(MVNET_IPC_PROTO_LIST)) return status::kSizeError;
  std::lock_guard lk(m_);
  // The default list is built on the first request that finds none stored, and later requests
  // return the same bytes.
  if (ipcProtocols_.empty()) ipcProtocols_ = defaultIpcProtocolList();
  *out = ipcProtocols_;
  return status::kOk;
}

bool DeviceControl::setIpcProtocolList(std::span<const uint8_t> list) {
  // Another size is refused and the stored list stays, because ipcProtocolList hands the bytes out
  // without checking them again.
  if (list.size() != sizeof(MVNET_IPC_PROTO_LIST)) return false;
  std::lock_guard lk(m_);
  ipcProtocols_.assign(list.begin(), list.end());
  return true;
}

void DeviceControl::reboot() {
  {
    // The inner block releases m_ before goDown runs.
    std::lock_guard lk(m_);
    ++reboots_;
  }
  goDown(true);
}

}  // namespace mvdevsim::detail
