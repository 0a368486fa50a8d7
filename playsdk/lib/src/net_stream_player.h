// Stream mode 1: fed bytes are split into whole frames and filed into a video ring and an audio
// ring; the player's own thread lines the two up on their stamps against the tick clock, decodes
// and shows the video and plays the audio. The feeding thread never decodes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace qxplay {

inline constexpr uint32_t kMinVideoRing = 1638400;
inline constexpr uint32_t kMinAudioRing = 28672;
inline constexpr uint32_t kFrameBufferBytes = 204800;  // largest frame the player reads out

// A circular store of whole frames (header then payload) with its own lock. One byte of the
// storage stays unused so a full ring never looks empty.
class StreamRingBuffer {
 public:
  virtual ~StreamRingBuffer() = default;
  // False when the storage cannot be had (the ring is then unusable).
  bool valid() const { return storage_ != nullptr; }
  uint32_t capacity() const { return capacity_; }
  uint32_t frameLimit() const { return frameLimit_; }
  uint32_t used() const;
  uint32_t freeBytes() const { return capacity_ - used(); }
  // n bytes or nothing: n, or 0 when they do not fit.
  uint32_t write(const uint8_t* data, uint32_t n);
  // One whole frame into out: its size; 0 when not all of it is here yet; -1 when it passes the
  // frame limit and -2 when it passes outSize (such a frame is removed: see dropped()).
  int readFrame(uint8_t* out, uint32_t outSize);
  uint64_t dropped() const { return dropped_; }
  void clear();

 protected:
  StreamRingBuffer(uint32_t capacity, uint32_t frameLimit);

 private:
  uint32_t usedLocked() const { return write_ >= read_ ? write_ - read_ : storageSize_ - read_ + write_; }
  void copyOut(uint32_t from, uint8_t* out, uint32_t n) const;

  std::unique_ptr<uint8_t[]> storage_;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  uint32_t capacity_ = 0;
  uint32_t storageSize_ = 0;
  mutable std::mutex lock_;
  uint32_t frameLimit_ = 0;
  uint64_t dropped_ = 0;
};

class VideoRing final : public StreamRingBuffer {
 public:
  explicit VideoRing(uint32_t size) : StreamRingBuffer(size, size) {}
};
class AudioRing final : public StreamRingBuffer {
 public:
  explicit AudioRing(uint32_t size)
      : StreamRingBuffer(size, size < kMinAudioRing ? kMinAudioRing : size) {}
};

// Where the splitter stands between two feeds.
struct SplitState {
  uint8_t header[16] = {};
  uint32_t collected = 0;  // header bytes held (the first up to four are the sync word)
  bool inFrame = false;
  bool headerFiled = false;
  uint32_t payloadLeft = 0;
};

class NetStreamPlayer {
 public:
  NetStreamPlayer() = default;
  ~NetStreamPlayer() { stop(); }
  NetStreamPlayer(const NetStreamPlayer&) = delete;
  NetStreamPlayer& operator=(const NetStreamPlayer&) = delete;

  void setPort(int port) { port_ = port; }
  int port() const { return port_; }

  // Makes both rings and the (paused) thread; false when any of them cannot be had.
  bool start(uint32_t size, uint8_t* picture);
  // Ends and joins the thread and frees the rings. Called on the thread itself (from its
  // callback) it only ends it: the thread and its rings are kept until a later join.
  void stop();
  void pause();
  void resume();
  // One cycle of a paused player: the next video frame is shown at once, without sound.
  void step();
  void faster();
  void slower();
  // Stop and start again with the same size, keeping speed and run state; 1 also when stopped.
  bool restart();
  // Bytes held in both rings.
  uint32_t bytesWaiting() const;
  // The splitter: 1 taken (all of it), 0 nothing taken (rings full or not running).
  int feed(const uint8_t* data, uint32_t n);
  // The next feed starts collecting a whole header.
  void resetSplit();

  uint32_t state() const { return state_; }
  float speed() const { return speed_; }
  uint32_t totalSize() const { return totalSize_; }
  uint32_t videoRingCapacity() const;
  uint32_t audioRingCapacity() const;
  uint64_t droppedFrames() const;

 private:
  void run(std::stop_token stop, StreamRingBuffer* videoRing, StreamRingBuffer* audioRing);
  // Joins a thread ended from its own callback, then frees its rings (unless called on it).
  void reapRetired();
  // Waits up to ms or until stopped; false once stopped.
  bool nap(int ms);
  // Waits while paused; true when this cycle is a single step.
  bool holdWhilePaused();
  void showVideo(uint8_t* frame);
  void playAudio(uint8_t* frame);
  void makeDecoderFor(uint8_t pictureFormat);

  int port_ = 0;
  std::atomic<uint32_t> state_{0};
  std::atomic<float> speed_{1.0f};
  uint32_t totalSize_ = 0;
  uint32_t audioSize_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint8_t* picture_ = nullptr;
  SplitState split_;
  std::mutex feedLock_;
  mutable std::mutex ringsLock_;  // guards the ring pointers against a stop while feeding
  std::unique_ptr<StreamRingBuffer> video_;
  std::unique_ptr<StreamRingBuffer> audio_;
  std::mutex waitLock_;
  std::condition_variable_any wake_;
  uint32_t steps_ = 0;
  std::jthread thread_;
  std::jthread retired_;
  std::unique_ptr<StreamRingBuffer> retiredVideo_;
  std::unique_ptr<StreamRingBuffer> retiredAudio_;
  uint32_t clock_ = 0;
  uint32_t base_ = 0;
};

}  // namespace qxplay
