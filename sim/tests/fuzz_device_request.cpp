// Device requests and attach frames from a library are outside input to the device: any bytes
// must be answered or refused without reading past them.
#include "../src/device_control.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mvdevsim::DeviceConfig cfg = [] {
    mvdevsim::DeviceConfig c;
    c.deviceType = 40;
    c.ipChannels = 2;
    c.alarmOut = 2;
    return c;
  }();
  mvdevsim::detail::DeviceHooks h;
  h.dropAllLinks = [] {};
  h.dropStreams = [](int32_t) { return 0; };
  h.streamPeers = [](int32_t) { return std::vector<std::string>{"127.0.0.1"}; };
  h.restoreRecords = [] {};
  h.addEvent = [](mvdevsim::Event) {};
  h.boundPort = [] { return uint16_t{8000}; };
  h.readRecord = [](uint32_t command, int32_t) {
    return command == MVNET_GET_HDCFG ? mvdevsim::detail::defaultHdRecord(cfg) : std::vector<uint8_t>{};
  };
  h.editRecord = [](uint32_t, const std::function<void(std::vector<uint8_t>&)>& edit) {
    auto rec = mvdevsim::detail::defaultHdRecord(cfg);
    edit(rec);
  };
  mvdevsim::detail::DeviceControl dc(cfg, h);
  dc.setRestartDelayMs(0);
  mvnet::proto::Frame f;
  f.type = (size > 0 && (data[0] & 1)) ? mvnet::proto::kAlarmAttach : mvnet::proto::kDeviceRequest;
  f.payload.assign(data, data + size);
  // A request whose op byte the fuzzer chose; replies go to no socket (fd -1).
  dc.request(-1, f, "fuzz");
  std::stop_source stop;
  stop.request_stop();
  dc.attach(stop.get_token(), -1, f);
  return 0;
}
