// Device control inside the library: the session watcher (device notices, links that end while
// idle), arming links, transparent serial links, alarm delivery and device requests. Internal.
#pragma once

#include "library.h"

#include <mvnet/proto_dev.h>

namespace mvnet::detail {

constexpr size_t kMaxAlarmChans = 512;
constexpr size_t kMaxSerialChans = 512;
constexpr int kWatchPollMs = 50;

// An arming link or a transparent serial channel: its own connection and the thread reading it.
struct DeviceLink {
  enum class Kind { Alarm, Serial };
  Kind kind = Kind::Alarm;
  LONG id = -1;
  LONG loginId = -1;
  int fd = -1;  // closed by the thread when it ends; replaced (under wm) when made again
  LONG serialType = 0;  // as asked, for asking again after a drop
  std::string peerIP;
  std::mutex wm;  // one writer at a time (serial sends)
  std::mutex cbm;
  MVNET_SERIALDATACALLBACK serialCb = nullptr;
  DWORD serialUser = 0;
  std::atomic<bool> finished{false};
  std::atomic<bool> broken{false};
  std::jthread thread;
};

struct DevLib {
  std::mutex m;
  std::map<LONG, std::shared_ptr<DeviceLink>> alarmChans;
  std::map<LONG, std::shared_ptr<DeviceLink>> serialChans;
  // Links closed from their own thread: joined later from another one.
  std::vector<std::shared_ptr<DeviceLink>> zombies;
  std::atomic<DWORD> audioMode{1};
  std::jthread watcher;
};

DevLib& devlib();

// Started by MVNET_Init, stopped by MVNET_Cleanup.
void startDeviceWatch();
void stopDeviceWatch();
// Closes the arming and serial links of one login (every link when loginId < 0).
void closeDeviceLinksOf(LONG loginId);
// A frame that came on a session instead of a reply: true (and the notice raised) when it is a
// device notice.
bool handleNotice(const Session& s, const proto::Frame& f);
// The dotted address of the socket's peer ("" when unknown).
std::string peerAddress(int fd);
// Calls the message callback for one alarm: the alarmer's address is the real peer; a 0x1102
// record gets its picture pointer (and is dropped when its picture does not match its bytes).
void deliverAlarm(MVNET_MSGCALLBACK cb, void* user, proto::AlarmMsg& head, std::vector<char>& data,
                  const std::string& peerIP, LONG loginId);

// One device request on a login: the library error (0 on success); on success exactly
// outSize bytes were copied to out. With proto::kReplyUpTo in flags, out is a
// std::vector<uint8_t> that takes the reply data, at most outSize bytes.
DWORD deviceRequest(LONG loginId, proto::DeviceOp op, int32_t channel,
                    std::array<int32_t, 4> args, uint32_t flags,
                    std::span<const uint8_t> in, void* out, uint32_t outSize);
// A caller's DWORD as a request argument, bit for bit.
inline int32_t i32(DWORD v) { return static_cast<int32_t>(v); }
// Ends every search, download and playback of a login (all of them when loginId < 0).
void closeFilesOf(LONG loginId);
// Forgets the disk format handles of a login (all of them when loginId < 0).
void closeFormatHandlesOf(LONG loginId);
// The login and channel of a live stream's handle: false when there is no such stream.
bool realPlayTarget(LONG realHandle, LONG* loginId, LONG* channel);

}  // namespace mvnet::detail
