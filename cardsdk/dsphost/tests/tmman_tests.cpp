// The manager layer against the simulated driver: request order, shared start/stop, names,
// failures.
#include "support.h"

#include <win/sync.h>

#include <cstring>
#include <vector>

using namespace testing_support;

namespace {

// Keeps only the request codes, in order, so a whole sequence can be compared at once and buffer
// contents play no part.
std::vector<uint32_t> codes(const std::vector<tmsim::LoggedRequest>& log) {
  std::vector<uint32_t> out;
  for (auto& r : log) out.push_back(r.code);
  return out;
}

// Attaches by hand instead of through Card, whose constructor would attach before the test
// controls the log.
TEST(ManagerAttach, EnumeratesEveryDspAndResetsItsState) {
  Registry reg;
  tmsim::Config c = smallCard(2);
  ASSERT_TRUE(tmsim::configure(c));
  tmsim::setLogging(true);
  ASSERT_EQ(TMManDllMain(nullptr, 1, nullptr), 1);
  const std::vector<uint32_t> perDsp = {tmsim::kIoOpenDsp, tmsim::kIoDspInfo, tmsim::kIoDspInternalInfo,
                                        tmsim::kIoReadDspState, tmsim::kIoWriteDspState, tmsim::kIoCloseDsp};
  // One version request, six requests for each DSP and a final open that finds nothing: 1 + 2 * 6
  // + 1 = 14 entries for two DSPs.
  std::vector<uint32_t> expected = {tmsim::kIoVersion};
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), perDsp.begin(), perDsp.end());
  expected.push_back(tmsim::kIoOpenDsp);  // index 2 answers "no such DSP"
  EXPECT_EQ(codes(tmsim::takeLog()), expected);
  EXPECT_EQ(TMManGetDspCount(), 2u);
  // The walk closes each handle it opens, so none is left once the attach returns.
  EXPECT_EQ(tmsim::openHandles(), 0);
  // Empties the log so that only the requests of the detach are compared below.
  tmsim::takeLog();

  ASSERT_EQ(TMManDllMain(nullptr, 0, nullptr), 1);
  // Detaching walks the DSPs again, opening each one afresh to reset its state: 2 * 4 + 1 = 9
  // requests, the last being the open that ends the walk.
  expected = {};
  for (int i = 0; i < 2; ++i)
    expected.insert(expected.end(), {tmsim::kIoOpenDsp, tmsim::kIoReadDspState, tmsim::kIoWriteDspState,
                                     tmsim::kIoCloseDsp});
  expected.push_back(tmsim::kIoOpenDsp);
  EXPECT_EQ(codes(tmsim::takeLog()), expected);
  tmsim::setLogging(false);
}

// With 50 DSPs present, 48 opens means that the limit ends the walk and not a failed open, which
// would have been counted as well.
TEST(ManagerAttach, LooksAtNoMoreThan48Dsps) {
  Registry reg;
  tmsim::Config c = smallCard(50);
  c.sdramSize = 4096;
  c.poolSize = 4096;
  ASSERT_TRUE(tmsim::configure(c));
  tmsim::setLogging(true);
  ASSERT_EQ(TMManDllMain(nullptr, 1, nullptr), 1);
  int opens = 0;
  // The comparison yields 0 or 1, so the sum counts the open requests.
  for (auto& r : tmsim::takeLog()) opens += r.code == tmsim::kIoOpenDsp;
  EXPECT_EQ(opens, 48);
  TMManDllMain(nullptr, 0, nullptr);
  tmsim::setLogging(false);
}

TEST(ManagerAttach, FailedRequestsStopTheWalk) {
  Registry reg;
  ASSERT_TRUE(tmsim::configure(smallCard(3)));
  // DSP 0 is walked without trouble and the fault hits DSP 1. The attach then returns 0, whereas
  // the failed close further down makes it return 10.
  tmsim::injectFault({tmsim::kIoDspInternalInfo, 1});
  EXPECT_EQ(TMManDllMain(nullptr, 1, nullptr), 0);
  TMManDllMain(nullptr, 0, nullptr);
  tmsim::clearFaults();
  tmsim::injectFault({tmsim::kIoCloseDsp, 0});
  EXPECT_EQ(TMManDllMain(nullptr, 1, nullptr), 10);
  // The detach also runs after a failed attach, so the next attach starts from a detached layer.
  TMManDllMain(nullptr, 0, nullptr);
  tmsim::clearFaults();
}

TEST(ManagerQueries, VersionKindsAndBoardQueries) {
  Registry reg;
  Card card(smallCard(6));
  // Kinds 2 and -1 give the same version, 5.2.0. Kind 3 is refused with 12, and its version
  // columns are not compared.
  struct Case {
    int32_t kind;
    TMManStatus status;
    uint32_t major, minor, build;
  } cases[] = {{1, 0, 2, 4, 31}, {2, 0, 5, 2, 0}, {-1, 0, 5, 2, 0}, {3, 12, 0, 0, 0}};
  for (auto& c : cases) {
    uint32_t v[3] = {};
    EXPECT_EQ(TMManGetVersion(c.kind, &v[0], &v[1], &v[2]), c.status) << c.kind;
    if (c.status == 0) EXPECT_EQ((std::vector<uint32_t>{v[0], v[1], v[2]}), (std::vector<uint32_t>{c.major, c.minor, c.build}));
  }
  uint32_t h = card.open(5);
  uint32_t first = 99, count = 99, third = 99;
  // Both out-parameters may be null; the call still succeeds.
  EXPECT_EQ(TMManGetBoardDsps(h, nullptr, nullptr), 0u);
  EXPECT_EQ(TMManGetBoardDspsEx(h, &first, &count, &third), 0u);
  // Of six DSPs, the board of DSP 5 starts at DSP 4 and holds two, numbers 4 and 5.
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(third, 1u);
  uint32_t missing = 0;
  EXPECT_EQ(TMManOpenDsp(6, &missing), 7u);
  // A fault without a status of its own comes back as the manager's 10; the later one carries 0x55
  // and comes back as 0x55.
  tmsim::injectFault({tmsim::kIoDspInfo, 5});
  TMManDspInfo info{};
  // 77 is a marker: if it survives the call, the structure was not written.
  info.dspNumber = 77;
  EXPECT_EQ(TMManGetDspInfo(h, &info), 10u);
  EXPECT_EQ(info.dspNumber, 77u) << "a failed request writes no out-parameter";
  tmsim::injectFault({tmsim::kIoDspInfo, 5, false, 0x55});
  EXPECT_EQ(TMManGetDspInfo(h, &info), 0x55u) << "driver statuses pass unchanged";
  EXPECT_EQ(TMManCloseDsp(h), 0u);
}

TEST(ManagerNames, FifteenCharactersAreTheLimit) {
  Registry reg;
  Card card(smallCard(1));
  uint32_t h = card.open(0);
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  struct Case {
    const char* name;
    TMManStatus status;
  } cases[] = {{"ABCDEFGHIJKLMNO", 0}, {"ABCDEFGHIJKLMNOP", 162}};
  for (auto& c : cases) {
    // The refused case relies on this call starting an empty log, because the destroy requests of
    // the accepted case are made after its log was taken.
    tmsim::setLogging(true);
    uint32_t ch = 0;
    EXPECT_EQ(TMManCreateMessage(h, c.name, ev, 2, &ch), c.status) << c.name;
    void* host = nullptr;
    uint32_t dspAddr = 0;
    EXPECT_EQ(TMManCreateSharedMemory(h, c.name, 64, &host, &dspAddr), c.status) << c.name;
    auto log = tmsim::takeLog();
    if (c.status == 162) {
      EXPECT_TRUE(log.empty()) << "refused before any request";
    } else {
      TMManDspInternalInfo in{};
      ASSERT_EQ(TMManGetDspInternalInfo(h, &in), 0u);
      // The block has the same offset in both views of the pool: a DSP address 0x40 past the
      // pool's DSP base must come with a host pointer 0x40 past its host base.
      EXPECT_EQ(host, reinterpret_cast<void*>(in.pool.hostAddress + (dspAddr - in.pool.dspAddress)));
      EXPECT_EQ(TMManDestroySharedMemory(dspAddr), 0u);
      EXPECT_EQ(TMManDestroyMessage(ch), 0u);
    }
  }
  tmsim::setLogging(false);
  CloseHandle(ev);
  TMManCloseDsp(h);
}

TEST(ManagerMessages, ArrivalSignalsTheEventAndEmptyChannelsSayNone) {
  Registry reg;
  Card card(smallCard(1));
  uint32_t h = card.open(0);
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  uint32_t ch = 0;
  ASSERT_EQ(TMManCreateMessage(h, "HostCommMsg", ev, 2, &ch), 0u);
  uint32_t m[6];
  // Nothing has been sent yet, so the receive must return an error at once instead of waiting.
  EXPECT_NE(TMManReceiveMessage(ch, m), 0u);
  const uint32_t sent[6] = {1005, 2, 3, 4, 5, 6};
  ASSERT_TRUE(tmsim::dsp::send(0, "HostCommMsg", sent));
  // The event is auto-reset, so this wait also consumes the signal. The timeout lets a lost signal
  // fail the test instead of hanging it.
  EXPECT_EQ(WaitForSingleObject(ev, 2000), WAIT_OBJECT_0);
  ASSERT_EQ(TMManReceiveMessage(ch, m), 0u);
  EXPECT_EQ(std::vector<uint32_t>(m, m + 6), std::vector<uint32_t>(sent, sent + 6));
  // The same channel is now used in the other direction, from host to DSP.
  const uint32_t cmd[6] = {2, 0, 0, 0, 0, 0};
  ASSERT_EQ(TMManSendMessage(ch, cmd), 0u);
  uint32_t got[6];
  ASSERT_TRUE(tmsim::dsp::receive(0, "HostCommMsg", got, std::chrono::milliseconds(1000)));
  EXPECT_EQ(got[0], 2u);
  TMManDestroyMessage(ch);
  CloseHandle(ev);
  TMManCloseDsp(h);
}

TEST(ManagerMemory, AddressesMapOnlyInsideTheirBlock) {
  // Host base 0x1000, DSP base 0x10000000, 0x100 bytes. The host address is invented, so returned
  // pointers may be compared but not read through.
  TMManMemoryBlock block{0x1000, 0x10000000, 0x100};
  // 0x10000080 + 0x81 ends at 0x10000101, one byte too far. With length 0xFFFFFFFF a 32-bit sum
  // would wrap to 0x0FFFFFFF and look as if it ended inside the block, so the range check must
  // withstand that.
  struct Case {
    uint32_t address, length;
    bool mapped;
  } cases[] = {{0x10000000, 0x100, true}, {0x100000FF, 1, true}, {0x10000100, 1, false},
               {0x0FFFFFFF, 1, false},    {0x10000080, 0x81, false}, {0x10000000, 0xFFFFFFFF, false}};
  for (auto& c : cases) {
    void* p = TMManDspSpanToHost(block, c.address, c.length);
    EXPECT_EQ(p != nullptr, c.mapped) << std::hex << c.address << "+" << c.length;
    if (p) EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x1000u + (c.address - 0x10000000));
  }
}

TEST(ManagerMemory, PreviewWindowsAndTranslation) {
  Registry reg;
  Card card(smallCard(1));
  uint32_t w1 = 0, w2 = 0, w3 = 0, d1 = 0, size = 0;
  void *h1 = nullptr, *h2 = nullptr, *h3 = nullptr;
  // Two windows can be held at once and a third request fails. The DSP address and the size are
  // optional, as the second call shows.
  ASSERT_EQ(TMManGetPreviewWindow(&w1, &h1, &d1, &size), 0u);
  ASSERT_EQ(TMManGetPreviewWindow(&w2, &h2, nullptr, nullptr), 0u);
  EXPECT_NE(w1, w2);
  EXPECT_NE(TMManGetPreviewWindow(&w3, &h3, nullptr, nullptr), 0u);
  EXPECT_EQ(w3, 0u) << "nothing is written without a window";
  // The DSP address leads back to the same host memory, so both sides see one window.
  EXPECT_EQ(tmsim::dsp::view(0, d1, size), h1);
  EXPECT_EQ(TMManFreePreviewWindow(w1, h2), tmsim::kStatusNotFound) << "window and address must match";
  EXPECT_EQ(TMManFreePreviewWindow(w1, h1), 0u);
  EXPECT_EQ(TMManFreePreviewWindow(w2, h2), 0u);

  std::vector<uint8_t> buffer(1000);
  uint32_t address = 0;
  ASSERT_EQ(TMManTranslateAddress(buffer.data(), 1000, &address), 0u);
  EXPECT_EQ(tmsim::dsp::view(0, address, 1000), buffer.data());
  // The translated range is 1000 bytes, so the same length starting one byte later runs past its
  // end.
  EXPECT_EQ(tmsim::dsp::view(0, address + 1, 1000), nullptr) << "bounded by the buffer's size";
  // The fault is used up by the request it fails, which is why the second translation can succeed.
  tmsim::injectFault({tmsim::kIoTranslateAddress});
  EXPECT_EQ(TMManTranslateAddress(buffer.data(), 1000, &address), 10u);
  // The mutex was released on the failing path: a second translation goes through.
  EXPECT_EQ(TMManTranslateAddress(buffer.data(), 1000, &address), 0u);
}

// Start and stop shared by users of one DSP (the control messages go to "ControlMsg").
TEST(ManagerStartStop, SecondStartAndLastUserStop) {
  Registry reg;
  Card card(smallCard(1));
  uint32_t h = card.open(0);
  // A loaded DSP: the control channel exists (as the loader leaves it).
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  uint32_t ch = 0;
  ASSERT_EQ(TMManCreateMessage(h, "ControlMsg", ev, 2, &ch), 0u);
  // Builds the state of a loaded DSP by hand, without an image: read what the driver holds, change
  // the fields that matter, write everything back.
  tmsim::DspState s = tmsim::peekState(0);
  s.loaded = 1;
  s.controlChannel = ch;
  // The handle is filled in before each state write in this test, since the request carries its
  // target DSP in the buffer.
  s.dspHandle = h;
  ASSERT_TRUE(tmman::request(tmsim::kIoWriteDspState, &s, sizeof s));

  EXPECT_EQ(TMManStartDsp(h), 0u);
  EXPECT_TRUE(tmsim::isRunning(0));
  EXPECT_EQ(tmsim::peekState(0).users, 1u);
  // The DSP already runs, so this start sends no start to the driver and tells the program through
  // the control channel instead.
  EXPECT_EQ(TMManStartDsp(h), 0u);
  EXPECT_EQ(tmsim::startCount(0), 1) << "not started again";
  EXPECT_EQ(tmsim::peekState(0).users, 1u) << "run state was already 2";
  uint32_t m[6];
  ASSERT_TRUE(tmsim::dsp::receive(0, "ControlMsg", m, std::chrono::milliseconds(1000)));
  EXPECT_EQ(m[0], kControlStartedElsewhere);
  EXPECT_EQ(m[1], tmsim::peekState(0).driverWord);

  // A second user (another process would do this) keeps it running through one stop.
  s = tmsim::peekState(0);
  // Two users make the next stop a release only: the DSP keeps running and the program receives
  // kControlStillUsed.
  s.users = 2;
  s.dspHandle = h;
  ASSERT_TRUE(tmman::request(tmsim::kIoWriteDspState, &s, sizeof s));
  EXPECT_EQ(TMManStopDsp(h), 0u);
  EXPECT_TRUE(tmsim::isRunning(0));
  ASSERT_TRUE(tmsim::dsp::receive(0, "ControlMsg", m, std::chrono::milliseconds(1000)));
  EXPECT_EQ(m[0], kControlStillUsed);

  s = tmsim::peekState(0);
  // Sets the run state to running again for the remaining user. This stop is the last one, so it
  // halts the DSP, clears the loaded and started flags and destroys the control channel.
  s.runState = tmsim::kRunRunning;
  s.dspHandle = h;
  ASSERT_TRUE(tmman::request(tmsim::kIoWriteDspState, &s, sizeof s));
  EXPECT_EQ(TMManStopDsp(h), 0u);
  EXPECT_FALSE(tmsim::isRunning(0));
  s = tmsim::peekState(0);
  EXPECT_EQ(s.loaded, 0u);
  EXPECT_EQ(s.started, 0u);
  EXPECT_EQ(s.controlChannel, 0u);
  EXPECT_EQ(tmsim::channelCount(0), 0) << "the control channel was destroyed";
  CloseHandle(ev);
  TMManCloseDsp(h);
}

TEST(ManagerStartStop, ResetClearsTheSharedState) {
  Registry reg;
  Card card(smallCard(1));
  uint32_t h = card.open(0);
  ASSERT_EQ(TMManStartDsp(h), 0u);
  tmsim::setLogging(true);
  EXPECT_EQ(TMManResetDsp(h), 0u);
  // The shared state is read and rewritten before the DSP is stopped and reset.
  EXPECT_EQ(codes(tmsim::takeLog()), (std::vector<uint32_t>{tmsim::kIoReadDspState, tmsim::kIoWriteDspState,
                                                            tmsim::kIoStopDsp, tmsim::kIoResetDsp}));
  auto s = tmsim::peekState(0);
  EXPECT_EQ(s.users, 0u);
  EXPECT_EQ(s.runState, tmsim::kRunStopped);
  EXPECT_FALSE(tmsim::isRunning(0));
  // A stop that fails makes the whole reset fail with 10.
  tmsim::injectFault({tmsim::kIoStopDsp, 0});
  EXPECT_EQ(TMManResetDsp(h), 10u);
  tmsim::setLogging(false);
  TMManCloseDsp(h);
}

// The buffer each request takes; a shorter one is refused by the driver.
TEST(ManagerDriver, RequestBufferSizes) {
  Registry reg;
  ASSERT_TRUE(tmsim::configure(smallCard(1)));
  // Talks to the driver directly. The device is not shared, so the manager layer must not be
  // attached while this test holds it.
  int dev = tmsim::openDevice("\\\\.\\tmman");
  ASSERT_NE(dev, tmsim::kInvalidDevice);
  // Each size is the smallest accepted one: the request must fail with one byte less and succeed
  // with exactly that many.
  struct Case {
    uint32_t code, size;
  } cases[] = {
      {tmsim::kIoVersion, 20},          {tmsim::kIoDspCount, 8},           {tmsim::kIoOpenDsp, 12},
      {tmsim::kIoExecutableProperties, 20}, {tmsim::kIoDspInfo, 104},    {tmsim::kIoDspRunStatus, 12},
      {tmsim::kIoDspInternalInfo, 48},  {tmsim::kIoCreateMessage, 40},   {tmsim::kIoSendMessage, 32},
      {tmsim::kIoReceiveMessage, 32},   {tmsim::kIoCreateSharedMemory, 40}, {tmsim::kIoDestroySharedMemory, 8},
      {tmsim::kIoBeginDownload, 8},     {tmsim::kIoEndDownload, 8},      {tmsim::kIoBoardLocation, 20},
      {tmsim::kIoGetPreviewWindow, 24}, {tmsim::kIoFreePreviewWindow, 24}, {tmsim::kIoReadDspState, 48},
      {tmsim::kIoWriteDspState, 48},    {tmsim::kIoBoardDsps, 20},       {tmsim::kIoStartDsp, 8},
      {tmsim::kIoStopDsp, 8},           {tmsim::kIoResetDsp, 8},         {tmsim::kIoDestroyMessage, 8},
      {tmsim::kIoCloseDsp, 8},
  };
  for (auto& c : cases) {
    uint8_t buf[128] = {};
    // A fresh handle for each row, so a request that closes or resets the DSP does not spoil the
    // next. It comes back in the third word and is copied to offset 4 of the request buffer.
    uint32_t open[3] = {0, 0, 0};
    ASSERT_TRUE(tmsim::deviceControl(dev, tmsim::kIoOpenDsp, open, 12, open, 12));
    std::memcpy(buf + 4, &open[2], 4);
    // The short call comes first and must have no effect: a close refused at 7 bytes has to leave
    // the handle open for the valid call with 8.
    EXPECT_FALSE(tmsim::deviceControl(dev, c.code, buf, c.size - 1, buf, c.size - 1)) << std::hex << c.code;
    EXPECT_TRUE(tmsim::deviceControl(dev, c.code, buf, c.size, buf, c.size)) << std::hex << c.code;
  }
  EXPECT_FALSE(tmsim::deviceControl(dev, 0x222FFC, nullptr, 0, nullptr, 0)) << "unknown request";
  tmsim::closeDevice(dev);
}

TEST(ManagerDriver, WithoutTheDriverNoDspsAreFound) {
  Registry reg;
  ASSERT_TRUE(tmsim::configure(smallCard(2)));
  int blocker = tmsim::openDevice("\\\\.\\tmman");  // someone else holds it: no sharing
  ASSERT_NE(blocker, tmsim::kInvalidDevice);
  // A missing driver does not make the attach fail: it returns 1 with no DSPs, and opening DSP 0
  // then gives 7, as for an index past the last DSP.
  EXPECT_EQ(TMManDllMain(nullptr, 1, nullptr), 1);
  EXPECT_EQ(TMManGetDspCount(), 0u);
  uint32_t h;
  EXPECT_EQ(TMManOpenDsp(0, &h), 7u);
  TMManDllMain(nullptr, 0, nullptr);
  tmsim::closeDevice(blocker);
}

}  // namespace
