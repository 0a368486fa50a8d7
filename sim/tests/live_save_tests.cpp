// Saving live streams on loopback: the files hold the stream header and every frame received
// while saving, a split loses nothing and opens the next file on a key picture, a reconnect
// during a save is numbered and timed on in the same file, and the player library plays the
// files back.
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
  std::vector<size_t> headersAt;  // frames received before each header
  size_t count() {
    std::lock_guard lk(m);
    return frames.size();
  }
  bool waitFrames(size_t n, int ms = 20000) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return frames.size() >= n; });
  }
  bool waitFor(const std::function<bool()>& cond, int ms = 20000) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), cond);
  }
};
void onData(LONG, DWORD type, BYTE* data, DWORD size, void* user) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard lk(r->m);
  if (type == MVNET_SYSHEAD) {
    r->header.assign(data, data + size);
    r->headersAt.push_back(r->frames.size());
  }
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
streamfmt::FrameHeader headOf(const std::vector<uint8_t>& frame) {
  streamfmt::FrameHeader h;
  std::memcpy(&h, frame.data(), sizeof(h));
  return h;
}
uint32_t numberOf(const std::vector<uint8_t>& frame) { return headOf(frame).frameNumber; }
bool isKey(const std::vector<uint8_t>& frame) { return headOf(frame).frameType == 1; }
// The frame with its number and stamp left out.
std::vector<uint8_t> unnumbered(std::vector<uint8_t> frame) {
  std::fill(frame.begin() + 8, frame.begin() + 16, 0);
  return frame;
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
  void playsBack(const std::filesystem::path& path, size_t fromFirstKey, DWORD* fileTime = nullptr) {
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
    if (fileTime) *fileTime = QXPlay_GetFileTime(kPort);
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

// Two files cut by a stop and a start right after a key picture: each opens with the stream
// header, the first ends just before the next key picture and the second opens on it, together
// they hold an unbroken run of the received frames (byte for byte) that covers the whole time of
// saving, and the player plays each one from its first frame.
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
  ASSERT_TRUE(r.waitFrames(beforeStart + 30));
  // The split comes just after a key picture, as far as can be from the next one.
  const size_t seen = r.count();
  ASSERT_TRUE(r.waitFor([&] { return r.frames.size() > seen && isKey(r.frames.back()); }));
  const size_t beforeSplit = r.count();
  ASSERT_TRUE(MVNET_StopSaveRealData(h));
  char second[] = "R:\\mpeg4record\\127.0.0.1_01_0_20260101_081542.mp4";
  ASSERT_TRUE(MVNET_SaveRealData(h, second));
  const size_t afterSplit = r.count();
  ASSERT_TRUE(r.waitFrames(afterSplit + 40));
  const size_t beforeStop = r.count();
  ASSERT_TRUE(MVNET_StopSaveRealData(h));
  // After a stop the file still takes the frames up to the next key picture.
  const size_t afterStop = r.count();
  ASSERT_TRUE(r.waitFor([&] {
    for (size_t i = afterStop; i < r.frames.size(); ++i)
      if (isKey(r.frames[i])) return true;
    return false;
  }));
  const std::filesystem::path pathA = dir_ / "mpeg4record" / "127.0.0.1_01_0_20260101_081540.mp4";
  const std::filesystem::path pathB = dir_ / "mpeg4record" / "127.0.0.1_01_0_20260101_081542.mp4";
  Saved a = parseSaved(readFile(pathA));
  Saved b = parseSaved(readFile(pathB));
  ASSERT_TRUE(MVNET_StopRealPlay(h));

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
  const uint32_t firstB = numberOf(b.frames.front());
  EXPECT_EQ(firstB, numberOf(a.frames.back()) + 1) << "the split lost or repeated frames";
  EXPECT_TRUE(isKey(b.frames.front())) << "the next file opens on frame " << firstB << ", no key picture";
  for (const auto& f : a.frames)
    if (numberOf(f) > beforeSplit) EXPECT_FALSE(isKey(f)) << "the first file goes on past the key picture " << numberOf(f);
  for (size_t i = 0; i < b.frames.size(); ++i) {
    ASSERT_EQ(numberOf(b.frames[i]), firstB + i);
    ASSERT_EQ(b.frames[i], r.frames[firstB + i - 1]);
  }
  EXPECT_GE(numberOf(b.frames.back()), beforeStop);
  ASSERT_LT(numberOf(b.frames.back()), r.frames.size());
  EXPECT_TRUE(isKey(r.frames[numberOf(b.frames.back())])) << "the stopped file does not end before a key picture";

  playsBack(pathA, framesFromFirstKey(a));
  playsBack(pathB, b.frames.size());
}

// The link breaks during a save and the library makes it again: the new link's frames, which the
// device numbers and times from the start again, go on in the same file with their numbers and
// time stamps following the last ones saved. The file holds every frame of both links, and the
// player counts them all and gives the file the time of all of them.
TEST_F(SaveTest, ReconnectDuringSaveGoesOnInTheSameFile) {
  Received r;
  const LONG h = play(&r);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  ASSERT_TRUE(r.waitFrames(3));
  const size_t beforeStart = r.count();
  ASSERT_TRUE(MVNET_SaveRealData(h, const_cast<char*>("R:\\across.mp4")));
  ASSERT_TRUE(r.waitFrames(beforeStart + 40));
  sim_.dropLinks(0);
  ASSERT_TRUE(r.waitFor([&] { return r.headersAt.size() >= 2; }, 30000)) << "no new link";
  size_t secondLink;
  {
    std::lock_guard lk(r.m);
    secondLink = r.headersAt[1];
  }
  ASSERT_TRUE(r.waitFrames(secondLink + 40));
  const size_t beforeStop = r.count();
  ASSERT_TRUE(MVNET_StopSaveRealData(h));
  ASSERT_TRUE(MVNET_StopRealPlay(h));

  Saved s = parseSaved(readFile(dir_ / "across.mp4"));
  std::lock_guard lk(r.m);
  ASSERT_EQ(r.headersAt.size(), 2u);
  EXPECT_EQ(s.header, r.header);
  EXPECT_EQ(s.strayBytes, 0u);
  ASSERT_FALSE(s.frames.empty());
  // Where the file begins among the frames received (the first link's frames are saved as they are).
  const auto begin = std::find(r.frames.begin(), r.frames.end(), s.frames.front());
  ASSERT_NE(begin, r.frames.end());
  const size_t at = static_cast<size_t>(begin - r.frames.begin());
  EXPECT_LE(at, beforeStart) << "a frame received while saving is missing";
  ASSERT_GE(at + s.frames.size(), beforeStop) << "the file ends early";
  ASSERT_LE(at + s.frames.size(), r.frames.size());
  const auto firstHead = headOf(s.frames.front());
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const auto head = headOf(s.frames[i]);
    ASSERT_EQ(head.frameNumber, firstHead.frameNumber + i) << "frame " << i << " of the file";
    ASSERT_EQ(head.timeStamp, firstHead.timeStamp + i * 40) << "frame " << i << " of the file";
    ASSERT_EQ(unnumbered(s.frames[i]), unnumbered(r.frames[at + i])) << "frame " << i << " of the file";
  }
  EXPECT_GT(at + s.frames.size(), secondLink + 30) << "the new link's frames are missing";

  const size_t pictures = framesFromFirstKey(s);
  DWORD fileTime = 0;
  playsBack(dir_ / "across.mp4", pictures, &fileTime);
  EXPECT_EQ(fileTime, (pictures - 1) * 40);
}

// The new link comes with another picture size: a file holds one format, so the save goes on
// in a second file named after the first, headed by the new header and opening on the new link's
// first frame; nothing of either link is missing and the player plays both.
TEST_F(SaveTest, ReconnectWithAnotherFormatGoesOnInANewFile) {
  Received r;
  const LONG h = play(&r);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  ASSERT_TRUE(r.waitFrames(3));
  std::vector<uint8_t> firstHeader;
  {
    std::lock_guard lk(r.m);
    firstHeader = r.header;
  }
  const size_t beforeStart = r.count();
  ASSERT_TRUE(MVNET_SaveRealData(h, const_cast<char*>("R:\\cif.mp4")));
  ASSERT_TRUE(r.waitFrames(beforeStart + 30));
  sim_.setSmallMainStreams(0, true);
  sim_.dropLinks(0);
  ASSERT_TRUE(r.waitFor([&] { return r.headersAt.size() >= 2; }, 30000)) << "no new link";
  size_t secondLink;
  {
    std::lock_guard lk(r.m);
    secondLink = r.headersAt[1];
  }
  ASSERT_TRUE(r.waitFrames(secondLink + 30));
  const size_t beforeStop = r.count();
  ASSERT_TRUE(MVNET_StopSaveRealData(h));
  ASSERT_TRUE(MVNET_StopRealPlay(h));

  Saved a = parseSaved(readFile(dir_ / "cif.mp4"));
  Saved b = parseSaved(readFile(dir_ / "cif_1.mp4"));
  std::lock_guard lk(r.m);
  ASSERT_NE(r.header, firstHeader);
  EXPECT_EQ(a.header, firstHeader);
  EXPECT_EQ(b.header, r.header);
  EXPECT_EQ(a.strayBytes, 0u);
  EXPECT_EQ(b.strayBytes, 0u);
  ASSERT_FALSE(a.frames.empty());
  ASSERT_FALSE(b.frames.empty());
  const uint32_t firstA = numberOf(a.frames.front());
  EXPECT_LE(firstA, beforeStart + 1);
  ASSERT_EQ(firstA + a.frames.size() - 1, secondLink) << "the first link's last frames are missing";
  for (size_t i = 0; i < a.frames.size(); ++i) ASSERT_EQ(a.frames[i], r.frames[firstA + i - 1]);
  ASSERT_GE(secondLink + b.frames.size(), beforeStop);
  ASSERT_LE(secondLink + b.frames.size(), r.frames.size());
  for (size_t i = 0; i < b.frames.size(); ++i) ASSERT_EQ(b.frames[i], r.frames[secondLink + i]);
  EXPECT_TRUE(isKey(b.frames.front()));

  playsBack(dir_ / "cif.mp4", framesFromFirstKey(a));
  playsBack(dir_ / "cif_1.mp4", b.frames.size());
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
