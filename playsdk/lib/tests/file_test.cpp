// Recorded files on a port: open, index totals, paced steps at each speed, the end-of-file
// message, moves by position, frame and time, the step back, and damaged files.
#include <map>
#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <win/win.h>

#include "file_player.h"
#include "player_fixture.h"
#include "port_decoder.h"
#include "recording.h"

namespace qxplay::testing {
namespace {

std::mutex gIndexGuard;
std::condition_variable gIndexCv;
bool gIndexDone[kPortCount];

void CALLBACK indexDone(LONG port, DWORD_PTR) {
  std::lock_guard lock(gIndexGuard);
  gIndexDone[port] = true;
  gIndexCv.notify_all();
}

int gShown = 0;
void CALLBACK countShown(LONG, char*, LONG, DEC_FRAME_INFO*, LONG, LONG) { ++gShown; }

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibrary();
    dir_ = std::filesystem::temp_directory_path() / ("qxplay_file_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::lock_guard lock(gIndexGuard);
    for (bool& d : gIndexDone) d = false;
  }
  void TearDown() override {
    for (LONG port = 0; port < 8; ++port)
      if (portOf(port).fileOpen) QXPlay_CloseFile(port);
    win::clock::useReal();
    std::filesystem::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir_ / name).string();
    writeFile(path, bytes);
    return path;
  }

  // Opens with the index and waits (bounded) for it.
  void openIndexed(LONG port, const std::string& path) {
    {
      std::lock_guard lock(gIndexGuard);
      gIndexDone[port] = false;
    }
    ASSERT_EQ(QXPlay_SetFileRefCallBack(port, indexDone, 0), 1);
    ASSERT_EQ(QXPlay_OpenFile(port, const_cast<char*>(path.c_str())), 1);
    std::unique_lock lock(gIndexGuard);
    ASSERT_TRUE(gIndexCv.wait_for(lock, std::chrono::seconds(20), [&] { return gIndexDone[port]; }));
  }

  // Playing, then paused at once, then moved back to the start: the port as a viewer leaves it
  // before stepping by hand.
  void pauseAtStart(LONG port) {
    ASSERT_EQ(QXPlay_Play(port, nullptr), 1);
    ASSERT_EQ(QXPlay_Pause(port, 1), 1);
    ASSERT_EQ(QXPlay_SetCurrentFrameNum(port, 0), 1);
    std::lock_guard guard(sideOf(port).portLock);
    portOf(port).needKeyFrame = 0;
  }

  std::vector<uint8_t> picture(LONG port) {
    PortRecord& p = portOf(port);
    packPicture(port);
    return std::vector<uint8_t>(p.picture, p.picture + size_t{p.width} * p.height * 3 / 2);
  }

  std::filesystem::path dir_;
};

TEST_F(FileTest, OpenFindsFirstVideoFrameAndPictureFormat) {
  struct Case {
    streamfmt::PictureFormat format;
    int leadingAudio;
    size_t garbage;
    LONG width, height;
  } cases[] = {
      {streamfmt::PictureFormat::PalQcif, 0, 0, 176, 144},
      {streamfmt::PictureFormat::PalCif, 3, 0, 352, 288},
      {streamfmt::PictureFormat::PalQcif, 2, 37, 176, 144},
  };
  for (const Case& c : cases) {
    RecordingOptions o;
    o.frames = 12;
    o.format = c.format;
    o.leadingAudio = c.leadingAudio;
    Recording r = makeRecording(o);
    std::vector<uint8_t> bytes(c.garbage, 0x5A);
    bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    std::string path = write("first.mp4", bytes);
    ASSERT_EQ(QXPlay_OpenFile(1, path.data()), 1);
    EXPECT_EQ(QXPlay_SetFileHeadSize(0), r.videoOffsets[0] + c.garbage) << c.leadingAudio;
    LONG w = 0, h = 0;
    QXPlay_GetPictureSize(1, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    ASSERT_EQ(QXPlay_CloseFile(1), 1);
  }
}

TEST_F(FileTest, IndexTotalsAndKeyFrameLookups) {
  struct Case {
    int frames, keyInterval;
    bool audio;
  } cases[] = {{100, 25, false}, {60, 10, true}};
  for (const Case& c : cases) {
    RecordingOptions o;
    o.frames = c.frames;
    o.keyInterval = c.keyInterval;
    o.audio = c.audio;
    Recording r = makeRecording(o);
    std::string path = write("totals.mp4", r.bytes);
    openIndexed(2, path);
    EXPECT_EQ(QXPlay_GetFileTotalFrames(2), static_cast<DWORD>(c.frames));
    EXPECT_EQ(QXPlay_GetFileTime(2), static_cast<DWORD>((c.frames - 1) * 40));
    EXPECT_EQ(QXPlay_GetFileLength(2), r.bytes.size());
    EXPECT_EQ(QXPlay_GetCurrentFrameRate(2), static_cast<DWORD>(c.frames * 1000 / ((c.frames - 1) * 40)));
    ASSERT_GE(r.keyFrames.size(), 3u);
    int k1 = r.keyFrames[1], k2 = r.keyFrames[2];
    QXPLAY_FRAME_POS pos{};
    // By frame: the ordinal of the second key frame gives the first, one above it the second.
    ASSERT_EQ(QXPlay_GetKeyFramePos(2, k1, 1, &pos), 1);
    EXPECT_EQ(pos.frame, 0u);
    EXPECT_EQ(pos.offset, r.videoOffsets[0]);
    ASSERT_EQ(QXPlay_GetKeyFramePos(2, k1 + 1, 1, &pos), 1);
    EXPECT_EQ(pos.frame, static_cast<DWORD>(k1));
    EXPECT_EQ(pos.offset, r.videoOffsets[k1]);
    EXPECT_EQ(pos.time, static_cast<DWORD>(k1 * 40));
    // Next by time 0 is the second key frame; by time at the end, the last.
    ASSERT_EQ(QXPlay_GetNextKeyFramePos(2, 0, 2, &pos), 1);
    EXPECT_EQ(pos.frame, static_cast<DWORD>(k1));
    ASSERT_EQ(QXPlay_GetNextKeyFramePos(2, k1 + 1, 1, &pos), 1);
    EXPECT_EQ(pos.frame, static_cast<DWORD>(k2));
    ASSERT_EQ(QXPlay_GetKeyFramePos(2, QXPlay_GetFileTime(2), 2, &pos), 1);
    EXPECT_EQ(pos.frame, static_cast<DWORD>(r.keyFrames.back()));
    EXPECT_EQ(QXPlay_GetKeyFramePos(2, c.frames, 1, &pos), 0);
    EXPECT_EQ(QXPlay_GetLastError(2), kBadParameter);
    SYSTEMTIME st{};
    EXPECT_EQ(QXPlay_GetAbsoluteTime(2, 0, 0, &st), 0);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wHour, 12);
    ASSERT_EQ(QXPlay_CloseFile(2), 1);
  }
}

TEST_F(FileTest, PacedStepsFollowTheSpeedStep) {
  Recording r = makeRecording(RecordingOptions{});
  std::string path = write("pace.mp4", r.bytes);
  openIndexed(3, path);
  win::clock::useManual(100000, 0);
  ASSERT_EQ(QXPlay_SetDecCallBack(3, countShown), 1);
  // Frames 40 ms apart; after 200 ms of the clock the frames due are those whose stamp distance
  // lies within the scaled time.
  struct Case {
    int step;
    uint32_t taken;
    int shown;
  } cases[] = {
      {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 6, 6}, {5, 11, 6}, {6, 21, 6}, {7, 41, 7}, {8, 41, 2},
  };
  pauseAtStart(3);
  for (const Case& c : cases) {
    ASSERT_EQ(QXPlay_SetCurrentFrameNum(3, 0), 1);
    {
      std::lock_guard guard(sideOf(3).portLock);
      portOf(3).speedIndex = c.step;
      portOf(3).needKeyFrame = 0;
    }
    gShown = 0;
    StepOptions paced;
    ASSERT_EQ(fileStep(3, paced), StepResult::Continue);
    for (int t = 0; t < 200; t += 5) {
      win::clock::advance(5);
      ASSERT_EQ(fileStep(3, paced), StepResult::Continue);
    }
    EXPECT_EQ(portOf(3).playedFrames, c.taken) << "step " << c.step;
    EXPECT_EQ(gShown, c.shown) << "step " << c.step;
  }
}

// A decode callback that holds the play thread inside its first step until released.
struct StepGate {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  int decoded = 0;
};
StepGate gGate;
void CALLBACK holdFirstStep(LONG, char*, LONG, DEC_FRAME_INFO* info, LONG, LONG) {
  if (info == nullptr || info->type != QXPLAY_T_YV12) return;
  std::unique_lock lock(gGate.m);
  if (++gGate.decoded > 1) return;
  gGate.entered = true;
  gGate.cv.notify_all();
  gGate.cv.wait_for(lock, std::chrono::seconds(20), [] { return gGate.released; });
}

// A pause returns only once the step in progress has shown its picture, and no step follows
// it: the picture the caller sees after the pause is the one the port stays on.
TEST_F(FileTest, PauseWaitsForTheStepInProgressAndNoStepFollows) {
  Recording r = makeRecording(RecordingOptions{});
  std::string path = write("pause.mp4", r.bytes);
  openIndexed(2, path);
  win::clock::useManual(100000, 0);
  {
    std::lock_guard lock(gGate.m);
    gGate.entered = gGate.released = false;
    gGate.decoded = 0;
  }
  ASSERT_EQ(QXPlay_SetDecCallBack(2, holdFirstStep), 1);
  ASSERT_EQ(QXPlay_Play(2, nullptr), 1);
  win::clock::advance(60000);  // every frame due
  {
    std::unique_lock lock(gGate.m);
    ASSERT_TRUE(gGate.cv.wait_for(lock, std::chrono::seconds(20), [] { return gGate.entered; }));
  }
  std::atomic<bool> paused{false};
  std::thread pauser([&] {
    QXPlay_Pause(2, 1);
    paused = true;
  });
  // Pause may not return while the first picture is still being shown (a bounded look: it
  // can only miss the fault, never fail the sound code).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!paused && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_FALSE(paused.load()) << "the pause returned in the middle of a step";
  {
    std::lock_guard lock(gGate.m);
    gGate.released = true;
  }
  gGate.cv.notify_all();
  pauser.join();
  EXPECT_EQ(portOf(2).playState.load(), kPaused);
  EXPECT_EQ(portOf(2).playedFrames, 1u);
  // One step by hand: exactly the next picture, however many were due.
  ASSERT_EQ(QXPlay_OneByOne(2), 1);
  EXPECT_EQ(portOf(2).playedFrames, 2u);
  std::lock_guard lock(gGate.m);
  EXPECT_EQ(gGate.decoded, 2);
  QXPlay_SetDecCallBack(2, nullptr);
}

std::atomic<int32_t> gLastDecodedStamp{0};
void CALLBACK noteDecodedStamp(LONG, char*, LONG, DEC_FRAME_INFO* info, LONG, LONG) {
  if (info != nullptr && info->type == QXPLAY_T_YV12) gLastDecodedStamp = info->stamp;
}

// To the end of the file: every picture, the last included, is shown before the end message,
// with and without audio beside the video.
TEST_F(FileTest, PlayingToTheEndPostsTheEndMessage) {
  for (bool audio : {true, false}) {
    SCOPED_TRACE(audio ? "with audio" : "video only");
    RecordingOptions o;
    o.frames = 20;
    o.audio = audio;
    Recording r = makeRecording(o);
    std::string path = write(audio ? "end.mp4" : "end_video.mp4", r.bytes);
    openIndexed(4, path);
    gLastDecodedStamp = 0;
    ASSERT_EQ(QXPlay_SetDecCallBack(4, noteDecodedStamp), 1);
    win::clock::useManual(100000, 0);
    HWND target = win::createQueueTarget();
    ASSERT_EQ(QXPlay_SetFileEndMsg(4, target, 0x8123), 1);
    ASSERT_EQ(QXPlay_Play(4, nullptr), 1);
    MSG msg{};
    bool got = false;
    bool tickWhilePlaying = false;  // the play loop holds the pacing tick once it shows pictures
    for (int i = 0; i < 2000 && !got; ++i) {
      win::clock::advance(20);
      got = win::takeMessage(target, &msg, 2);
      if (!got && gLastDecodedStamp != 0 && portOf(4).playState == kPlaying) {
        std::lock_guard g(lib().pacingLock);
        tickWhilePlaying = tickWhilePlaying || lib().pacingTimer != 0;
      }
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(msg.message, 0x8123u);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(portOf(4).playState.load(), kStopped);
    EXPECT_EQ(gLastDecodedStamp.load(), static_cast<int32_t>(o.firstStamp + 40u * (o.frames - 1)));
    win::destroyTarget(target);
    QXPlay_SetDecCallBack(4, nullptr);
    QXPlay_CloseFile(4);
    EXPECT_TRUE(tickWhilePlaying);
    std::lock_guard g(lib().pacingLock);
    EXPECT_EQ(lib().pacingTimer, 0u) << "no play loop is left to hold the pacing tick";
  }
}

TEST_F(FileTest, MovesLandOnTheKeyFrameAndDecodeForwardToTheTarget) {
  Recording r = makeRecording(RecordingOptions{});
  std::string path = write("seek.mp4", r.bytes);
  openIndexed(5, path);
  win::clock::useManual(100000, 0);
  pauseAtStart(5);
  std::vector<std::vector<uint8_t>> forward;
  for (int i = 0; i < 80; ++i) {
    ASSERT_EQ(QXPlay_OneByOne(5), 1);
    ASSERT_EQ(portOf(5).playedFrames, static_cast<uint32_t>(i + 1));
    forward.push_back(picture(5));
  }
  // The forward pictures are the source pictures (the encoder's input) within coding loss.
  for (int i : {0, 30, 79}) {
    auto src = mv::videoenc::makeTestPicture(176, 144, i);
    EXPECT_GT(testsupport::psnr(forward[i].data(), src.y.data(), src.y.size()), 28.0) << i;
  }
  struct Case {
    const char* what;
    std::function<BOOL()> move;
    uint32_t frames;
  } cases[] = {
      {"frame 57", [] { return QXPlay_SetCurrentFrameNum(5, 57); }, 57},
      {"frame 25", [] { return QXPlay_SetCurrentFrameNum(5, 25); }, 25},
      {"position 0.5", [] { return QXPlay_SetPlayPos(5, 0.5f); }, 0},
      {"time 2000", [] { return QXPlay_SetPlayedTime(5, 2000); }, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.move(), 1) << c.what;
    uint32_t n = portOf(5).playedFrames;
    if (c.frames != 0) EXPECT_EQ(n, c.frames) << c.what;
    ASSERT_GT(n, 0u);
    EXPECT_EQ(picture(5), forward[n - 1]) << c.what;
  }
  // By position: the key frame at or before the middle byte, shown.
  uint32_t middle = static_cast<uint32_t>(r.bytes.size() / 2);
  int key = 0;
  for (int k : r.keyFrames)
    if (r.videoOffsets[k] <= middle) key = k;
  ASSERT_EQ(QXPlay_SetPlayPos(5, 0.5f), 1);
  EXPECT_EQ(portOf(5).playedFrames, static_cast<uint32_t>(key + 1));
  // By time: the frame shown lies at the asked time.
  ASSERT_EQ(QXPlay_SetPlayedTime(5, 2000), 1);
  EXPECT_GE(portOf(5).playedTime, 2000u);
  EXPECT_LE(portOf(5).playedFrames * 40, 2000u + 80u);
  // Ranges and states.
  EXPECT_EQ(QXPlay_SetPlayPos(5, 1.5f), 0);
  EXPECT_EQ(QXPlay_GetLastError(5), kBadParameter);
  EXPECT_EQ(QXPlay_SetCurrentFrameNum(5, QXPlay_GetFileTotalFrames(5) + 1), 0);
  EXPECT_EQ(QXPlay_GetLastError(5), kBadParameter);
  EXPECT_EQ(QXPlay_OneByOneBack(5), 1);
  ASSERT_EQ(QXPlay_Pause(5, 0), 1);
  EXPECT_EQ(QXPlay_OneByOneBack(5), 0);
  EXPECT_EQ(QXPlay_GetLastError(5), kNotAllowed);
}

TEST_F(FileTest, StepBackShowsTheFramesForwardDecodingShowed) {
  Recording r = makeRecording(RecordingOptions{});
  std::string path = write("back.mp4", r.bytes);
  openIndexed(6, path);
  win::clock::useManual(100000, 0);
  pauseAtStart(6);
  std::vector<std::vector<uint8_t>> forward;
  for (int i = 0; i < 57; ++i) {
    ASSERT_EQ(QXPlay_OneByOne(6), 1);
    forward.push_back(picture(6));
  }
  // Back from 57 across the key frames at 50 and 25 down to the first frame.
  for (uint32_t expect = 56; expect >= 1; --expect) {
    ASSERT_EQ(QXPlay_OneByOneBack(6), 1);
    ASSERT_EQ(portOf(6).playedFrames, expect);
    ASSERT_EQ(picture(6), forward[expect - 1]) << "frame " << expect - 1;
  }
  // Forward again continues from the frame shown.
  ASSERT_EQ(QXPlay_OneByOne(6), 1);
  EXPECT_EQ(portOf(6).playedFrames, 2u);
  EXPECT_EQ(picture(6), forward[1]);
}

// A file of many read blocks, with bytes that are no frame between some frames: the index
// finds every key frame at its offset and the totals of the whole file, and a copy of it is
// byte for byte the source. The audio frames keep one length, or change it now and then.
TEST_F(FileTest, IndexAndCopyOfAFileOfManyBlocks) {
  const struct {
    const char* name;
    std::vector<uint32_t> audioLengths;
    bool syncInPayloads;  // a frame header's bytes inside every picture's payload
  } cases[] = {{"one audio length", {328}, false},
               {"audio lengths change", {328, 328, 328, 200, 200, 656, 328}, false},
               {"sync words inside payloads", {328}, true}};
  std::map<std::vector<uint32_t>, Recording> made;  // one recording for each run of audio lengths
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOptions o;
    o.frames = 700;
    o.keyInterval = 20;
    o.audio = true;
    o.audioLengths = c.audioLengths;
    o.format = streamfmt::PictureFormat::PalCif;
    if (!made.count(c.audioLengths)) made.emplace(c.audioLengths, makeRecording(o));
    const Recording& r = made.at(c.audioLengths);
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> keyOffsets;
    size_t key = 0, between = 0;
    for (size_t i = 0; i < r.videoOffsets.size(); ++i) {
      const size_t from = r.videoOffsets[i];
      const size_t to = i + 1 < r.videoOffsets.size() ? r.videoOffsets[i + 1] : r.bytes.size();
      if (key < r.keyFrames.size() && r.keyFrames[key] == static_cast<int>(i)) {
        keyOffsets.push_back(static_cast<uint32_t>(bytes.size()));
        ++key;
      }
      bytes.insert(bytes.end(), r.bytes.begin() + static_cast<long>(from), r.bytes.begin() + static_cast<long>(to));
      if (c.syncInPayloads) {
        // Video headers of 8 payload bytes every 512 bytes of the picture's payload: a walk must
        // go by the lengths, never take one for a frame.
        const uint8_t fake[16] = {0x00, 0x00, 0x01, 0x89, 8, 0, 0x21, 3, 0, 0, 0, 0, 0, 0, 0, 0};
        const size_t payload = r.bytes[from + 4] | size_t{r.bytes[from + 5]} << 8;
        const size_t start = bytes.size() - (to - from) + 16;
        for (size_t at = 32; at + 16 <= payload; at += 512) std::copy(std::begin(fake), std::end(fake), bytes.begin() + static_cast<long>(start + at));
      }
      // Runs of frames back to back, then bytes that are no frame.
      if (i % 7 == 6 && i + 1 < r.videoOffsets.size())
        for (size_t g = 0; g < i % 29; ++g, ++between) bytes.push_back(static_cast<uint8_t>(g * 41 + i));
    }
    ASSERT_GT(bytes.size(), size_t{3} << 19);  // several of the index's read blocks
    std::string path = write("long.mp4", bytes);
    openIndexed(4, path);
    EXPECT_EQ(QXPlay_GetFileTotalFrames(4), static_cast<DWORD>(o.frames));
    EXPECT_EQ(QXPlay_GetFileTime(4), static_cast<DWORD>((o.frames - 1) * 40));
    EXPECT_EQ(QXPlay_GetFileLength(4), bytes.size() - between);  // the frames' bytes
    for (size_t k = 0; k < keyOffsets.size(); ++k) {
      QXPLAY_FRAME_POS pos{};
      ASSERT_EQ(QXPlay_GetKeyFramePos(4, static_cast<DWORD>(r.keyFrames[k] + 1), 1, &pos), 1) << k;
      EXPECT_EQ(pos.offset, keyOffsets[k]) << k;
      EXPECT_EQ(pos.frame, static_cast<DWORD>(r.keyFrames[k])) << k;
    }
    std::string out = (dir_ / "long_copy.mp4").string();
    // From the first key frame to the end: the copy stops at the first bytes that are no frame.
    const LONG copied = QXPlay_SaveToFile(4, out.data(), 0, 0);
    ASSERT_GT(copied, 0);
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(copy.size(), static_cast<size_t>(copied));
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), bytes.begin() + keyOffsets[0]));
    ASSERT_EQ(QXPlay_CloseFile(4), 1);
  }
}

TEST_F(FileTest, DamagedFilesAreHandledWithoutHarm) {
  RecordingOptions base;
  base.frames = 40;
  base.keyInterval = 10;
  base.audio = true;
  Recording clean = makeRecording(base);
  RecordingOptions change = base;
  change.formatChangeAt = 20;
  Recording changed = makeRecording(change);

  std::vector<uint8_t> truncated(clean.bytes.begin(), clean.bytes.end() - 300);
  std::vector<uint8_t> garbage;
  for (size_t i = 0; i < clean.videoOffsets.size(); ++i) {
    size_t from = clean.videoOffsets[i], to = i + 1 < clean.videoOffsets.size() ? clean.videoOffsets[i + 1] : clean.bytes.size();
    garbage.insert(garbage.end(), clean.bytes.begin() + from, clean.bytes.begin() + to);
    for (int g = 0; g < 23; ++g) garbage.push_back(static_cast<uint8_t>(g * 37 + i));
  }
  std::vector<uint8_t> lying = clean.bytes;
  lying[clean.videoOffsets[5] + 4] = 0xFF;  // payload length of frame 5 claims 65535 bytes
  lying[clean.videoOffsets[5] + 5] = 0xFF;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
  } cases[] = {
      {"empty", {}, false},
      {"only garbage", std::vector<uint8_t>(5000, 0x33), false},
      {"truncated", truncated, true},
      {"garbage between frames", garbage, true},
      {"format change", changed.bytes, true},
      {"lying length", lying, true},
  };
  win::clock::useManual(100000, 0);
  for (const Case& c : cases) {
    std::string path = write("damaged.mp4", c.bytes);
    QXPlay_SetFileRefCallBack(7, nullptr, 0);
    BOOL opened = QXPlay_OpenFile(7, path.data());
    ASSERT_EQ(opened, c.opens ? 1 : 0) << c.name;
    if (!opened) continue;
    ASSERT_EQ(QXPlay_Play(7, nullptr), 1);
    ASSERT_EQ(QXPlay_Pause(7, 1), 1);
    for (int i = 0; i < 60 && portOf(7).playState == kPaused; ++i) QXPlay_OneByOne(7);
    if (std::string(c.name) == "format change" && portOf(7).playState == kPaused) {
      LONG w = 0, h = 0;
      QXPlay_GetPictureSize(7, &w, &h);
      EXPECT_EQ(w, 352) << c.name;
    }
    ASSERT_EQ(QXPlay_CloseFile(7), 1) << c.name;
  }
}

int gAudioTaken = 0;
void CALLBACK countAudio(LONG, BYTE*, DWORD, DWORD frameType, DWORD_PTR) {
  if (frameType == 4) ++gAudioTaken;
}

// Pictures stamped from videoStamp on, each followed by a sound frame stamped from audioStamp on,
// both 40 ms apart.
std::vector<uint8_t> interleaved(int frames, uint32_t videoStamp, uint32_t audioStamp) {
  RecordingOptions o;
  o.frames = frames;
  o.firstStamp = videoStamp;
  Recording v = makeRecording(o);
  Recording out;
  streamfmt::FrameWriter writer;
  for (size_t i = 0; i < v.videoOffsets.size(); ++i) {
    size_t to = i + 1 < v.videoOffsets.size() ? v.videoOffsets[i + 1] : v.bytes.size();
    out.bytes.insert(out.bytes.end(), v.bytes.begin() + v.videoOffsets[i], v.bytes.begin() + to);
    appendAudio(writer, out, audioStamp + 40u * static_cast<uint32_t>(i));
  }
  return out.bytes;
}

// Stamps and clock readings at the signed 32-bit limit pace in wrapping arithmetic: the results
// the rules give there, with no step undefined (the sanitizer build reports any).
TEST_F(FileTest, PacingAtTheSignedLimitWraps) {
  struct Case {
    const char* name;
    uint32_t videoStamp, audioStamp;
    uint64_t clockStart;
    int step;
    int audioTaken;     // after 200 ms of the clock
    uint32_t pictures;  // likewise
  } cases[] = {
      // Pictures just past the limit, sound 80 ms before them just below it: the sound's
      // distance from the anchor wraps to -80, so it is due and is taken as fast as the reader
      // brings it in behind the pictures (unwrapped it would lie 49 days ahead).
      {"sound below the limit", 0x80000010u, 0x7FFFFFC0u, 100000, 4, 6, 6},
      {"plain stamps", 5000, 5000, 100000, 4, 6, 6},
      // The pace clock's reading crosses the limit while the file plays.
      {"clock across the limit", 5000, 5000, 0x7FFFFF38u, 4, 6, 6},
      {"clock across the limit at 8 x", 5000, 5000, 0x7FFFFF38u, 8, 41, 41},
  };
  for (const Case& c : cases) {
    std::string path = write("limit.mp4", interleaved(60, c.videoStamp, c.audioStamp));
    openIndexed(2, path);
    win::clock::useManual(c.clockStart, 0);
    ASSERT_EQ(QXPlay_SetStreamBufCallBack(2, countAudio, 0), 1);
    pauseAtStart(2);
    {
      std::lock_guard guard(sideOf(2).portLock);
      portOf(2).speedIndex = c.step;
    }
    gAudioTaken = 0;
    StepOptions paced;
    ASSERT_EQ(fileStep(2, paced), StepResult::Continue) << c.name;
    for (int t = 0; t < 200; t += 5) {
      win::clock::advance(5);
      ASSERT_EQ(fileStep(2, paced), StepResult::Continue) << c.name;
    }
    EXPECT_EQ(gAudioTaken, c.audioTaken) << c.name;
    EXPECT_EQ(portOf(2).playedFrames, c.pictures) << c.name;
    ASSERT_EQ(QXPlay_CloseFile(2), 1);
    win::clock::useReal();
  }
}

// The input the file fuzzer once found undefined arithmetic with (a first picture stamped just
// past the signed limit, sound at small stamps), stepped the way the fuzzer steps it: every step
// moves on, the sound is taken as due at once, and nothing is undefined.
TEST_F(FileTest, FuzzFoundFrameStepInputStepsThrough) {
  std::ifstream in(std::string(QXPLAY_FUZZ_FINDS) + "/frame-step-overflow.bin", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 1000u);
  std::string path = write("found.mp4", bytes);
  ASSERT_EQ(QXPlay_OpenFile(0, path.data()), 1);
  ASSERT_EQ(QXPlay_SetStreamBufCallBack(0, countAudio, 0), 1);
  ASSERT_EQ(QXPlay_Play(0, nullptr), 1);
  ASSERT_EQ(QXPlay_Pause(0, 1), 1);
  gAudioTaken = 0;
  for (int i = 0; i < 6 && portOf(0).playState == kPaused; ++i) EXPECT_EQ(QXPlay_OneByOne(0), 1);
  EXPECT_GT(gAudioTaken, 0);
  QXPlay_OneByOneBack(0);
  QXPlay_SetCurrentFrameNumEx(0, 3);
  QXPlay_SetPlayPosEx(0, 0.5f);
  QXPlay_OneByOne(0);
  EXPECT_EQ(QXPlay_CloseFile(0), 1);
}

TEST_F(FileTest, SaveCopiesFromTheStartKeyFrameThroughTheEndKeyFrame) {
  RecordingOptions o;  // key frames at 0, 25, 50, 75: dates one second apart
  Recording r = makeRecording(o);
  std::string path = write("source.mp4", r.bytes);
  openIndexed(2, path);
  auto& at = r.videoOffsets;
  struct Case {
    LONG start, end;
    size_t from, to;  // bytes [from, to) of the source
    DWORD frames;
  } cases[] = {
      // The index gives the key frame before the one that reaches the start second.
      {1, 0, at[0], r.bytes.size(), 100},  // to the end
      {0, 1, at[0], at[51], 51},           // through the first key frame past the end second
      {2, 3, at[25], r.bytes.size(), 75},  // no key frame past the end: to the end
  };
  for (const Case& c : cases) {
    std::string out = (dir_ / "copy.mp4").string();
    ASSERT_EQ(QXPlay_SaveToFile(2, out.data(), c.start, c.end), static_cast<LONG>(c.to - c.from)) << c.start;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), r.bytes.begin() + static_cast<long>(c.from)));
    openIndexed(3, out);
    EXPECT_EQ(QXPlay_GetFileTotalFrames(3), c.frames) << c.start;
    EXPECT_EQ(QXPlay_GetFileTime(3), (c.frames - 1) * 40) << c.start;
    EXPECT_EQ(QXPlay_GetFileLength(3), copy.size());
    ASSERT_EQ(QXPlay_CloseFile(3), 1);
  }
  std::string out = (dir_ / "bad.mp4").string();
  struct Bad {
    LONG port;
    char* path;
    LONG start, end, result;
  } bad[] = {
      {-1, out.data(), 0, 0, kBadParameter}, {kPortCount, out.data(), 0, 0, kBadParameter},
      {2, nullptr, 0, 0, kBadParameter},     {2, out.data(), -1, 0, kBadParameter},
      {2, out.data(), 2, 2, kBadParameter},  {2, out.data(), 3, 1, kBadParameter},
      {2, out.data(), 4, 0, kBadParameter},  {3, out.data(), 0, 0, kNoFile},
  };
  for (const Bad& b : bad)
    EXPECT_EQ(QXPlay_SaveToFile(b.port, b.path, b.start, b.end), b.result) << b.port << " " << b.start;
  EXPECT_FALSE(std::filesystem::exists(out));
  // A target that cannot be written is no copy.
  std::string missing = (dir_ / "no" / "such.mp4").string();
  EXPECT_EQ(QXPlay_SaveToFile(2, missing.data(), 0, 0), 0);
  if (std::filesystem::exists("/dev/full")) {
    char full[] = "/dev/full";
    EXPECT_EQ(QXPlay_SaveToFile(2, full, 0, 0), 0);
  }
}

TEST_F(FileTest, SaveFromAClosedFileBorrowsTheHighestFreePort) {
  RecordingOptions o;
  Recording r = makeRecording(o);
  std::string path = write("source.mp4", r.bytes);
  ASSERT_EQ(QXPlay_OpenFile(127, path.data()), 1);
  ASSERT_EQ(QXPlay_OpenFile(126, path.data()), 1);
  std::string out = (dir_ / "copy.mp4").string();
  // Without an index the start is the last key frame not after the start second.
  EXPECT_EQ(QXPlay_SaveToFileEx(path.data(), out.data(), 1, 2),
            static_cast<LONG>(r.videoOffsets[76] - r.videoOffsets[25]));
  EXPECT_STREQ(portOf(125).fileName, path.c_str());
  EXPECT_EQ(portOf(124).fileName[0], '\0');
  EXPECT_FALSE(portOf(125).fileOpen);
  EXPECT_EQ(sideOf(125).streamBufCallBack, nullptr);
  char missing[] = "/no/such/file.mp4";
  EXPECT_EQ(QXPlay_SaveToFileEx(missing, out.data(), 0, 0), 0);
  EXPECT_EQ(sideOf(125).streamBufCallBack, nullptr);
  for (LONG port = 1; port < 126; ++port) portOf(port).fileOpen = 1;
  EXPECT_EQ(QXPlay_SaveToFileEx(path.data(), out.data(), 0, 0), 0);
  for (LONG port = 1; port < 126; ++port) portOf(port).fileOpen = 0;
  ASSERT_EQ(QXPlay_CloseFile(126), 1);
  ASSERT_EQ(QXPlay_CloseFile(127), 1);
}


// Exports called from inside the library's own callbacks, on its play and index threads.
struct FromCallback {
  std::mutex lock;
  std::condition_variable cv;
  std::function<BOOL(LONG)> call;
  int at = 0;        // the picture whose callback makes the call
  int pictures = 0;  // pictures shown so far
  bool returned = false;
  BOOL result = -1;
  void record(BOOL r) {
    std::lock_guard g(lock);
    result = r;
    returned = true;
    cv.notify_all();
  }
  bool waitFor(const std::function<bool()>& pred) {
    std::unique_lock g(lock);
    return cv.wait_for(g, std::chrono::seconds(20), pred);
  }
};
FromCallback gFrom;

void CALLBACK callOnPicture(LONG port, char*, LONG, DEC_FRAME_INFO* info, LONG, LONG) {
  if (info == nullptr || info->type != QXPLAY_T_YV12) return;
  int n;
  {
    std::lock_guard g(gFrom.lock);
    n = ++gFrom.pictures;
    gFrom.cv.notify_all();
  }
  if (n == gFrom.at) gFrom.record(gFrom.call(port));
}

void CALLBACK callOnIndexed(LONG port, DWORD_PTR) { gFrom.record(gFrom.call(port)); }

// A move or a play from the start, made from the play thread's picture callback, returns, and
// play goes on from where it moved to without harm to the frame buffers.
TEST_F(FileTest, MovesAndPlayFromThePictureCallbackReturnAndPlayOn) {
  struct Case {
    const char* name;
    std::function<BOOL(LONG)> call;
  } cases[] = {
      {"SetPlayPos", [](LONG port) { return QXPlay_SetPlayPos(port, 0.2f); }},
      {"SetCurrentFrameNum", [](LONG port) { return QXPlay_SetCurrentFrameNum(port, 5); }},
      {"SetPlayPosEx", [](LONG port) { return QXPlay_SetPlayPosEx(port, 0.2f); }},
      {"SetPlayedTimeEx", [](LONG port) { return QXPlay_SetPlayedTimeEx(port, 1000); }},
      {"SetCurrentFrameNumEx", [](LONG port) { return QXPlay_SetCurrentFrameNumEx(port, 5); }},
      {"Stop then Play", [](LONG port) {
         QXPlay_Stop(port);
         return QXPlay_Play(port, nullptr);
       }},
  };
  RecordingOptions o;
  o.frames = 60;
  o.audio = true;
  std::string path = write("from_callback.mp4", makeRecording(o).bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard g(gFrom.lock);
      gFrom.call = c.call;
      gFrom.at = 10;
      gFrom.pictures = 0;
      gFrom.returned = false;
    }
    openIndexed(2, path);
    ASSERT_EQ(QXPlay_SetDecCallBack(2, callOnPicture), 1);
    ASSERT_EQ(QXPlay_Play(2, nullptr), 1);
    ASSERT_TRUE(gFrom.waitFor([] { return gFrom.returned; })) << "the call never returned";
    EXPECT_EQ(gFrom.result, 1);
    ASSERT_TRUE(gFrom.waitFor([] { return gFrom.pictures >= 20; })) << "play did not go on";
    EXPECT_EQ(portOf(2).playState.load(), kPlaying);
    EXPECT_GE(portOf(2).videoBytes, 0);
    QXPlay_SetDecCallBack(2, nullptr);
    ASSERT_EQ(QXPlay_Stop(2), 1);
    ASSERT_EQ(QXPlay_CloseFile(2), 1);
  }
}

// The file closed from its own index callback: the close returns, and the port opens again.
TEST_F(FileTest, CloseFromTheIndexCallbackReturns) {
  RecordingOptions o;
  o.frames = 30;
  std::string path = write("close_from_index.mp4", makeRecording(o).bytes);
  {
    std::lock_guard g(gFrom.lock);
    gFrom.call = [](LONG port) { return QXPlay_CloseFile(port); };
    gFrom.returned = false;
  }
  ASSERT_EQ(QXPlay_SetFileRefCallBack(3, callOnIndexed, 0), 1);
  ASSERT_EQ(QXPlay_OpenFile(3, path.data()), 1);
  ASSERT_TRUE(gFrom.waitFor([] { return gFrom.returned; })) << "the close never returned";
  EXPECT_EQ(gFrom.result, 1);
  EXPECT_EQ(portOf(3).fileOpen, 0);
  openIndexed(3, path);
  EXPECT_EQ(QXPlay_CloseFile(3), 1);
}
// The index callback closes its file and opens it again: both return, and the file opened
// again gets its own index.
TEST_F(FileTest, CloseAndOpenAgainFromTheIndexCallbackReturn) {
  RecordingOptions o;
  o.frames = 30;
  static std::string path;
  path = write("reopen_from_index.mp4", makeRecording(o).bytes);
  static std::atomic<int> calls{0};
  calls = 0;
  {
    std::lock_guard g(gFrom.lock);
    gFrom.call = [](LONG port) {
      if (calls++ != 0) return BOOL{1};  // the reopened file's own index
      return QXPlay_CloseFile(port) && QXPlay_OpenFile(port, path.data()) ? BOOL{1} : BOOL{0};
    };
    gFrom.returned = false;
  }
  ASSERT_EQ(QXPlay_SetFileRefCallBack(3, callOnIndexed, 0), 1);
  ASSERT_EQ(QXPlay_OpenFile(3, path.data()), 1);
  ASSERT_TRUE(gFrom.waitFor([] { return calls.load() >= 2; })) << "the reopened file was never indexed";
  EXPECT_EQ(portOf(3).fileOpen, 1);
  EXPECT_EQ(portOf(3).indexComplete, 1);
  EXPECT_EQ(QXPlay_CloseFile(3), 1);
}
// What is not a regular file is refused at once as a file that cannot be opened: a FIFO
// without a writer would hold the open for good, a device would read forever.
TEST_F(FileTest, OnlyRegularFilesOpen) {
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(QXPlay_OpenFile(5, const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(QXPlay_GetLastError(5), 7u);
    EXPECT_EQ(portOf(5).fileOpen, 0);
  }
}
}  // namespace
}  // namespace qxplay::testing
