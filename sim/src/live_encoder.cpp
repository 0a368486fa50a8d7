#include "live_encoder.h"

#include <mvdevsim/sim.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace mvdevsim {

// The shared loop of one picture size: the coded pictures of every place in the loop, made on
// first need (by whichever stream needs one first), and the scenes of the places where a second
// begins, from which the streams make their key pictures.
class LiveLoop {
 public:
  LiveLoop(int width, int height, size_t maxPayload)
      : width_(width), height_(height), encoder_(width, height, settingsFor(width, height, maxPayload)) {
    // Sized once: a reference handed out stays valid while later places are added.
    coded_.reserve(kLiveLoopFrames);
  }

  // The coded picture at place `at` of the loop.
  const std::vector<uint8_t>& coded(int at) {
    std::lock_guard lock(lock_);
    while (static_cast<int>(coded_.size()) <= at) {
      const int next = static_cast<int>(coded_.size());
      coded_.push_back(encoder_.encode(liveScenePicture(width_, height_, next), next % kLiveFramesPerSecond == 0).payload);
    }
    return coded_[static_cast<size_t>(at)];
  }

  // The scene at place `at` (a second's first picture), the caption box empty.
  mv::videoenc::Picture keyScene(int at) {
    std::lock_guard lock(lock_);
    auto it = keyScenes_.find(at);
    if (it == keyScenes_.end()) it = keyScenes_.emplace(at, liveScenePicture(width_, height_, at)).first;
    return it->second;
  }

 private:
  static mv::videoenc::EncoderSettings settingsFor(int width, int height, size_t maxPayload) {
    mv::videoenc::EncoderSettings s;
    s.maxPayload = maxPayload;
    s.keyInterval = kLiveFramesPerSecond;
    const LiveCaptionBlock b = liveCaptionBlock(width, height);
    s.frozenCols = b.cols;
    s.frozenRows = b.rows;
    s.keepDescription = false;
    return s;
  }

  int width_, height_;
  std::mutex lock_;
  mv::videoenc::VideoEncoder encoder_;
  std::vector<std::vector<uint8_t>> coded_;
  std::map<int, mv::videoenc::Picture> keyScenes_;
};

namespace {

std::shared_ptr<LiveLoop> loopFor(int width, int height, size_t maxPayload) {
  static std::mutex lock;
  static auto* loops = new std::map<std::pair<int, int>, std::shared_ptr<LiveLoop>>;  // for the process
  std::lock_guard guard(lock);
  auto& l = (*loops)[{width, height}];
  if (!l) l = std::make_shared<LiveLoop>(width, height, maxPayload);
  return l;
}

mv::videoenc::EncoderSettings ownSettings(size_t maxPayload) {
  mv::videoenc::EncoderSettings s;
  s.maxPayload = maxPayload;
  s.keyInterval = 0;  // keys are asked for
  s.keepDescription = false;
  return s;
}

}  // namespace

LiveEncoder::LiveEncoder(int channel, int width, int height, uint32_t startSeconds, size_t maxPayload)
    : channel_(channel), width_(width), height_(height), start_(startSeconds),
      loop_(loopFor(width, height, maxPayload)), own_(width, height, ownSettings(maxPayload)) {}

LiveEncoder::~LiveEncoder() = default;

LiveEncoder::Coded LiveEncoder::encode(int frame, bool forceKey) {
  if (frame < 0) throw std::invalid_argument("negative picture number");
  const int at = frame % kLiveLoopFrames;
  const bool secondStarts = at % kLiveFramesPerSecond == 0;
  Coded out;
  if (secondStarts || forceKey) {
    // The shared pictures of this second were coded after a key picture that differs from this
    // one only inside the caption box, which they neither change nor predict from.
    mv::videoenc::Picture p = secondStarts ? loop_->keyScene(at) : liveScenePicture(width_, height_, frame);
    drawLiveCaption(p, channel_, frame, start_);
    out.payload = own_.encode(p, true).payload;
    out.key = true;
    // A key picture in mid-second has no shared pictures after it: the rest of the second is
    // coded here.
    ownUntil_ = secondStarts ? 0 : frame - at % kLiveFramesPerSecond + kLiveFramesPerSecond;
    return out;
  }
  if (frame < ownUntil_) {
    out.payload = own_.encode(livePicture(channel_, width_, height_, frame, start_), false).payload;
    return out;
  }
  out.payload = loop_->coded(at);
  return out;
}

}  // namespace mvdevsim
