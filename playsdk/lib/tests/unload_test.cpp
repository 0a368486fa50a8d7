// The shared library as its callers load it: what it makes for its ports (decoders, the audio
// codec, buffers) is freed by the time it is unloaded, so a caller that unloads it and loads it
// again (the stream client does when it binds the player anew) loses nothing. Under the leak
// checker the check runs right after each unload.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QXPlaySDK.h>
#include <win/module.h>

#include "recording.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QXPLAY_LEAK_CHECK 1
#endif

namespace {

std::mutex gLock;
std::condition_variable gShownCv;
int gPictures[128] = {};

void CALLBACK countPictures(LONG port, char*, LONG, DEC_FRAME_INFO* info, LONG, LONG) {
  if (info == nullptr || info->type != QXPLAY_T_YV12 || port < 0 || port >= 128) return;
  std::lock_guard g(gLock);
  ++gPictures[port];
  gShownCv.notify_all();
}
int pictures(LONG port) {
  std::lock_guard g(gLock);
  return gPictures[port];
}
// The play threads show pictures on their own clock: waits until the port showed more than
// `seen` (the bound only keeps a broken player from hanging the test).
bool waitForPictureAfter(LONG port, int seen) {
  std::unique_lock g(gLock);
  return gShownCv.wait_for(g, std::chrono::seconds(60), [&] { return gPictures[port] > seen; });
}

// The exports the test uses, bound by name from one load of the library.
struct Player {
  HMODULE module = nullptr;
  BOOL (*Play)(LONG, HWND) = nullptr;
  BOOL (*Stop)(LONG) = nullptr;
  BOOL (*OpenFile)(LONG, LPSTR) = nullptr;
  BOOL (*CloseFile)(LONG) = nullptr;
  BOOL (*OpenStream)(LONG, BYTE*, DWORD, DWORD) = nullptr;
  BOOL (*InputData)(LONG, BYTE*, DWORD) = nullptr;
  BOOL (*CloseStream)(LONG) = nullptr;
  BOOL (*SetStreamOpenMode)(LONG, DWORD) = nullptr;
  BOOL (*SetDecCallBack)(LONG, QXPlayDecCallBack) = nullptr;

  bool bound = true;

  template <class F>
  void take(F& f, const char* name) {
    f = reinterpret_cast<F>(GetProcAddress(module, name));
    EXPECT_NE(f, nullptr) << name;
    bound = bound && f != nullptr;
  }
  bool load() {
    module = LoadLibrary(QXPLAY_LIBRARY_PATH);
    if (module == nullptr) return false;
    take(Play, "QXPlay_Play");
    take(Stop, "QXPlay_Stop");
    take(OpenFile, "QXPlay_OpenFile");
    take(CloseFile, "QXPlay_CloseFile");
    take(OpenStream, "QXPlay_OpenStream");
    take(InputData, "QXPlay_InputData");
    take(CloseStream, "QXPlay_CloseStream");
    take(SetStreamOpenMode, "QXPlay_SetStreamOpenMode");
    take(SetDecCallBack, "QXPlay_SetDecCallBack");
    return bound;
  }
};

std::vector<std::vector<uint8_t>> framesOf(const qxplay::testing::Recording& r) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i < r.videoOffsets.size(); ++i) {
    size_t end = i + 1 < r.videoOffsets.size() ? r.videoOffsets[i + 1] : r.bytes.size();
    out.emplace_back(r.bytes.begin() + r.videoOffsets[i], r.bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

// The libraries the player brings in stay loaded: some keep a start-up allocation of their own
// that only their unload would lose, and that is not the player's to free.
int pinLoaded(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name != nullptr && *name != 0 && std::strstr(name, "libQXPlaySDK") == nullptr)
    ::dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

constexpr LONG kMode0Port = 5, kMode1Port = 6, kFilePort = 7;

// Stream mode 0, decoding on this thread: two opens on the port, the second with a stop and a
// play between its frames; every frame shows a picture.
void playMode0(Player& p, const std::vector<std::vector<uint8_t>>& frames) {
  ASSERT_EQ(p.SetStreamOpenMode(kMode0Port, 0), 1);
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    ASSERT_EQ(p.OpenStream(kMode0Port, nullptr, 0, 25), 1);
    ASSERT_EQ(p.SetDecCallBack(kMode0Port, countPictures), 1);
    ASSERT_EQ(p.Play(kMode0Port, nullptr), 1);
    const int before = pictures(kMode0Port);
    for (size_t i = 0; i < frames.size(); ++i) {
      if (open == 1 && i == frames.size() / 2) {
        ASSERT_EQ(p.Stop(kMode0Port), 1);
        ASSERT_EQ(p.Play(kMode0Port, nullptr), 1);
      }
      std::vector<uint8_t> f = frames[i];
      ASSERT_EQ(p.InputData(kMode0Port, f.data(), static_cast<DWORD>(f.size())), 1) << i;
    }
    EXPECT_EQ(pictures(kMode0Port) - before, static_cast<int>(frames.size()));
    ASSERT_EQ(p.CloseStream(kMode0Port), 1);
  }
}

// Stream mode 1, decoding on the player's thread: a picture shown, a stop and a play, another
// picture, then the close.
void playMode1(Player& p, const std::vector<std::vector<uint8_t>>& frames) {
  ASSERT_EQ(p.SetStreamOpenMode(kMode1Port, 1), 1);
  ASSERT_EQ(p.OpenStream(kMode1Port, nullptr, 0, 409600), 1);
  ASSERT_EQ(p.SetDecCallBack(kMode1Port, countPictures), 1);
  for (const auto& frame : frames) {
    std::vector<uint8_t> f = frame;
    ASSERT_EQ(p.InputData(kMode1Port, f.data(), static_cast<DWORD>(f.size())), 1);
  }
  ASSERT_EQ(p.Play(kMode1Port, nullptr), 1);
  ASSERT_TRUE(waitForPictureAfter(kMode1Port, 0));
  ASSERT_EQ(p.Stop(kMode1Port), 1);
  const int seen = pictures(kMode1Port);
  ASSERT_EQ(p.Play(kMode1Port, nullptr), 1);
  ASSERT_TRUE(waitForPictureAfter(kMode1Port, seen));
  ASSERT_EQ(p.CloseStream(kMode1Port), 1);
}

// A file opened twice, each time played until a picture shows, stopped and played again.
void playFile(Player& p, const std::string& path) {
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    std::string name = path;
    ASSERT_EQ(p.OpenFile(kFilePort, name.data()), 1);
    ASSERT_EQ(p.SetDecCallBack(kFilePort, countPictures), 1);
    const int before = pictures(kFilePort);
    ASSERT_EQ(p.Play(kFilePort, nullptr), 1);
    ASSERT_TRUE(waitForPictureAfter(kFilePort, before));
    ASSERT_EQ(p.Stop(kFilePort), 1);
    ASSERT_EQ(p.Play(kFilePort, nullptr), 1);
    ASSERT_EQ(p.CloseFile(kFilePort), 1);
  }
}

TEST(PlayerUnload, PortsPlayedInEveryModeLeaveNothingBehindWhenTheLibraryIsUnloaded) {
  qxplay::testing::RecordingOptions o;
  o.frames = 8;
  o.keyInterval = 4;
  o.format = streamfmt::PictureFormat::PalCif;
  const qxplay::testing::Recording rec = qxplay::testing::makeRecording(o);
  const std::vector<std::vector<uint8_t>> frames = framesOf(rec);
  ASSERT_EQ(frames.size(), 8u);
  const std::string path = ::testing::TempDir() + "qxplay_unload_" + std::to_string(::getpid()) + ".bin";
  qxplay::testing::writeFile(path, rec.bytes);

  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load == 0 ? "first load" : "loaded again");
    // Each load plays on a thread of its own that is gone before the check: a stale copy of a
    // pointer left on a stack would hide what the library lost.
    std::thread([&] {
      Player p;
      ASSERT_TRUE(p.load());
      ::dl_iterate_phdr(pinLoaded, nullptr);
      playMode0(p, frames);
      playMode1(p, frames);
      playFile(p, path);
      ASSERT_EQ(FreeLibrary(p.module), TRUE);
      ASSERT_EQ(::dlopen(QXPLAY_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    }).join();
    if (HasFatalFailure()) break;
#ifdef QXPLAY_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the unloaded library left memory behind (report above)";
#endif
  }
  ::unlink(path.c_str());
}

int openDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++n;
  return n;
}

// A file a caller left open on a port when it unloads the library: its descriptor goes with the
// library (each load and unload took one before).
TEST(PlayerUnload, AFileLeftOpenIsClosedWhenTheLibraryIsUnloaded) {
  qxplay::testing::RecordingOptions o;
  o.frames = 8;
  o.keyInterval = 4;
  o.format = streamfmt::PictureFormat::PalCif;
  const qxplay::testing::Recording rec = qxplay::testing::makeRecording(o);
  const std::string path = ::testing::TempDir() + "qxplay_unload_open_" + std::to_string(::getpid()) + ".bin";
  qxplay::testing::writeFile(path, rec.bytes);
  std::vector<int> after;
  for (int load = 0; load < 3; ++load) {
    Player p;
    ASSERT_TRUE(p.load());
    ::dl_iterate_phdr(pinLoaded, nullptr);
    std::string name = path;
    ASSERT_EQ(p.OpenFile(kFilePort, name.data()), 1);
    ASSERT_EQ(p.Play(kFilePort, nullptr), 1);
    ASSERT_EQ(FreeLibrary(p.module), TRUE);
    after.push_back(openDescriptors());
  }
  EXPECT_EQ(after[1], after[0]);
  EXPECT_EQ(after[2], after[0]);
  ::unlink(path.c_str());
}

}  // namespace
