// Seeds of the frame fuzzer: what a device sends, framed by the protocol's own sender: a login
// challenge and result, a reply with data, and an alarm with its record, back to back.
#include <testsupport/fuzz_seeds.h>

#include <mvnet/proto.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

using namespace mvnet::proto;

// The bytes sendFrame puts on the wire for these frames.
std::vector<uint8_t> framed(std::initializer_list<std::pair<MsgType, std::vector<uint8_t>>> frames) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(1);
  uint32_t seq = 1;
  for (const auto& [type, payload] : frames)
    if (sendFrame(sv[0], type, seq++, payload, 1000) != IoResult::Ok) std::exit(1);
  ::close(sv[0]);
  std::vector<uint8_t> out;
  uint8_t buf[4096];
  ssize_t n;
  while ((n = ::read(sv[1], buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  ::close(sv[1]);
  return out;
}

template <class T>
std::vector<uint8_t> bytes(const T& v) {
  auto s = bytesOf(v);
  return {s.begin(), s.end()};
}

}  // namespace

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    ChallengeMsg challenge{};
    LoginResultMsg result{};
    result.info.analogChannelCount = 4;
    result.info.startChannel = 1;
    ReplyMsg reply{};
    std::vector<uint8_t> withData = bytes(reply);
    withData.insert(withData.end(), 16, 0x5A);
    corpus.add("login", framed({{MsgType::Challenge, bytes(challenge)}, {MsgType::LoginResult, bytes(result)},
                                {MsgType::Reply, withData}}));

    MVNET_ALARMINFO_V30 info{};
    info.alarmType = 3;
    info.channel[0] = 1;
    AlarmMsg head{};
    head.command = 0x4000;
    head.length = sizeof info;
    copyText(head.alarmer.serialNumber, sizeof head.alarmer.serialNumber, "MV0820080430001");
    copyText(head.alarmer.deviceName, sizeof head.alarmer.deviceName, "front");
    copyText(head.alarmer.deviceIP, sizeof head.alarmer.deviceIP, "127.0.0.2");
    std::vector<uint8_t> alarm = bytes(head);
    auto record = bytes(info);
    alarm.insert(alarm.end(), record.begin(), record.end());
    corpus.add("alarms", framed({{MsgType::Alarm, alarm}, {MsgType::Alarm, alarm}}));
  });
}
