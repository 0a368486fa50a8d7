// Wave input and output through SDL's disk driver: capture reads a raw file this test writes,
// playback lands in another. A binary of its own, since SDL's driver is chosen once a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <audio/wave_in.h>
#include <win/sync.h>

namespace {

namespace fs = std::filesystem;

// Mono, 16 bits, 16 kHz: 2 bytes a sample, hence 32000 bytes a second.
WAVEFORMATEX pcm16k() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 18}; }

// A recognisable, non-repeating pattern: each block of 640 samples can be told apart.
std::vector<int16_t> pattern(size_t samples) {
  std::vector<int16_t> s(samples);
  // At 16 kHz the 1 kHz tone alone repeats every 16 samples; the added ramp of 0 to 996 makes
  // neighbouring cycles differ. The two fall into step again only after 16 * 997 = 15952 samples,
  // and the highest possible value, 8996, fits in 16 bits.
  for (size_t i = 0; i < samples; ++i)
    s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 16000) + static_cast<int>(i % 997));
  return s;
}

class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("wave_disk_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Two seconds of audio: 32000 samples, 64000 bytes.
    in_ = pattern(16000 * 2);
    std::ofstream(dir_ / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(in_.data()), static_cast<std::streamsize>(in_.size() * 2));
    // These have to be set before a test opens its first device, because ensureSdl starts SDL then
    // and keeps the driver it gets.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir_ / "in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "4", 1);  // faster than real time
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::vector<int16_t> in_;
};

// Buffers with a header for each. The headers point into data, so data must not be resized, and a
// Blocks must outlive the time its headers spend queued on a device.
struct Blocks {
  std::vector<std::vector<char>> data;
  std::vector<WAVEHDR> headers;
  Blocks(size_t n, size_t bytes) : data(n, std::vector<char>(bytes)), headers(n) {
    for (size_t i = 0; i < n; ++i) headers[i] = WAVEHDR{data[i].data(), static_cast<DWORD>(bytes), 0, 0, 0, 0, nullptr, 0};
  }
};

// Collects the captured bytes in the order WIM_DATA hands them over and queues each buffer again,
// as the client's sound-in class does.
struct Collector {
  // Guards messages and bytes: WIM_OPEN and WIM_CLOSE arrive on the thread that opens or closes
  // the device, WIM_DATA on its notifier thread.
  std::mutex lock;
  std::condition_variable cv;
  std::vector<UINT> messages;
  std::vector<char> bytes;
  size_t requeueUntil = 0;  // bytes after which buffers are no longer queued again

  static void CALLBACK proc(HWAVEIN dev, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* c = reinterpret_cast<Collector*>(instance);
    bool again = false;
    // Null for WIM_OPEN and WIM_CLOSE, so it is dereferenced only for WIM_DATA.
    auto* h = reinterpret_cast<WAVEHDR*>(p1);
    {
      std::lock_guard g(c->lock);
      c->messages.push_back(msg);
      if (msg == WIM_DATA) {
        EXPECT_TRUE(h->dwFlags & WHDR_DONE);
        c->bytes.insert(c->bytes.end(), h->lpData, h->lpData + h->dwBytesRecorded);
        // Decided after the append, so the block that reaches the limit is not queued again. With
        // a limit of 25600 and blocks of 1280, that is the twentieth.
        again = c->bytes.size() < c->requeueUntil;
      }
      c->cv.notify_all();
    }
    // The notifier has released the device's lock during the callback, so waveInAddBuffer can take
    // it here.
    if (again) EXPECT_EQ(waveInAddBuffer(dev, h, sizeof *h), MMSYSERR_NOERROR);
  }
  // Returns false if n bytes have not arrived within 20 seconds, so a stalled capture fails the
  // test instead of hanging it.
  bool waitBytes(size_t n) {
    std::unique_lock g(lock);
    return cv.wait_for(g, std::chrono::seconds(20), [&] { return bytes.size() >= n; });
  }
};

// The file's samples arrive in order, whole, through buffers queued again from the callback.
TEST_F(DiskAudio, CaptureDeliversTheFileInOrderThroughFunctionCallbacks) {
  Collector c;
  // 25600 bytes are 12800 samples, or 0.8 seconds of audio.
  c.requeueUntil = 1280 * 20;
  WAVEFORMATEX f = pcm16k();
  HWAVEIN dev = nullptr;
  ASSERT_EQ(waveInOpen(&dev, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Collector::proc),
                       reinterpret_cast<DWORD_PTR>(&c), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // Shows that the environment took effect and the dummy driver did not stand in.
  EXPECT_STREQ(audio::driverName(), "disk");
  // Six buffers of 40 ms each leave others queued while the callback handles one. Capture with an
  // empty queue drops audio, and a gap would break the comparison at the end.
  Blocks b(6, 1280);
  for (auto& h : b.headers) {
    ASSERT_EQ(waveInPrepareHeader(dev, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(dev, &h, sizeof h), MMSYSERR_NOERROR);
  }
  // A refused close changes nothing, so the same device goes on to record.
  EXPECT_EQ(waveInClose(dev), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInStart(dev), MMSYSERR_NOERROR);
  ASSERT_TRUE(c.waitBytes(1280 * 20));
  // The byte limit has been reached, so buffers handed back by the reset are not queued again and
  // the queue stays empty.
  ASSERT_EQ(waveInReset(dev), MMSYSERR_NOERROR);
  audio::CaptureStats s;
  ASSERT_TRUE(audio::captureStats(dev, &s));
  EXPECT_EQ(s.queued, 0u);
  for (auto& h : b.headers) {
    EXPECT_FALSE(h.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveInUnprepareHeader(dev, &h, sizeof h), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInClose(dev), MMSYSERR_NOERROR);
  std::lock_guard g(c.lock);
  EXPECT_EQ(c.messages.front(), WIM_OPEN);
  // waveInClose joins the notifier before sending WIM_CLOSE, so no WIM_DATA can follow it.
  EXPECT_EQ(c.messages.back(), WIM_CLOSE);
  // Capture may begin anywhere the driver was when recording started; what follows is the file.
  ASSERT_GE(c.bytes.size(), 1280u * 20);
  const char* file = reinterpret_cast<const char*>(in_.data());
  const size_t fileBytes = in_.size() * 2;
  // The first captured block locates the recording within the file.
  auto at = std::search(file, file + fileBytes, c.bytes.begin(), c.bytes.begin() + 1280);
  ASSERT_NE(at, file + fileBytes) << "first block is not from the file";
  size_t offset = static_cast<size_t>(at - file);
  // Captured bytes beyond the end of the file have nothing to match, so the comparison stops
  // there.
  size_t compare = std::min(c.bytes.size(), fileBytes - offset);
  EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(compare), at));
}

// An event callback is set for the data; nothing is recorded before waveInStart.
TEST_F(DiskAudio, EventCallbackSignalsFilledBuffers) {
  // An auto-reset event: each successful wait consumes the signal, so the next wait needs a new
  // notification.
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX f = pcm16k();
  HWAVEIN dev = nullptr;
  ASSERT_EQ(waveInOpen(&dev, 0, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(ev, 2000), WAIT_OBJECT_0);  // WIM_OPEN
  Blocks b(2, 640);
  for (auto& h : b.headers) {
    ASSERT_EQ(waveInPrepareHeader(dev, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(dev, &h, sizeof h), MMSYSERR_NOERROR);
  }
  // The capture device already runs and buffers are queued, so only the missing waveInStart keeps
  // the byte count at zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  audio::CaptureStats s;
  ASSERT_TRUE(audio::captureStats(dev, &s));
  EXPECT_EQ(s.bytesRecorded, 0u);
  ASSERT_EQ(waveInStart(dev), MMSYSERR_NOERROR);
  ASSERT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
  // Stop hands back the buffer being filled; reset the remaining one.
  ASSERT_EQ(waveInStop(dev), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInReset(dev), MMSYSERR_NOERROR);
  EXPECT_TRUE(b.headers[0].dwFlags & WHDR_DONE);
  // The first signal after the start comes only once a buffer is full, so this one holds all 640
  // bytes. How much the second holds depends on timing, so only its flag is checked.
  EXPECT_EQ(b.headers[0].dwBytesRecorded, 640u);
  EXPECT_TRUE(b.headers[1].dwFlags & WHDR_DONE);
  ASSERT_EQ(waveInClose(dev), MMSYSERR_NOERROR);
  CloseHandle(ev);
}

// Walks through the refusals in turn: format, device id, callback kind, then the states a header
// passes through, and finally a closed handle.
TEST_F(DiskAudio, RefusesBadOpensAndUnpreparedBuffers) {
  // Two channels of 16 bits need a block alignment of 2 * 16 / 8 = 4, not 2.
  WAVEFORMATEX bad{WAVE_FORMAT_PCM, 2, 16000, 32000, 2, 16, 0};  // block align does not match
  // Starts non-null to show that a failed open still clears the handle.
  HWAVEIN dev = reinterpret_cast<HWAVEIN>(1);
  EXPECT_EQ(waveInOpen(&dev, 0, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(dev, nullptr);
  WAVEFORMATEX f = pcm16k();
  EXPECT_EQ(waveInOpen(&dev, 3, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  // A function callback is requested with a null address.
  EXPECT_EQ(waveInOpen(&dev, 0, &f, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInOpen(&dev, 0, &f, 0, 0, 0x00010000 /* window */), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveInOpen(&dev, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  Blocks b(1, 640);
  EXPECT_EQ(waveInAddBuffer(dev, &b.headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  ASSERT_EQ(waveInPrepareHeader(dev, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(dev, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // The header is still queued; adding it twice would put the same memory in the queue two times.
  EXPECT_EQ(waveInAddBuffer(dev, &b.headers[0], sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInUnprepareHeader(dev, &b.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInReset(dev), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(dev), MMSYSERR_NOERROR);
  // The closed handle is no longer in the device set, so the call is refused before the device is
  // touched.
  EXPECT_EQ(waveInStart(dev), MMSYSERR_INVALHANDLE);
}

// Played audio lands in the disk driver's file, after a pause that holds the queue.
TEST_F(DiskAudio, PausedOutputHoldsItsQueueAndRestartPlaysIt) {
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX f = pcm16k();
  HWAVEOUT out = nullptr;
  // WAVE_ALLOWSYNC lies outside the callback bits and does not affect the open.
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(ev), 0, CALLBACK_EVENT | WAVE_ALLOWSYNC),
            MMSYSERR_NOERROR);
  ASSERT_EQ(WaitForSingleObject(ev, 2000), WAIT_OBJECT_0);  // WOM_OPEN
  ASSERT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
  // 3200 bytes are 1600 samples, or 100 ms.
  std::vector<char> data(reinterpret_cast<const char*>(in_.data()), reinterpret_cast<const char*>(in_.data()) + 3200);
  WAVEHDR h{data.data(), 3200, 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
  // Unpaused, the buffer would need only four callbacks of 1024 bytes, so a wait of 150 ms without
  // a signal shows that the pause holds it.
  EXPECT_EQ(WaitForSingleObject(ev, 150), WAIT_TIMEOUT);
  audio::DeviceStats s;
  ASSERT_TRUE(audio::deviceStats(out, &s));
  EXPECT_EQ(s.bytesPlayed, 0u);
  EXPECT_EQ(s.queued, 1u);
  ASSERT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
  ASSERT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);  // WOM_DONE
  EXPECT_TRUE(h.dwFlags & WHDR_DONE);
  // Closing the device also ends the driver's writing, so the output file is read only afterwards.
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  CloseHandle(ev);
  std::ifstream played(dir_ / "out.raw", std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(played)), std::istreambuf_iterator<char>());
  // Searched for rather than compared from the start, since silence is written around the data.
  // The volume is at full level, so the bytes come through unchanged.
  EXPECT_NE(std::search(file.begin(), file.end(), data.begin(), data.end()), file.end());
}

}  // namespace

namespace {

// Two wave-in devices open at once share the one capture: each gets the same audio.
TEST_F(DiskAudio, TwoDevicesShareTheCapture) {
  Collector a, b;
  a.requeueUntil = b.requeueUntil = 1280 * 8;
  WAVEFORMATEX f = pcm16k();
  HWAVEIN da = nullptr, db = nullptr;
  ASSERT_EQ(waveInOpen(&da, 0, &f, reinterpret_cast<DWORD_PTR>(&Collector::proc), reinterpret_cast<DWORD_PTR>(&a),
                       CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&db, 0, &f, reinterpret_cast<DWORD_PTR>(&Collector::proc), reinterpret_cast<DWORD_PTR>(&b),
                       CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // The shared capture already runs at 16 kHz, so an open at 8 kHz is refused while it is in use.
  WAVEFORMATEX other{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  HWAVEIN dc = nullptr;
  EXPECT_EQ(waveInOpen(&dc, 0, &other, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  Blocks ba(4, 1280), bb(4, 1280);
  for (auto pair : {std::make_pair(da, &ba), std::make_pair(db, &bb)})
    for (auto& h : pair.second->headers) {
      ASSERT_EQ(waveInPrepareHeader(pair.first, &h, sizeof h), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(pair.first, &h, sizeof h), MMSYSERR_NOERROR);
    }
  ASSERT_EQ(waveInStart(da), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(db), MMSYSERR_NOERROR);
  ASSERT_TRUE(a.waitBytes(1280 * 8));
  ASSERT_TRUE(b.waitBytes(1280 * 8));
  // Closing the first device leaves the shared capture open for the second; closing the last one
  // shuts it.
  for (HWAVEIN d : {da, db}) {
    ASSERT_EQ(waveInReset(d), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(d), MMSYSERR_NOERROR);
  }
  // Both saw the file's samples (from wherever each started).
  const char* file = reinterpret_cast<const char*>(in_.data());
  // The devices start one after the other and may begin at different places, so each is matched
  // against the file and not against the other.
  for (Collector* c : {&a, &b}) {
    std::lock_guard g(c->lock);
    EXPECT_NE(std::search(file, file + in_.size() * 2, c->bytes.begin(), c->bytes.begin() + 1280), file + in_.size() * 2);
  }
}

}  // namespace
