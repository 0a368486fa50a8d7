// Saving live streams on loopback: the files hold the stream header and every frame received
// while saving, a split loses nothing, and the player library plays the files back.
#include "live_view_support.h"

#include <QXPlaySDK.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>
#include <win/files.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using namespace livetest;

// What the data callback received: the frames, in order.
struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<uint8_t> header;
  std::vector<std::vector<uint8_t>> frames;
  size_t count() {
    std::lock_guard lk(m);
    return frames.size();
  }
  bool waitFrames(size_t n, int ms = 20000) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return frames.size() >= n; });
  }
};
void onData(LONG, DWORD type, BYTE* data, DWORD size, void* user) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard lk(r->m);
  if (type == MVNET_SYSHEAD) r->header.assign(data, data + size);
  if (type == MVNET_STREAMDATA) r->frames.emplace_back(data, data + size);
  r->cv.notify_all();
}

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A saved file: its header and its frames, with the bytes nothing accounts for.
struct Saved {
  std::vector<uint8_t> header;
  std::vector<std::vector<uint8_t>> frames;
  size_t strayBytes = 0;
};
Saved parseSaved(const std::vector<uint8_t>& bytes) {
  Saved s;
  if (bytes.size() < mvnet::kStreamHeaderSize) return s;
  s.header.assign(bytes.begin(), bytes.begin() + mvnet::kStreamHeaderSize);
  size_t at = mvnet::kStreamHeaderSize;
  while (at < bytes.size()) {
    streamfmt::FrameView v;
    std::span<const uint8_t> rest(bytes.data() + at, bytes.size() - at);
    if (streamfmt::parseFrame(rest, v) != streamfmt::ParseResult::Frame) {
      s.strayBytes = rest.size();
      break;
    }
    s.frames.emplace_back(v.frame.begin(), v.frame.end());
    at += v.frame.size();
  }
  return s;
}
uint32_t numberOf(const std::vector<uint8_t>& frame) {
  streamfmt::FrameHeader h;
  std::memcpy(&h, frame.data(), sizeof(h));
  return h.frameNumber;
}

std::mutex gIndexM;
std::condition_variable gIndexCv;
bool gIndexed = false;
void CALLBACK indexed(LONG, DWORD_PTR) {
  std::lock_guard lk(gIndexM);
  gIndexed = true;
  gIndexCv.notify_all();
}
std::mutex gDecM;
std::vector<LONG> gDecodedStamps;
void CALLBACK decoded(LONG, char*, LONG, DEC_FRAME_INFO* info, LONG, LONG) {
  if (!info || info->type != QXPLAY_T_YV12) return;
  std::lock_guard lk(gDecM);
  gDecodedStamps.push_back(info->stamp);
}

class SaveTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("mvnet_save_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    win::drives::set('R', dir_.string());
  }
  void TearDown() override {
    DeviceTest::TearDown();
    win::drives::remove('R');
    std::filesystem::remove_all(dir_);
  }
  LONG play(Received* r) {
    MVNET_CLIENTINFO ci{1, 0, nullptr, nullptr};
    return MVNET_RealPlay_V30(login_, &ci, onData, r, TRUE);
  }

  // Plays a saved file through the player: its index counts the pictures from the first key
  // picture on, and playing it to the end decodes each of them, in time order.
  void playsBack(const std::filesystem::path& path, size_t fromFirstKey) {
    constexpr LONG kPort = 120;
    {
      std::lock_guard lk(gIndexM);
      gIndexed = false;
    }
    {
      std::lock_guard lk(gDecM);
      gDecodedStamps.clear();
    }
    const std::string name = path.string();
    ASSERT_EQ(QXPlay_SetFileRefCallBack(kPort, indexed, 0), 1);
    ASSERT_EQ(QXPlay_OpenFile(kPort, const_cast<char*>(name.c_str())), 1) << QXPlay_GetLastError(kPort);
    {
      std::unique_lock lk(gIndexM);
      ASSERT_TRUE(gIndexCv.wait_for(lk, std::chrono::seconds(20), [] { return gIndexed; }));
    }
    EXPECT_EQ(QXPlay_GetFileTotalFrames(kPort), fromFirstKey);
    ASSERT_EQ(QXPlay_SetDecCallBack(kPort, decoded), 1);
    ASSERT_EQ(QXPlay_Play(kPort, nullptr), 1);
    // The player's file playing ends on the last picture without handing it out once more.
    EXPECT_TRUE(waitUntil([&] {
      std::lock_guard lk(gDecM);
      return gDecodedStamps.size() + 1 >= fromFirstKey;
    }, 30000));
    QXPlay_Stop(kPort);
    QXPlay_SetDecCallBack(kPort, nullptr);
    QXPlay_CloseFile(kPort);
    std::lock_guard lk(gDecM);
    EXPECT_GE(gDecodedStamps.size() + 1, fromFirstKey);
    EXPECT_LE(gDecodedStamps.size(), fromFirstKey);
    EXPECT_TRUE(std::is_sorted(gDecodedStamps.begin(), gDecodedStamps.end()));
  }

  std::filesystem::path dir_;
};

size_t framesFromFirstKey(const Saved& s) {
  for (size_t i = 0; i < s.frames.size(); ++i) {
    streamfmt::FrameHeader h;
    std::memcpy(&h, s.frames[i].data(), sizeof(h));
    if (h.frameType == 1) return s.frames.size() - i;
  }
  return 0;
}

// Two files cut by a stop and a start: each opens with the stream header, together they hold an
// unbroken run of the received frames (byte for byte) that covers the whole time of saving, and
// the player plays each one.
TEST_F(SaveTest, SplitFilesHoldEveryFrameInOrder) {
  Received r;
  const LONG h = play(&r);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  ASSERT_TRUE(r.waitFrames(3));
  // A drive path, as the client names its record files.
  char first[] = "R:\\mpeg4record\\127.0.0.1_01_0_20260101_081540.mp4";
  std::filesystem::create_directories(dir_ / "mpeg4record");
  const size_t beforeStart = r.count();
  ASSERT_TRUE(MVNET_SaveRealData_V30(h, 0, first)) << MVNET_GetLastError();
  ASSERT_TRUE(r.waitFrames(beforeStart + 40));
  const size_t beforeSplit = r.count();
  ASSERT_TRUE(MVNET_StopSaveRealData(h));
  char second[] = "R:\\mpeg4record\\127.0.0.1_01_0_20260101_081542.mp4";
  ASSERT_TRUE(MVNET_SaveRealData(h, second));
  const size_t afterSplit = r.count();
  ASSERT_TRUE(r.waitFrames(afterSplit + 40));
  const size_t beforeStop = r.count();
  ASSERT_TRUE(MVNET_StopSaveRealData(h));
  const size_t afterStop = r.count();
  ASSERT_TRUE(MVNET_StopRealPlay(h));

  Saved a = parseSaved(readFile(dir_ / "mpeg4record" / "127.0.0.1_01_0_20260101_081540.mp4"));
  Saved b = parseSaved(readFile(dir_ / "mpeg4record" / "127.0.0.1_01_0_20260101_081542.mp4"));
  std::lock_guard lk(r.m);
  EXPECT_EQ(a.header, r.header);
  EXPECT_EQ(b.header, r.header);
  EXPECT_EQ(a.strayBytes, 0u);
  EXPECT_EQ(b.strayBytes, 0u);
  ASSERT_FALSE(a.frames.empty());
  ASSERT_FALSE(b.frames.empty());
  // Frame numbers count from 1, so frame n is r.frames[n - 1].
  const uint32_t firstA = numberOf(a.frames.front());
  EXPECT_LE(firstA, beforeStart + 1) << "a frame received while saving is missing";
  for (size_t i = 0; i < a.frames.size(); ++i) {
    ASSERT_EQ(numberOf(a.frames[i]), firstA + i);
    ASSERT_EQ(a.frames[i], r.frames[firstA + i - 1]) << "frame " << firstA + i;
  }
  EXPECT_GE(numberOf(a.frames.back()), beforeSplit);
  EXPECT_LE(numberOf(a.frames.back()), afterSplit);
  const uint32_t firstB = numberOf(b.frames.front());
  EXPECT_EQ(firstB, numberOf(a.frames.back()) + 1) << "the split lost or repeated frames";
  for (size_t i = 0; i < b.frames.size(); ++i) {
    ASSERT_EQ(numberOf(b.frames[i]), firstB + i);
    ASSERT_EQ(b.frames[i], r.frames[firstB + i - 1]);
  }
  EXPECT_GE(numberOf(b.frames.back()), beforeStop);
  EXPECT_LE(numberOf(b.frames.back()), afterStop);

  playsBack(dir_ / "mpeg4record" / "127.0.0.1_01_0_20260101_081540.mp4", framesFromFirstKey(a));
  playsBack(dir_ / "mpeg4record" / "127.0.0.1_01_0_20260101_081542.mp4", framesFromFirstKey(b));
}

TEST_F(SaveTest, RefusedAndFailedSaves) {
  Received r;
  const LONG h = play(&r);
  ASSERT_GE(h, 0);
  struct Case {
    const char* what;
    LONG handle;
    DWORD format;
    const char* name;
    DWORD error;
  } cases[] = {
      {"unknown handle", 55, 0, "R:\\a.mp4", MVNET_INVALID_HANDLE},
      {"no name", h, 0, nullptr, MVNET_PARAMETER_ERROR},
      {"empty name", h, 0, "", MVNET_PARAMETER_ERROR},
      {"format 3", h, 3, "R:\\a.mp4", MVNET_PARAMETER_ERROR},
      {"no such folder", h, 0, "R:\\missing\\a.mp4", MVNET_FILE_ERROR},
      {"above the drive", h, 0, "R:\\..\\..\\a.mp4", MVNET_FILE_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(MVNET_SaveRealData_V30(c.handle, c.format, const_cast<char*>(c.name))) << c.what;
    EXPECT_EQ(MVNET_GetLastError(), c.error) << c.what;
  }
  EXPECT_FALSE(MVNET_StopSaveRealData(h)) << "not saving";
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);

  // A device that is full: the writes fail, and the stop says so.
  if (std::filesystem::exists("/dev/full")) {
    ASSERT_TRUE(MVNET_SaveRealData(h, const_cast<char*>("/dev/full")));
    const size_t n = r.count();
    ASSERT_TRUE(r.waitFrames(n + 5));  // each picture outgrows the stdio buffer
    EXPECT_FALSE(MVNET_StopSaveRealData(h));
    EXPECT_EQ(MVNET_GetLastError(), MVNET_FILE_ERROR);
  }

  // The stop of the stream ends a save that runs: the file is whole.
  ASSERT_TRUE(MVNET_SaveRealData(h, const_cast<char*>("R:\\last.mp4")));
  const size_t n = r.count();
  ASSERT_TRUE(r.waitFrames(n + 5));
  ASSERT_TRUE(MVNET_StopRealPlay(h));
  Saved s = parseSaved(readFile(dir_ / "last.mp4"));
  EXPECT_GE(s.frames.size(), 4u);
  EXPECT_EQ(s.strayBytes, 0u);
}

}  // namespace
