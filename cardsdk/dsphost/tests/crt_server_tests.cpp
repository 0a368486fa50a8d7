// Registration, search path, stop and exit of programs, and a whole program run on a DSP.
#include "crt_support.h"
#include "../src/crt_internal.h"

#include <dspcore/image.h>
#include <win/sync.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

using namespace testing_support;

namespace {

// Checks how programs are registered, stopped and ended, with the test thread mostly playing the
// DSP. Server attaches the request server to a simulated card, start registers a program in a
// slot, and crt gives the DSP side's view through which numbered requests are sent and answered by
// the server's workers. Handle and channel counts come from the simulator, so tests compare them
// with a baseline or an exact count. The last test instead lets a script on the DSP's own program
// thread issue the requests.
TEST(CrtServer, SecondStartOfASlotFailsAndKeepsTheFirst) {
  Registry reg;
  Server server(6);
  ASSERT_TRUE(server.start(5));
  int handles = tmsim::openHandles();
  EXPECT_FALSE(server.start(5));
  EXPECT_EQ(tmsim::openHandles(), handles) << "nothing left behind";
  EXPECT_EQ(tmsim::channelCount(5), 1);
  auto crt = server.crt(5);
  EXPECT_EQ(crt.call(16).result, 1) << "the first registration still serves";
}

TEST(CrtServer, FailedStartsLeaveNothingBehind) {
  Registry reg;
  Server server(2);
  // Taken after the server is attached, so the comparison below covers only what the failed starts
  // opened.
  int handles = tmsim::openHandles();
  tmsim::injectFault({tmsim::kIoCreateMessage, 0});
  EXPECT_FALSE(server.start(0));
  tmsim::injectFault({tmsim::kIoDspInfo, 1});
  EXPECT_FALSE(server.start(1));
  EXPECT_FALSE(server.start(2)) << "no channel record for a DSP the driver did not report";
  TMCRTStartRecord r;
  // Slot 32 is refused although DSP 0 exists: stream codes carry the slot from bit 27 up, which
  // leaves room for slots 0 to 31.
  r.slot = 32;
  TMCRTServerHandle h = nullptr;
  const char* args[] = {"x"};
  EXPECT_EQ(TMCRTServerStartDsp(0, 1, args, &r, &h), 0);
  EXPECT_EQ(tmsim::openHandles(), handles);
  EXPECT_EQ(tmsim::channelCount(0) + tmsim::channelCount(1), 0);
  EXPECT_TRUE(server.start(0)) << "the slot is still free";
}

TEST(CrtServer, SearchPathStopsAtTheFirstMissingValueAndTriesTheOrderFolder) {
  TempDir dirs;
  // The module exists only in the "el" subfolder, so opening it by bare name below shows that this
  // subfolder is tried as well.
  std::filesystem::create_directories(dirs.file("zero/el"));
  writeFile(dirs.file("zero/el/module.dll"), "MOD");
  // Values "0" and "2" exist but "1" does not, so the search must stop after "0" and add exactly
  // one directory.
  Registry reg(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan\\DLLpath]\n") +
               "\"0\"=\"" + dirs.file("zero") + "\"\n\"2\"=\"" + dirs.file("two") + "\"\n");
  Server server(1);
  size_t before = tmcrt::searchDirectories().size();
  ASSERT_TRUE(server.start(0));
  auto added = tmcrt::searchDirectories();
  ASSERT_EQ(added.size(), before + 1);
  std::string expect = dirs.file("zero");
  // The server reports its directories with backslashes, so the expected path is converted before
  // comparing.
  for (char& c : expect)
    if (c == '/') c = '\\';
  EXPECT_EQ(added.back(), expect);
  auto crt = server.crt(0);
  int32_t fd = crt.call(22, {crt.putText("module.dll")}).result;
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(crt.read(fd, buf, 3), 3);
  EXPECT_STREQ(buf, "MOD");
  crt.close(fd);
  EXPECT_EQ(crt.call(22, {crt.putText("absent.dll")}).result, -1);
  // The same existing module with a byte of value 1 in front of its name must not be found.
  EXPECT_EQ(crt.call(22, {crt.putText("\x01module.dll")}).result, -1);
}

// The reader is the program in slot 1, while the one stopped and restarted is in slot 0. This pins
// down that the effect reaches across slots.
TEST(CrtServer, StoppingOneProgramStopsReadsOfAllUntilTheNextStart) {
  Registry reg;
  Server server(2);
  ASSERT_TRUE(server.start(0));
  ASSERT_TRUE(server.start(1));
  TempDir dir;
  writeFile(dir.file("f"), "0123456789");
  auto crt = server.crt(1);
  int32_t fd = crt.open(dir.file("f"), 0);
  ASSERT_GE(fd, 0);
  char buf[4];
  EXPECT_EQ(crt.read(fd, buf, 2), 2);
  EXPECT_EQ(server.stop(0), 0);
  // Two of the ten bytes have been read, so 0 here comes from the stop and not from the end of the
  // file.
  EXPECT_EQ(crt.read(fd, buf, 2), 0);
  ASSERT_TRUE(server.start(0));
  EXPECT_EQ(crt.read(fd, buf, 2), 2);
  crt.close(fd);
}

TEST(CrtServer, ExitRequestUnregistersAndSignalsTheExitEvent) {
  Registry reg;
  Server server(1);
  HANDLE exitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(server.start(0, TMCRT_SIGNAL_EXIT, -1, -1, -1, {"dspcore.img"}, exitEvent));
  auto crt = server.crt(0);
  crt.exit(7);
  // A worker handles the exit request, so the event has to be awaited before the channel count and
  // exit code are checked.
  EXPECT_EQ(WaitForSingleObject(exitEvent, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(tmsim::channelCount(0), 0) << "its channel is destroyed";
  int32_t code = 0;
  // A program that exited by itself gives 1 and its own code; one stopped while still registered,
  // as below, gives 0 and -1.
  EXPECT_EQ(server.stop(0, &code), 1);
  EXPECT_EQ(code, 7);
  ASSERT_TRUE(server.start(0)) << "the slot is free again";
  EXPECT_EQ(server.stop(0, &code), 0);
  EXPECT_EQ(code, -1);
  CloseHandle(exitEvent);
}

TEST(CrtServer, StopWaitsForTheRequestInFlight) {
  Registry reg;
  Server server(1);
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);
  // The program waits on a datagram socket of its own; the host sends it a datagram later.
  uint32_t s = static_cast<uint32_t>(crt.call(38, {AF_INET, SOCK_DGRAM, 0}).result);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port. Request 51 then reads the bound address back, so
  // the host knows where to send the datagram.
  ASSERT_EQ(crt.call(40, {s, crt.putBytes(&addr, sizeof addr), sizeof addr}).result, 0);
  uint32_t nameBuf = crt.alloc(16), lenWord = crt.alloc(4);
  uint32_t sixteen = 16;
  // The length word must hold the buffer size on entry, as with getsockname.
  std::memcpy(crt.host(lenWord, 4), &sixteen, 4);
  ASSERT_EQ(crt.call(51, {s, nameBuf, lenWord}).result, 0);
  std::memcpy(&addr, crt.host(nameBuf, 16), 16);
  uint32_t buf = crt.alloc(4);
  // The call blocks until the datagram arrives, so it needs a thread of its own.
  auto reply = std::async(std::launch::async, [&] { return crt.call(45, {s, buf, 4, 0}); });
  // The worker has taken the block once its status word reads 2.
  uint8_t* status = crt.host(crt.blockAddress() + 8, 4);
  // Waits up to about 5 seconds for a worker to take the request. Stopping earlier could find
  // nothing in flight and would not test the wait. The access is atomic because the worker changes
  // this byte concurrently.
  for (int i = 0; i < 5000 && std::atomic_ref<uint8_t>(*status).load() != 2; ++i) usleep(1000);
  ASSERT_EQ(std::atomic_ref<uint8_t>(*status).load(), 2);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    server.stop(0);
    stopped = true;
  });
  EXPECT_FALSE(stopped.load());
  int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // This datagram completes the pending receive, which in turn lets stop return.
  ASSERT_EQ(::sendto(peer, "data", 4, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 4);
  stopper.join();
  auto r = reply.get();
  EXPECT_TRUE(r.answered) << "the reply went out before the program's records were released";
  EXPECT_EQ(r.result, 4);
  ::close(peer);
  ::close(static_cast<int>(s));
}

TEST(CrtServer, HostDescriptorsAreNotTheProgramsToUse) {
  Registry reg;
  Server server(1);
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);
  Pipe host;
  struct Case {
    uint32_t code;
    int32_t result;
  } cases[] = {{5, -1}, {3, -1}, {6, -1}, {41, -1}, {2, 0}, {46, -1}};
  // host.w is a valid descriptor of the process, but the program did not open it. Each request
  // must therefore fail with error 9 (EBADF); request 2 reports that with result 0, the others
  // with -1.
  for (auto& c : cases) {
    auto r = crt.call(c.code, {static_cast<uint32_t>(host.w), crt.putBytes("xx", 2), 2, 0});
    EXPECT_EQ(r.result, c.result) << c.code;
    EXPECT_EQ(r.error, 9u) << c.code;
  }
  // The list includes closing requests, so a successful write proves that none of them reached the
  // real descriptor.
  EXPECT_EQ(::write(host.w, "ok", 2), 2) << "the host's descriptor is still open";
}

TEST(CrtServer, DetachEndsWaitingWorkers) {
  Registry reg;
  // Uses Card directly because Server attaches and detaches only once, while this test needs three
  // full cycles.
  Card card(smallCard(1));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(TMCRTServerAttach(), 1);
    // The workers start with the first program and wait for its requests.
    TMCRTStartRecord start;
    start.slot = 0;
    const char* args[] = {"dspcore.img"};
    TMCRTServerHandle h = nullptr;
    ASSERT_EQ(TMCRTServerStartDsp(0, 1, args, &start, &h), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tmcrt::waitingWorkers() < 4 && std::chrono::steady_clock::now() < deadline) Sleep(1);
    // Detaching is only a useful test once all four workers are blocked waiting, hence the polling
    // above.
    ASSERT_EQ(tmcrt::waitingWorkers(), 4);
    ASSERT_EQ(tmcrt::liveWorkers(), 4);
    // The program is still registered here, so detach must also cope with one that was never
    // stopped.
    TMCRTServerDetach();
    // Woken and joined, not left behind after the join limit.
    EXPECT_EQ(tmcrt::liveWorkers(), 0);
    EXPECT_EQ(tmcrt::waitingWorkers(), 0);
  }
}

// The whole path the card library takes: register, load, start; the DSP's own program thread
// issues its requests; stop and unregister.
TEST(CrtProgram, ProgramOnADspRunsItsRequestsEndToEnd) {
  Registry reg;
  Server server(2);
  dspcore::install();
  TempDir dir;
  ASSERT_TRUE(dspcore::writeImage(dir.file("dspcore.img")));
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string received;
  // Collects bytes until the DSP program closes its socket. received belongs to this thread until
  // the join below.
  std::thread peer([&] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[64];
    ssize_t n;
    while (c >= 0 && (n = ::recv(c, buf, sizeof buf, 0)) > 0) received.append(buf, static_cast<size_t>(n));
    if (c >= 0) ::close(c);
  });
  ::setenv("DSPHOST_PROGRAM_VAR", "set", 1);
  std::string out = dir.file("out.txt");
  std::atomic<int> steps{0};
  std::string envValue;
  // Runs on DSP 1. A failed step returns early, so steps shows how far the script came; exit(3) is
  // then never reached and the wait for the exit event times out.
  dspcore::setScript(1, [&](dspcore::Crt& crt) {
    int32_t fd = crt.open(out, 2 | 0x200 | 0x400, 0644);
    if (fd < 0 || crt.write(fd, "hello from dsp", 14) != 14 || crt.close(fd) != 0) return;
    ++steps;
    if (crt.time() <= 0 || !crt.getenv("DSPHOST_PROGRAM_VAR", &envValue)) return;
    ++steps;
    int32_t s = crt.call(38, {AF_INET, SOCK_STREAM, 0}).result;
    uint32_t sa = crt.putBytes(&addr, sizeof addr);
    if (crt.call(42, {static_cast<uint32_t>(s), sa, sizeof addr}).result != 0) return;
    if (crt.call(46, {static_cast<uint32_t>(s), crt.putText("node " + std::to_string(crt.info().node)), 6, 0})
            .result != 6)
      return;
    crt.call(41, {static_cast<uint32_t>(s)});
    ++steps;
    crt.exit(3);
  });
  HANDLE exitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Registration comes before load and start, so the server is ready when the program sends its
  // first request.
  ASSERT_TRUE(server.start(1, TMCRT_SIGNAL_EXIT, -1, -1, -1, {dir.file("dspcore.img").c_str()}, exitEvent));
  uint32_t h = 0;
  ASSERT_EQ(TMManOpenDsp(1, &h), 0u);
  ASSERT_EQ(TMManLoadDsp(h, 0xFFFFFFFF, dir.file("dspcore.img").c_str()), 0u);
  ASSERT_EQ(TMManStartDsp(h), 0u);
  EXPECT_EQ(WaitForSingleObject(exitEvent, 10000), WAIT_OBJECT_0);
  // The DSP is stopped before the program is unregistered.
  EXPECT_EQ(TMManStopDsp(h), 0u);
  int32_t code = 0;
  EXPECT_EQ(server.stop(1, &code), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(steps.load(), 3);
  EXPECT_EQ(envValue, "set");
  std::ifstream f(out);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "hello from dsp");
  peer.join();
  ::close(listener);
  EXPECT_EQ(received, std::string("node 1", 6));
  TMManCloseDsp(h);
  CloseHandle(exitEvent);
  // The script holds references to locals of this test, so it must be gone before they are.
  dspcore::clearScripts();
}

}  // namespace
