// The filter graph on media made here with FFmpeg's libraries, paced by the manual clock; FFmpeg's
// own decode of each file is the oracle for the pictures shown.
#include <dshow/dshow.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <ddraw/ddraw.h>
#include <win/clock.h>
#include <win/files.h>
#include <win/messages.h>

#include "test_media.h"

namespace fs = std::filesystem;

namespace {

// The message number the tests register with SetNotifyWindow; runUntilEvent expects it on the
// messages it takes from notify_.
constexpr UINT kNotify = 0x414;

// Holds one graph through eight interface pointers, each with its own reference, and gives them
// all back at the end of the scope, also when a failed ASSERT_ leaves the test early.
struct Graph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IMediaSeeking* seeking = nullptr;
  IBasicVideo* video = nullptr;
  IBasicAudio* audio = nullptr;
  IVideoWindow* window = nullptr;
  IVideoFrameStep* stepper = nullptr;

  Graph() {
    // EXPECT_ rather than ASSERT_, because a fatal assertion returns from the function, which a
    // constructor does not allow.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    builder->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video));
    builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
    builder->QueryInterface(IID_IVideoFrameStep, reinterpret_cast<void**>(&stepper));
  }
  ~Graph() {
    // Playback ends while the references are still held. They are then released in the reverse of
    // the order they were obtained, builder last, skipping pointers that are null.
    if (control) control->Stop();
    for (IUnknown* i : std::initializer_list<IUnknown*>{stepper, window, audio, video, seeking, events, control, builder})
      if (i) i->Release();
  }
  HRESULT render(const std::string& path) { return builder->RenderFile(dshow::widen(path).c_str(), nullptr); }
  LONGLONG position() {
    // Stays -1 if the call writes nothing, so a failure cannot pass for position 0.
    LONGLONG p = -1;
    seeking->GetCurrentPosition(&p);
    return p;
  }
  // Asks for the size first, then for the pixels behind a BITMAPINFOHEADER. w and h must be the
  // real picture size, since the conversion reads by them. A failure gives an empty vector, which
  // psnr rates 0, so the comparison in the test fails too.
  std::vector<uint8_t> image(int w, int h) {
    LONG size = 0;
    if (video->GetCurrentImage(&size, nullptr) != S_OK) return {};
    // Bytes rounded up to whole LONGs: a 352 x 288 picture takes 40 + 288 * 1056 = 304168 bytes,
    // or 76042 LONGs.
    std::vector<LONG> buf((static_cast<size_t>(size) + 3) / 4);
    if (video->GetCurrentImage(&size, buf.data()) != S_OK) return {};
    return testmedia::dibToBgrx(reinterpret_cast<const uint8_t*>(buf.data()) + sizeof(BITMAPINFOHEADER), w, h);
  }
};

// The media files are made once for the suite and shared, so a test must not change them; the
// clock, windows and sink are new for each test.
class GraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("dshow_graph_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // make returns the reason for a failure, so comparing with an empty string prints that reason.
    ASSERT_EQ(testmedia::make({.path = path("clip.mp4")}), "");
    ASSERT_EQ(testmedia::make({.path = path("clip.avi"), .pcmAudio = true}), "");
    ASSERT_EQ(testmedia::make({.path = path("tone.m4a"), .video = false}), "");
    // Without sound the length rests on the pictures alone: 25 at 25 per second is 1 s, or
    // 10000000 units, with no AAC padding to stretch it.
    ASSERT_EQ(testmedia::make({.path = path("one.mp4"), .audio = false, .frames = 25}), "");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string path(const char* name) { return (dir_ / name).string(); }

  void SetUp() override {
    // Set before a test creates its graph, so that the graph's base times and the times measured
    // here come from the same clock.
    win::clock::useManual(1000, 0);
    notify_ = win::createQueueTarget();
    owner_ = win::createQueueTarget();
    sink_ = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
    ddraw::registerWindowSink(owner_, sink_);
  }
  // A Graph is local to its test body, so it has been stopped and released before the windows it
  // refers to are destroyed here. The real clock comes back last, for tests outside this fixture.
  void TearDown() override {
    ddraw::unregisterWindowSink(owner_);
    win::destroyTarget(owner_);
    win::destroyTarget(notify_);
    win::clock::useReal();
  }

  // Steps the clock 10 ms at a time until the graph posts an event; returns the event code and
  // the clock time it took, or 0 when none came within `limitMs`.
  LONG runUntilEvent(Graph& g, uint64_t limitMs, uint64_t* took) {
    const uint64_t start = win::clock::tickMs();
    // The queue is checked before the clock moves, so an event already waiting takes 0 ms and
    // later ones are timed in 10 ms steps. A limit of 5000 gives 501 checks.
    for (uint64_t t = 0; t <= limitMs; t += 10) {
      MSG m;
      if (win::takeMessage(notify_, &m, 0)) {
        EXPECT_EQ(m.message, kNotify);
        LONG code = 0;
        LONG_PTR a = 0, b = 0;
        // The message only announces an event; the code has to be fetched from the graph, and its
        // parameters handed back afterwards. With a timeout of 0 the event must already be queued.
        EXPECT_EQ(g.events->GetEvent(&code, &a, &b, 0), S_OK);
        g.events->FreeEventParams(code, a, b);
        if (took) *took = win::clock::tickMs() - start;
        return code;
      }
      win::clock::advance(10);
    }
    // took is left untouched here, so it means something only after a nonzero return.
    return 0;
  }

  static inline fs::path dir_;
  HWND notify_ = nullptr;
  HWND owner_ = nullptr;
  std::shared_ptr<ddraw::MemoryWindowSink> sink_;
};

// One file to play: whether it has pictures, and the least duration it may report, in 100 ns
// units.
struct PlayCase {
  const char* file;
  bool video;
  LONGLONG duration;  // at least
};

class GraphPlays : public GraphTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(GraphPlays, ToTheLastPictureInTheFilesTimeThenCompletes) {
  const PlayCase& c = GetParam();
  Graph g;
  ASSERT_EQ(g.render(path(c.file)), S_OK);
  // Registered before Run, so that the completion event cannot come up before there is a window to
  // tell.
  ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(notify_), kNotify, 0), S_OK);
  g.window->put_Owner(reinterpret_cast<OAHWND>(owner_));
  g.window->SetWindowPosition(0, 0, 352, 288);
  LONGLONG duration = 0;
  ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
  EXPECT_GE(duration, c.duration);
  // Allows 0.1 s on top, because AAC sound fills whole frames: 88200 samples need 87 frames of
  // 1024, which is 89088 samples or about 2.02 s.
  EXPECT_LT(duration, c.duration + 1000000);
  LONG w = 0, h = 0;
  // Checks both directions: a file with video must give S_OK, and one without must not.
  EXPECT_EQ(g.video->GetVideoSize(&w, &h) == S_OK, c.video);
  ASSERT_EQ(g.control->Run(), S_OK);
  // No valid state is -1, so the check below fails if GetState writes nothing.
  OAFilterState st = -1;
  g.control->GetState(0, &st);
  EXPECT_EQ(st, State_Running);
  uint64_t took = 0;
  ASSERT_EQ(runUntilEvent(g, 5000, &took), EC_COMPLETE);
  // Dividing by 10000 turns 100 ns units into milliseconds, 20000000 into 2000; the 30 ms of slack
  // covers the 10 ms clock steps.
  EXPECT_NEAR(static_cast<double>(took), duration / 10000.0, 30.0);
  // Exact on purpose: at completion the position must rest on the duration, even if the last clock
  // step went past it.
  EXPECT_EQ(g.position(), duration);
  if (c.video) {
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    const auto oracle = testmedia::decodeAll(path(c.file));
    ASSERT_FALSE(oracle.empty());
    // 45 dB allows a mean squared error of about 2 per colour byte, enough for rounding in a
    // different colour conversion but not for a neighbouring picture of the moving pattern.
    EXPECT_GT(testmedia::psnr(g.image(w, h), oracle.back().bgrx), 45.0);
    // The owner window was shown every picture (one tick may show at most one).
    EXPECT_GE(sink_->frameCount(), static_cast<int>(oracle.size()) - 2);
    EXPECT_GT(testmedia::psnr(sink_->lastFrame().bgrx, oracle.back().bgrx), 45.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GraphPlays,
                         ::testing::Values(PlayCase{"clip.mp4", true, 20000000}, PlayCase{"clip.avi", true, 20000000},
                                           PlayCase{"tone.m4a", false, 20000000}, PlayCase{"one.mp4", true, 10000000}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so clip.mp4 becomes clip_mp4.
                           std::string n = info.param.file;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

TEST_F(GraphTest, OneSecondFileLastsExactlyOneSecond) {
  Graph g;
  ASSERT_EQ(g.render(path("one.mp4")), S_OK);
  LONGLONG d = 0;
  g.seeking->GetDuration(&d);
  EXPECT_EQ(d, 10000000);
}

TEST_F(GraphTest, DoubleRateTakesHalfTheClockTimeAndHalfRateTwice) {
  // A new graph per rate starts again from the beginning. A clip of about 2 s should take about
  // 1000 ms at 2.0 and 4000 ms at 0.5, well inside the 10000 ms limit.
  for (double rate : {2.0, 0.5}) {
    Graph g;
    ASSERT_EQ(g.render(path("clip.mp4")), S_OK);
    g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(notify_), kNotify, 0);
    ASSERT_EQ(g.seeking->SetRate(rate), S_OK);
    LONGLONG duration = 0;
    g.seeking->GetDuration(&duration);
    ASSERT_EQ(g.control->Run(), S_OK);
    uint64_t took = 0;
    ASSERT_EQ(runUntilEvent(g, 10000, &took), EC_COMPLETE) << rate;
    EXPECT_NEAR(static_cast<double>(took), duration / 10000.0 / rate, 20.0) << rate;
  }
}

TEST_F(GraphTest, SeekGoesToTheKeyFrameBeforeAndStepsShowTheNextPictures) {
  Graph g;
  ASSERT_EQ(g.render(path("clip.mp4")), S_OK);
  const auto oracle = testmedia::decodeAll(path("clip.mp4"));
  // Fatal, because the fixed indexes 0, 20 and 22 below rely on this count.
  ASSERT_EQ(oracle.size(), 50u);
  ASSERT_EQ(g.control->Pause(), S_OK);
  EXPECT_GT(testmedia::psnr(g.image(352, 288), oracle[0].bgrx), 45.0);  // cueing shows the first
  LONGLONG target = 10000000;  // 1.0 s: pictures 0, 10, 20 .. are key frames, so 20 (0.8 s)
  ASSERT_EQ(g.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                    AM_SEEKING_NoPositioning),
            S_OK);
  // The seek wrote the time it reached back into target: 1.0 s is picture 25, the key frame before
  // it is picture 20, at 8000000.
  EXPECT_EQ(target, oracle[20].time);
  EXPECT_EQ(g.position(), oracle[20].time);
  EXPECT_GT(testmedia::psnr(g.image(352, 288), oracle[20].bgrx), 45.0);
  ASSERT_EQ(g.stepper->CanStep(0, nullptr), S_OK);
  // Two single steps from picture 20 lead to 22, at 0.88 s, and the position has to move with the
  // pictures.
  ASSERT_EQ(g.stepper->Step(1, nullptr), S_OK);
  ASSERT_EQ(g.stepper->Step(1, nullptr), S_OK);
  EXPECT_EQ(g.position(), oracle[22].time);
  EXPECT_GT(testmedia::psnr(g.image(352, 288), oracle[22].bgrx), 45.0);
  // Running again plays on from there.
  g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(notify_), kNotify, 0);
  ASSERT_EQ(g.control->Run(), S_OK);
  uint64_t took = 0;
  ASSERT_EQ(runUntilEvent(g, 5000, &took), EC_COMPLETE);
  LONGLONG duration = 0;
  g.seeking->GetDuration(&duration);
  // Only the rest of the clip is left to play, so a graph that restarted from 0 would take 880 ms
  // too long.
  EXPECT_NEAR(static_cast<double>(took), (duration - oracle[22].time) / 10000.0, 20.0);
}

TEST_F(GraphTest, AudioOnlyFileHasNoPictureButAVolume) {
  Graph g;
  ASSERT_EQ(g.render(path("tone.m4a")), S_OK);
  // v starts at a value put_Volume refuses, so the later check proves that get_Volume wrote it.
  LONG w = 0, h = 0, v = 1;
  EXPECT_LT(g.video->GetVideoSize(&w, &h), 0);
  EXPECT_EQ(g.stepper->CanStep(0, nullptr) == S_OK, false);
  EXPECT_EQ(g.audio->put_Volume(-5000), S_OK);
  EXPECT_EQ(g.audio->get_Volume(&v), S_OK);
  EXPECT_EQ(v, -5000);
  // This and the next call lie just outside the accepted range of -10000 to 0, one at either end.
  EXPECT_EQ(g.audio->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(g.audio->put_Volume(-10001), E_INVALIDARG);
}

// Files are named as on Windows ("C:\..."): the graph finds them through the drive table, and a
// name the table cannot map is refused as a missing file is.
TEST_F(GraphTest, AFileNamedInDriveFormPlaysThroughTheDriveTable) {
  win::drives::clear();
  // Drive C now stands for the test directory. The name rendered below is in capitals while the
  // file is one.mp4, so the lookup has to ignore case.
  win::drives::set('C', dir_.string());
  Graph g;
  EXPECT_EQ(g.render("C:\\ONE.mp4"), S_OK);
  LONGLONG d = 0;
  g.seeking->GetDuration(&d);
  EXPECT_EQ(d, 10000000);
  // Q has no entry in the table, and the second name climbs above the root of its drive.
  for (const char* refused : {"Q:\\one.mp4", "C:\\..\\one.mp4"}) {
    Graph r;
    EXPECT_LT(r.render(refused), 0) << refused;
  }
  win::drives::reload();
}

TEST_F(GraphTest, FilesItCannotDecodeAreRefusedAndDamagedOnesAbort) {
  const std::string text = path("notes.avi");
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the graph opens the file.
  std::ofstream(text) << "not a media file at all";
  Graph g1;
  EXPECT_LT(g1.render(text), 0);
  Graph g2;
  EXPECT_LT(g2.render(path("missing.mp4")), 0);
  const std::string empty = path("empty.mp4");
  std::ofstream(empty).close();
  Graph g3;
  EXPECT_LT(g3.render(empty), 0);

  // An .mp4 with its index first, cut in half, opens from the index, plays what is there and
  // then aborts.
  const std::string cut = path("cut.mp4");
  // Without faststart the index would be written at the end and lost in the cut, and the file
  // could not be opened at all.
  ASSERT_EQ(testmedia::make({.path = cut, .faststart = true}), "");
  fs::resize_file(cut, fs::file_size(cut) / 2);
  Graph g4;
  ASSERT_EQ(g4.render(cut), S_OK);
  g4.events->SetNotifyWindow(reinterpret_cast<OAHWND>(notify_), kNotify, 0);
  g4.control->Run();
  uint64_t took = 0;
  EXPECT_EQ(runUntilEvent(g4, 5000, &took), EC_ERRORABORT);
  // The whole clip lasts about 2000 ms, so an abort before 1500 shows that it came where the data
  // ran out and not at the duration in the index.
  EXPECT_LT(took, 1500u);
}

TEST_F(GraphTest, RunningObjectTableHoldsTheGraphUntilRevoked) {
  Graph g;
  IRunningObjectTable* rot = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  IMoniker* name = nullptr;
  ASSERT_EQ(CreateItemMoniker(L"!", L"FilterGraph 0x1 pid 00000001", &name), S_OK);
  DWORD cookie = 0;
  // With this flag the table holds a strong reference to the graph until Revoke. It keeps the
  // moniker as well, so the local reference can go right after.
  ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, g.builder, name, &cookie), S_OK);
  name->Release();
  EXPECT_TRUE(dshow::runningObjectNamed(L"!FilterGraph 0x1 pid 00000001"));
  EXPECT_EQ(rot->Revoke(cookie), S_OK);
  EXPECT_FALSE(dshow::runningObjectNamed(L"!FilterGraph 0x1 pid 00000001"));
  // A cookie is good for one Revoke; the second finds no entry.
  EXPECT_EQ(rot->Revoke(cookie), E_INVALIDARG);
}

TEST(WideText, RoundTripsUtf8AndReplacesBrokenBytes) {
  const std::string s = "C:\\录像\\a b.mp4";
  EXPECT_EQ(dshow::narrow(dshow::widen(s)), s);
  // The literals are split because a hex escape takes in all hex digits that follow: "\xffb" would
  // be read as one oversized character.
  EXPECT_EQ(dshow::widen("a\xff" "b"), std::wstring(L"a\xFFFD" L"b"));
  // A three-byte sequence cut after two bytes yields one replacement character per byte, not one
  // for the whole sequence.
  EXPECT_EQ(dshow::widen("\xe5\xbd"), std::wstring(L"\xFFFD\xFFFD"));
}

}  // namespace
