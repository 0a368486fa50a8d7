// Simulated hardware decoders (device types 4, 20, 27, 28, 102). A decoder's decode channels are
// its channels (DeviceConfig analogChannels from startChannel). Each decode channel is a state
// machine, 0 sleeping, 1 connecting, 2 connected, 3 decoding: dynamic decoding and cycles log in
// to the source device with the record's account and pull its live channel, counting frames and
// bytes; passive decoding takes what the client pushes into a sink; remote playback plays a
// simulated recording of the source to its end (state 21). Every request is counted and can be
// made to fail once (failNext).
#pragma once

#include <mvnet/records.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mvdevsim {

bool isDecoderType(int deviceType);

// A cycle list a decode channel holds from the start ("cycle" key): the time each entry is held
// (in cycleUnitMs) and its sources; its switch starts off.
struct StartingCycle {
  struct Source {
    std::string address;
    int port = 8000;
    int channel = 1;
    std::string user = "admin";
    std::string password;
  };
  int decChan = 0;
  int holdUnits = 1;
  std::vector<Source> sources;
};
// A decode channel that waits in passive decoding from the start ("passive" key), as if a client
// had started it: its transport (0 TCP, 1 UDP), port and stream kind (1 real-time, 2 file).
struct StartingPassive {
  int decChan = 0;
  int transport = 0;
  int port = 9000;
  int kind = 1;
};

// Configuration keys: vgaOutputs, bncOutputs, vgaModes, bncModes and vgaResolutions (lists of
// numbers separated by commas), cycleUnitMs, playSeconds, playStepMs; cycle (repeatable: "DECCHAN, UNITS,
// ADDRESS:PORT:CHANNEL[:USER:PASSWORD], ..."), passive (repeatable: "DECCHAN, TRANSPORT, PORT,
// KIND"). Decode channels of cycle and passive lines the decoder does not have are left out.
struct DecoderConfig {
  int vgaOutputs = 1;
  int bncOutputs = 4;
  std::vector<int> vgaModes = {1, 4, 9, 16};  // every VGA output's picture modes
  std::vector<int> bncModes = {1, 4};
  std::vector<int> vgaResolutions = {1, 2, 3, 4, 5};  // supported resolution codes
  int cycleUnitMs = 1000;  // one unit of a cycle's time
  // Every simulated remote recording lasts playSeconds; one second of it plays in playStepMs of
  // real time. These defaults play a short recording fast, for tests; a decoder meant to be tried
  // by hand sets both (the shipped one: five minutes at their own pace, 1000 ms a second).
  int playSeconds = 10;
  int playStepMs = 100;
  // The device's own address, which the decoder's links to its sources come from (empty: any).
  std::string linkAddress;
  std::vector<StartingCycle> cycles;
  std::vector<StartingPassive> passives;
};

// One configuration key of a decoder: nullopt when it is none, else whether its value was good.
std::optional<bool> parseDecoderKey(DecoderConfig& cfg, const std::string& key,
                                    const std::string& value);

// A decode channel as the decoder now has it.
struct DecodeChannelState {
  uint32_t state = 0;   // 0..3
  uint32_t reason = 0;  // library error of the last failed link to a source, 0 = none
  uint64_t frames = 0;  // stream frames received from the source (or pushed, passive)
  uint64_t bytes = 0;
  uint32_t kind = 0;    // 0 dynamic, 1 cycle, 2 playback by time, 3 playback by file
  bool passive = false;
  int cycleEntry = -1;  // the cycle entry now shown, -1 = none
  int cycleSwitches = 0;  // entries switched to since the cycle started
  MVNET_PU_STREAMCFG source{};
};

constexpr size_t kPassiveHeadBytes = 1u << 20;
constexpr size_t kPassiveSendsKept = 4096;

// What one passive-decode handle received.
struct PassiveSink {
  int32_t handle = -1;
  int32_t decChan = 0;
  MVNET_MATRIX_PASSIVE_MODE mode{};
  bool open = false;
  uint64_t bytes = 0;
  uint64_t sends = 0;
  std::array<uint8_t, 32> sha256{};  // of every byte received, in order
  std::vector<uint8_t> head;          // the first kPassiveHeadBytes received
  std::vector<uint32_t> sendSizes;    // of the first kPassiveSendsKept sends
  std::vector<std::vector<uint8_t>> frames;  // whole StreamFrames found in the bytes
  std::vector<uint32_t> commands;            // passive play commands of its decode channel
};

struct RemotePlayState {
  MVNET_MATRIX_REMOTE_PLAY source{};
  bool set = false;
  bool playing = false;
  bool paused = false;
  uint32_t playedSeconds = 0;
  uint32_t state = 0;  // 21 = finished
  uint32_t reason = 0;  // login failure on the source
  std::vector<uint32_t> commands;
};

struct Logo {
  MVNET_MATRIX_LOGO_CFG cfg{};
  std::vector<uint8_t> picture;
  uint32_t shown = 0;  // 0 never switched, 1 shown, 2 hidden
};

class Decoder {
 public:
  // raise: tells the device's sessions of an exception (type, handle).
  Decoder(const DecoderConfig& cfg, int firstChannel, int channels, int deviceType,
          std::function<void(uint32_t, int32_t)> raise);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // A request of a logged-in session (mvnet/proto_matrix.h): the status it is answered with.
  uint32_t handleRequest(uint32_t op, int32_t channel, const int32_t args[4],
                         std::span<const uint8_t> in, std::vector<uint8_t>* out);
  // Ends every decode channel's links (the device stops).
  void stop();

  // --- control interface ---
  DecodeChannelState channel(int32_t decChan) const;
  bool waitForState(int32_t decChan, uint32_t state, int timeoutMs) const;
  bool waitForFrames(int32_t decChan, uint64_t frames, int timeoutMs) const;
  uint32_t decChanEnable(int32_t decChan) const;
  MVNET_MATRIX_DEC_CHAN_CFG decChanCfg(int32_t decChan) const;
  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loopInfo(int32_t decChan) const;
  uint32_t loopEnable(int32_t decChan) const;
  void setLoopEnable(int32_t decChan, uint32_t on);
  std::vector<PassiveSink> passiveSinks() const;
  bool waitForPassiveBytes(int32_t handle, uint64_t bytes, int timeoutMs) const;
  // The decoder ends a passive handle itself and tells the client (MVNET_EXCEPTION_PASSIVEDECODE).
  bool endPassive(int32_t handle);
  RemotePlayState remotePlay(int32_t decChan) const;
  MVNET_MATRIX_DISPLAY_CFG displayCfg(int32_t dispChan) const;
  bool hasDisplayCfg(int32_t dispChan) const;
  MVNET_MATRIX_TRAN_CHAN_INFO_V30 tranInfo() const;
  Logo logo(int32_t decChan) const;
  void setTalkState(uint8_t bits);
  std::vector<int32_t> lastDisplayControl() const;  // display channel, command, sub-window
  // The next request with this operation is answered with `error` (once).
  void failNext(uint32_t op, uint32_t error);
  // Requests with this operation so far.
  int calls(uint32_t op) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mvdevsim
