// Download, seek and first picture of a simulated recording.
//   BM_PlainCopy (anchor)  : the recording's bytes over one loopback TCP connection into a file.
//   BM_Download            : the same bytes through MVNET_GetFileByName, unpaced (goal: at least
//                            0.8 of the anchor's throughput; printed as "ratio").
//   BM_DecodeOneGop (anchor): decoding one group of pictures of the recording alone.
//   BM_SeekToPicture       : from MVNET_PLAYSETPOS to the first picture shown after it, as a
//                            ratio to the anchor.
//   BM_MakeOneSecond (anchor): the simulator making one second of a recording (its pictures coded).
//   BM_HourFirstPicture    : from MVNET_PlayBackByName of an hour-long recording the simulator
//                            makes as it is read to the first picture shown, as a ratio to the
//                            anchor (goal: under 3; made whole first it was some 3600).
#include <benchmark/benchmark.h>

#include <MVNetSDK.h>
#include <ddraw/ddraw.h>
#include <mvdevsim/recordings.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <streamfmt/frame_parser.h>
#include <videodec/video_decoder.h>
#include <win/files.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// A lower bound, not the exact size: whole rounds are appended until the file holds at least
// 67,108,864 bytes, so it ends up to one round larger.
constexpr size_t kTargetBytes = 64u << 20;
const HWND kWindow = reinterpret_cast<HWND>(0x6B001);

// State shared by the first four benchmarks. A failed set-up shows as login -1 or a null file,
// which they check before timing. The two figures at the end are left by the anchors for the
// benchmarks that compare with them, and 0 means that the anchor has not run.
struct Fixture {
  std::unique_ptr<mvdevsim::Simulator> sim;
  std::string name;
  std::shared_ptr<const mvdevsim::RecordingFile> file;
  LONG login = -1;
  fs::path dir;
  double copyBytesPerSecond = 0;
  double gopSeconds = 0;
};

// Built on the first call and never deleted, so the simulator and the login last until the process
// ends. Callers fetch it ahead of their timed loops, which keeps the set-up out of the results. If
// the simulator does not start, the fixture comes back with its defaults.
Fixture& fixture() {
  static Fixture* f = [] {
    auto* f = new Fixture;
    // 64 MiB of recording: a short one made from the scene, its groups of pictures repeated
    // (the simulator encodes far slower than a link carries).
    mvdevsim::Recording r;
    r.channel = 1;
    r.start = DEVICE_TIME{2026, 12, 16, 8, 0, 0};
    r.seconds = 8;
    const mvdevsim::RecordingFile unit = mvdevsim::makeRecordingFile(r);
    mvdevsim::RecordingFile big;
    // These leading bytes go in once only. The rounds below append nothing but pieces, so the
    // start of the file is not repeated in the middle.
    big.bytes.assign(unit.bytes.begin(), unit.bytes.begin() + 40);
    uint32_t round = 0;
    while (big.bytes.size() < kTargetBytes) {
      // Taken by value, because the copy is rewritten for its new place while the unit's own
      // pieces are read again in the next round.
      for (auto p : unit.pieces) {
        // Has to be worked out before p.offset is overwritten, as it needs the offset within the
        // unit.
        const uint8_t* b = unit.bytes.data() + p.offset;
        p.offset = big.bytes.size();
        // Keeps the times rising across the joins: in round 2 a piece at 500 ms moves by 2 * 8 *
        // 1000 to 16500 ms. This relies on r.seconds still being the length of one unit.
        p.millis += round * r.seconds * 1000;
        p.videoFrame += big.videoFrames;
        big.bytes.insert(big.bytes.end(), b, b + p.size);
        big.pieces.push_back(p);
      }
      // Raised only after the whole round, so that all pieces of a round have their picture
      // numbers moved by the same amount.
      big.videoFrames += unit.videoFrames;
      ++round;
    }
    // From here r describes the long recording. This has to come after the loop, which uses the
    // short length, and before r is copied into the device's configuration and its name is taken.
    r.seconds *= round;
    mvdevsim::DeviceConfig d;
    d.address = "127.0.0.1";
    // The port actually in use is asked of the simulator after it has started.
    d.port = 0;
    d.users = {{"admin", "12345"}};
    d.recordings = {r};
    f->sim = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{d}});
    if (!f->sim->start()) return f;
    // Four times the target size of the recording, and set before the file is handed over.
    f->sim->recordings(0).setCacheBound(256u << 20);
    f->sim->recordings(0).setFile(mvdevsim::recordingName(r), std::move(big));
    f->name = mvdevsim::recordingName(r);
    f->file = f->sim->recordings(0).file(f->name);  // made before any timing
    MVNET_Init();
    MVNET_SetLogToFile(0, nullptr, FALSE);
    MVNET_DEVICEINFO_V30 info{};
    f->login = MVNET_Login_V30("127.0.0.1", f->sim->port(0), "admin", "12345", &info);
    // The process id keeps two runs at the same time out of each other's files.
    f->dir = fs::temp_directory_path() / ("remote_file_bench_" + std::to_string(::getpid()));
    fs::create_directories(f->dir);
    // BM_Download writes to a path on drive B, which this points at the temporary directory.
    win::drives::set('B', f->dir.string());
    return f;
  }();
  return *f;
}

void BM_PlainCopy(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.file) return state.SkipWithError("no recording");
  const auto& bytes = f.file->bytes;
  for (auto _ : state) {
    uint16_t port = 0;
    // The socket listens before the sender thread or the connection exists, so the connect below
    // cannot come too early. It is made blocking next, so that accept waits for the reader.
    const int lfd = mvnet::proto::listenTcp("127.0.0.1", 0, &port);
    ::fcntl(lfd, F_SETFL, ::fcntl(lfd, F_GETFL) & ~O_NONBLOCK);
    const auto t0 = Clock::now();
    std::thread sender([&] {
      const int c = ::accept(lfd, nullptr, nullptr);
      ::fcntl(c, F_SETFL, ::fcntl(c, F_GETFL) & ~O_NONBLOCK);
      size_t done = 0;
      // A send may take less than it was offered, so the position moves by what was really taken.
      // Closing the connection after the loop is what tells the reader that the data is over.
      while (done < bytes.size()) {
        const ssize_t n = ::send(c, bytes.data() + done, std::min<size_t>(64 * 1024, bytes.size() - done), 0);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(c);
    });
    const int fd = mvnet::proto::connectTcp("127.0.0.1", port, 3000);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a plain blocking reader
    FILE* out = std::fopen((f.dir / "plain.bin").c_str(), "wb");
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
      const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      std::fwrite(buf.data(), 1, static_cast<size_t>(n), out);
    }
    // Closing the file inside the timed part makes the copy pay for writing out what stdio still
    // buffers.
    std::fclose(out);
    sender.join();
    ::close(fd);
    mvnet::proto::closeSocket(lfd);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    // Overwritten in each iteration, so BM_Download compares itself with the last copy.
    f.copyBytesPerSecond = static_cast<double>(bytes.size()) / s;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Download(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.login < 0) return state.SkipWithError("no login");
  double bytesPerSecond = 0;
  for (auto _ : state) {
    // Local strings, because the call is given writable character pointers.
    std::string local = "B:\\download.mp4";
    std::string name = f.name;
    const auto t0 = Clock::now();
    const LONG h = MVNET_GetFileByName(f.login, name.data(), local.data());
    if (h < 0) return state.SkipWithError("download refused");
    MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr);
    // The wait ends at 100, or at a negative position when the download fails. Polling every 200
    // microseconds adds little: about 0.2 ms to a transfer of some 70 ms.
    int pos = 0;
    while ((pos = MVNET_GetDownloadPos(h)) >= 0 && pos < 100) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    MVNET_StopGetFile(h);
    // Checked only after the transfer has been stopped, so a failed one is ended as well.
    if (pos != 100) return state.SkipWithError("download broke off");
    state.SetIterationTime(s);
    bytesPerSecond = static_cast<double>(f.file->bytes.size()) / s;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.file->bytes.size()));
  // Left out when BM_PlainCopy was not run, for example under a benchmark filter. Both rates are
  // those of the last iteration.
  if (f.copyBytesPerSecond > 0) state.counters["ratio"] = bytesPerSecond / f.copyBytesPerSecond;
}

void BM_DecodeOneGop(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.file) return state.SkipWithError("no recording");
  // The pictures of the first group: the key picture and those up to the next one.
  std::vector<std::vector<uint8_t>> gop;
  for (size_t i = 0; i < f.file->pieces.size(); ++i) {
    const auto& p = f.file->pieces[i];
    if (!p.video) continue;
    // The first key picture finds the group empty and is taken; the second one ends the loop, so
    // exactly one key picture is decoded.
    if (p.key && !gop.empty()) break;
    streamfmt::FrameView v;
    if (streamfmt::parseFrame({f.file->bytes.data() + p.offset, p.size}, v) != streamfmt::ParseResult::Frame)
      continue;
    auto fr = v.toFrame();
    std::vector<uint8_t> coded(fr.payload.begin(), fr.payload.end());
    // The decoder gets the payload with its first four bytes replaced by the payload length plus
    // the frame type, so 9000 bytes of type 3 give 9003. The payload is copied first because the
    // recording is shared and const.
    const uint32_t word = static_cast<uint32_t>(fr.header.payloadLength) + fr.header.frameType;
    std::memcpy(coded.data(), &word, 4);
    gop.push_back(std::move(coded));
  }
  VideoDecoder* dec = VideoDecoderCreate(352, 288, nullptr);
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(dec));
  for (auto _ : state) {
    // The same decoder goes through the group again in each iteration. That works without a reset
    // because the group begins with a key picture, which needs no earlier one.
    const auto t0 = Clock::now();
    for (auto& g : gop)
      VideoDecoderDecode(dec, g.data(), g.size(), raw.data(), kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    f.gopSeconds = s;
  }
  VideoDecoderDestroy(dec);
  state.counters["pictures"] = static_cast<double>(gop.size());
}

void BM_SeekToPicture(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.login < 0) return state.SkipWithError("no login");
  auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
  ddraw::registerWindowSink(kWindow, sink);
  std::string name = f.name;
  const LONG h = MVNET_PlayBackByName(f.login, name.data(), kWindow);
  if (h < 0) return state.SkipWithError("playback refused");
  MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr);
  // Lets the playback get going first, so that its start-up does not count towards the first seek.
  sink->waitFrames(3, 20000);
  double total = 0;
  int seeks = 0;
  for (auto _ : state) {
    // Read before the seek is issued, so a picture that arrives while the control call is still
    // running is not missed.
    const int before = sink->frameCount();
    // Steps of 37 modulo 80 give 10, 47, 84, 41, 78 and so on: within 10 to 89, jumping both ways,
    // and without a repeat in the ten iterations.
    const DWORD percent = static_cast<DWORD>(10 + (seeks * 37) % 80);
    const auto t0 = Clock::now();
    MVNET_PlayBackControl(h, MVNET_PLAYSETPOS, percent, nullptr);
    // The player starts again at the key picture the device went to.
    while (sink->frameCount() <= before &&
           Clock::now() - t0 < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
    ++seeks;
  }
  MVNET_StopPlayBack(h);
  ddraw::unregisterWindowSink(kWindow);
  if (f.gopSeconds > 0 && seeks > 0) state.counters["ratio"] = total / seeks / f.gopSeconds;
}

// A simulator whose recording is an hour it makes itself, a second at a time.
struct HourFixture {
  std::unique_ptr<mvdevsim::Simulator> sim;
  mvdevsim::Recording hour;
  LONG login = -1;
  // Mean time taken to make one recorded second, left by BM_MakeOneSecond for BM_HourFirstPicture;
  // 0 until then.
  double secondSeconds = 0;
};

HourFixture& hourFixture() {
  static HourFixture* f = [] {
    auto* f = new HourFixture;
    f->hour.channel = 4;
    f->hour.start = DEVICE_TIME{2026, 12, 16, 14, 0, 0};
    f->hour.seconds = 3600;
    mvdevsim::DeviceConfig d;
    d.address = "127.0.0.1";
    d.port = 0;
    d.users = {{"admin", "12345"}};
    d.analogChannels = 4;
    d.recordings = {f->hour};
    f->sim = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{d}});
    if (!f->sim->start()) return f;
    // Repeated from fixture(), since with a filter this may be the only fixture that gets built.
    MVNET_Init();
    MVNET_SetLogToFile(0, nullptr, FALSE);
    MVNET_DEVICEINFO_V30 info{};
    f->login = MVNET_Login_V30("127.0.0.1", f->sim->port(0), "admin", "12345", &info);
    return f;
  }();
  return *f;
}

void BM_MakeOneSecond(benchmark::State& state) {
  HourFixture& f = hourFixture();
  uint32_t k = 0;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // Spreads the samples over the hour: seconds 0, 61, 122 and so on up to 549 in ten iterations.
    // DoNotOptimize keeps the unused result from being dropped.
    benchmark::DoNotOptimize(mvdevsim::makeRecordedSecond(f.hour, k++ * 61 % f.hour.seconds));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
  }
  if (k > 0) f.secondSeconds = total / k;
}

void BM_HourFirstPicture(benchmark::State& state) {
  HourFixture& f = hourFixture();
  if (f.login < 0) return state.SkipWithError("no login");
  std::string name = mvdevsim::recordingName(f.hour);
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    // The run before over on the device too, and the recording again, so that no second of it
    // is at hand from that run.
    while (!f.sim->recordings(0).playbacks().empty() && f.sim->recordings(0).playbacks().back().open)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f.sim->recordings(0).remove(name);
    f.sim->recordings(0).add(f.hour);
    // A new sink for each run starts with no pictures, so the wait below can only be met by a
    // picture of this run.
    auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
    ddraw::registerWindowSink(kWindow, sink);
    // Started before the playback is opened, so opening it is part of the measured time, unlike in
    // BM_SeekToPicture.
    const auto t0 = Clock::now();
    const LONG h = MVNET_PlayBackByName(f.login, name.data(), kWindow);
    if (h < 0) return state.SkipWithError("playback refused");
    MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr);
    const bool shown = sink->waitFrames(1, 20000);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    MVNET_StopPlayBack(h);
    ddraw::unregisterWindowSink(kWindow);
    // The playback is stopped and the window released before this check, so a run without a
    // picture cleans up too.
    if (!shown) return state.SkipWithError("no picture");
    state.SetIterationTime(s);
    total += s;
    ++runs;
  }
  if (f.secondSeconds > 0 && runs > 0) state.counters["ratio"] = total / runs / f.secondSeconds;
}

// The order matters: benchmarks run as they are registered, so each anchor has to stand before the
// one that reads its figure. With manual time, the results come from SetIterationTime, not from
// the length of the whole loop body.
BENCHMARK(BM_PlainCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOneGop)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekToPicture)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeOneSecond)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HourFirstPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
