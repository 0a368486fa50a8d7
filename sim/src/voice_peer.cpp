/*
 * Runs the voice links of one simulated device, from the request to the end of the link. start
 * checks a request and hands out a token, admit trades that token for the channel, and serve then
 * sends tone blocks and collects decoded audio until the link ends. serve and release expect a
 * grant that admit has returned, since admit is what marks the channel as held. One mutex guards
 * the grants, held channels, received samples, tone and pending refusal, and the condition
 * variable wakes waiters when samples arrive or a channel changes hands. Channels count from 1 in
 * requests and from 0 in the arrays.
 */
#include "voice_peer.h"

#include <mvnet/records.h>
#include <voicecodec/voice_codec.h>

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "device_control.h"

namespace mvdevsim::detail {

namespace proto = mvnet::proto;
using namespace status;

namespace {
constexpr int kVoicePollMs = 40;
constexpr size_t kMaxVoiceGrants = 16;
constexpr size_t kMaxKeptSamples = 16000 * 60;  // a minute of what each channel heard
constexpr uint32_t kChannelBusy = 25;  // MVNET_VOICE_CHANNEL_BUSY
}  // namespace

uint32_t VoicePeer::start(int32_t channel, int32_t coding, Token* token) {
  // Capped at 2 because held_ and received_ have two places, whatever count the device was given.
  if (channel < 1 || channel > std::min(audioChannels_, 2)) return kChannelError;
  if (coding != proto::kVoiceG726 && coding != proto::kVoiceMuLaw) return kParameterError;
  std::lock_guard lk(m_);
  // A planned refusal is used up by one request. It comes after the argument checks, so a request
  // with a bad channel or coding leaves it pending.
  if (refusal_) return std::exchange(refusal_, 0);
  if (held_[channel - 1]) return kChannelBusy;
  const auto now = std::chrono::steady_clock::now();
  // Old unused grants go before the count is taken, so abandoned requests don't use up the limit.
  std::erase_if(grants_, [&](const auto& g) { return now - g.second.second > kGrantLife; });
  if (grants_.size() >= kMaxVoiceGrants) return kTooManyLinks;
  proto::randomNonce(*token);
  grants_[*token] = {{channel, coding}, now};
  return kOk;
}

uint8_t VoicePeer::state(int index) const {
  if (index >= audioChannels_ || index > 1) return 255;
  std::lock_guard lk(m_);
  return held_[index] ? 1 : 0;
}

uint32_t VoicePeer::decoderStatus(std::vector<uint8_t>* out) const {
  if (!decoder_) return kNotSupported;
  MVNET_MATRIX_DEVICE_STATUS st{};
  // state() locks m_ on each call, so this method must not hold the lock itself. With both
  // channels held, talkState is 1 | 2 = 3.
  for (int i = 0; i < 2; ++i)
    if (state(i) == 1) st.talkState |= static_cast<uint8_t>(1u << i);
  auto b = proto::bytesOf(st);
  out->assign(b.begin(), b.end());
  return kOk;
}

std::optional<VoicePeer::Grant> VoicePeer::admit(int fd, const proto::Frame& f) {
  if (f.type != proto::kVoiceAttach || f.payload.size() != sizeof(Token)) return std::nullopt;
  Token t;
  std::memcpy(t.data(), f.payload.data(), t.size());
  std::lock_guard lk(m_);
  auto it = grants_.find(t);
  if (it == grants_.end()) return std::nullopt;
  Grant g = it->second.first;
  // Erased before the channel check, so a token works once even when the attach is then refused.
  // Two grants may exist for one channel; the first to attach wins.
  grants_.erase(it);
  if (held_[g.channel - 1]) return std::nullopt;  // another link took the channel meanwhile
  held_[g.channel - 1] = Held{fd, false};             // held from the moment the link is told
  cv_.notify_all();
  return g;
}

void VoicePeer::release(const Grant& g) {
  std::lock_guard lk(m_);
  held_[g.channel - 1].reset();
  cv_.notify_all();
}

void VoicePeer::serve(std::stop_token st, int fd, const Grant& g) {
  const int idx = g.channel - 1;
  voicecodec::FrameEncoder enc;
  voicecodec::FrameDecoder dec;
  voicecodec::LowPass toClient, fromClient;
  size_t phase = 0;
  auto next = std::chrono::steady_clock::now();
  proto::FrameReader reader;
  bool up = true;
  while (up && !st.stop_requested()) {
    // Speak: one 40 ms block of the tone, in the link's coding.
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      double hz;
      {
        std::lock_guard lk(m_);
        hz = toneHz_;
        // Relies on admit having filled held_[idx]. The flag ends the link here even if the socket
        // has not yet reported the shutdown.
        if (held_[idx]->drop) break;
      }
      std::vector<int16_t> pcm(voicecodec::kPcmFrameSamples);
      // phase carries on from block to block, so the sine has no jump at block edges while the
      // tone stays the same.
      for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * hz * double(phase + i) / voicecodec::kPcmRate));
      phase += pcm.size();
      // Mu-law takes one byte for every two 16 kHz samples, hence half the sample count.
      std::vector<uint8_t> out(g.coding == proto::kVoiceG726 ? voicecodec::kCodedFrameBytes : pcm.size() / 2);
      bool coded = true;
      if (g.coding == proto::kVoiceG726)
        coded = enc.encode(pcm.data(), out.data());
      else
        voicecodec::pcm16kToMuLaw(pcm.data(), pcm.size(), out.data(), toClient);
      // A block the encoder gives nothing for is skipped and the link goes on; a failed send ends
      // it.
      if (coded && proto::sendFrame(fd, proto::kVoiceData, 0, out, 1000) != proto::IoResult::Ok) break;
      next += std::chrono::milliseconds(40);
      // After a long stall the schedule restarts from now instead of sending a burst. With next at
      // 100 and now at 200, next becomes 140, which is still past, so it is set to 240.
      if (next < now) next = now + std::chrono::milliseconds(40);
    }
    // Listen until the next block is due.
    const int wait = static_cast<int>(std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count()));
    proto::Frame f;
    proto::IoResult r = reader.read(fd, &f, std::min(wait, kVoicePollMs));
    if (r == proto::IoResult::Timeout) continue;
    if (r != proto::IoResult::Ok) break;
    const auto size = static_cast<uint32_t>(f.payload.size());
    if (f.type != proto::kVoiceData || !proto::voiceDataFits(g.coding, size)) continue;
    std::vector<int16_t> pcm;
    if (g.coding == proto::kVoiceG726) {
      for (uint32_t at = 0; at < size; at += proto::kVoiceFrameBytes) {
        int16_t block[voicecodec::kPcmFrameSamples];
        // A block that fails to decode is left out; the others in the same frame are kept.
        if (dec.decode(f.payload.data() + at, block)) pcm.insert(pcm.end(), block, block + voicecodec::kPcmFrameSamples);
      }
    } else {
      pcm.resize(size * 2);
      voicecodec::muLawToPcm16k(f.payload.data(), size, pcm.data(), fromClient);
    }
    std::lock_guard lk(m_);
    auto& kept = received_[idx];
    // Once the limit would be passed the whole block is dropped, so the kept audio is the earliest
    // heard.
    if (kept.size() + pcm.size() <= kMaxKeptSamples) kept.insert(kept.end(), pcm.begin(), pcm.end());
    cv_.notify_all();
  }
  // Each break above leads here with its lock already given up, so release can take m_ again.
  release(g);
}

int VoicePeer::links() const {
  std::lock_guard lk(m_);
  return static_cast<int>(held_[0].has_value()) + static_cast<int>(held_[1].has_value());
}

std::vector<int16_t> VoicePeer::received(int channel) const {
  if (channel < 1 || channel > 2) return {};
  std::lock_guard lk(m_);
  return received_[channel - 1];
}

// Counts all samples kept on the channel so far, not those that arrive after the call. Returns
// false if the time runs out first.
bool VoicePeer::waitReceived(int channel, size_t samples, int timeoutMs) const {
  if (channel < 1 || channel > 2) return false;
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                      [&] { return received_[channel - 1].size() >= samples; });
}

void VoicePeer::setTone(double hz) {
  std::lock_guard lk(m_);
  toneHz_ = hz;
}

int VoicePeer::drop() {
  std::lock_guard lk(m_);
  int n = 0;
  for (auto& h : held_)
    if (h) {
      h->drop = true;
      ::shutdown(h->fd, SHUT_RDWR);
      ++n;
    }
  return n;
}

void VoicePeer::refuseNextStart(uint32_t error) {
  std::lock_guard lk(m_);
  refusal_ = error;
}

}  // namespace mvdevsim::detail
