// One simulated device's voice side: a link per audio channel, what each link received (decoded
// to 16 kHz PCM) and a tone the device speaks every 40 ms on every link. Owned by DeviceControl.
// Internal to sim/.
#pragma once

#include <mvnet/proto.h>
#include <mvnet/proto_voice.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace mvdevsim::detail {

class VoicePeer {
 public:
  using Token = std::array<uint8_t, mvnet::proto::kStreamTokenSize>;
  struct Grant {
    int channel = 0;  // 1 or 2
    int32_t coding = 0;
  };

  VoicePeer(int audioChannels, bool decoder) : audioChannels_(audioChannels), decoder_(decoder) {}

  // The VoiceStart request: the status, and the grant's token on success.
  uint32_t start(int32_t channel, int32_t coding, Token* token);
  // The state byte of audio channel `index` (0 or 1): 0 free, 1 held, 255 absent.
  uint8_t state(int index) const;
  // The decoder status request: the status and the record (talk byte 3364) for a decoder.
  uint32_t decoderStatus(std::vector<uint8_t>* out) const;
  // The grant a VoiceAttach frame's token names (taken; the channel now held by `fd`), or nothing.
  std::optional<Grant> admit(int fd, const mvnet::proto::Frame& f);
  // Lets go of an admitted channel whose link is not served after all.
  void release(const Grant& g);
  // Serves an admitted link until it ends, then lets go of the channel.
  void serve(std::stop_token st, int fd, const Grant& g);

  // --- control ---
  int links() const;
  std::vector<int16_t> received(int channel) const;
  bool waitReceived(int channel, size_t samples, int timeoutMs) const;
  void setTone(double hz);
  int drop();
  void refuseNextStart(uint32_t error);

 private:
  struct Held {
    int fd = -1;
    bool drop = false;
  };
  const int audioChannels_;
  const bool decoder_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::map<Token, std::pair<Grant, std::chrono::steady_clock::time_point>> grants_;
  std::array<std::optional<Held>, 2> held_;
  std::array<std::vector<int16_t>, 2> received_;
  double toneHz_ = 500;
  uint32_t refusal_ = 0;
};

}  // namespace mvdevsim::detail
