// The card library's module start in a test process: DSPs are found, programs run on two DSPs at
// once with the request server's workers serving them, and everything stops cleanly.
#include <gtest/gtest.h>

#include "card_state.h"

#include <dspcore/image.h>
#include <dspcore/program.h>
#include <tmsim/driver.h>
#include <win/sync.h>
#include <win/files.h>
#include <win/registry.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Each script writes one byte per round, so this number is both the expected count of served
// requests and the expected size of each output file.
constexpr int kRequests = 40;

TEST(CardModule, StartFindsDspsAndServesTheirProgramsUntilStop) {
  char t[] = "/tmp/qxmod-XXXXXX";
  std::string dir = ::mkdtemp(t);
  std::ofstream(dir + "/reg.txt") << "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n"
                                  << "\"~MHz\"=dword:00000960\n"
                                  << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan]\n"
                                  << "\"DisableDialogBox\"=dword:00000001\n";
  // The registry file, drive C and the simulator are set up before moduleAttach, because the
  // checks right after the attach expect values taken from them.
  win::registry::setFile(dir + "/reg.txt");
  std::filesystem::create_directories(dir + "/c");
  std::ofstream(dir + "/c/dvrsInit.ini") << "[video]\nviContrast=100\n";
  win::drives::set('C', dir + "/c");
  ASSERT_TRUE(dspcore::writeImage(dir + "/dspcore.img"));
  tmsim::Config config;
  config.dspCount = 2;
  config.sdramSize = 1u << 20;
  ASSERT_TRUE(tmsim::configure(config));

  qx::moduleAttach(reinterpret_cast<const void*>(&qx::moduleAttach));
  auto& card = qx::card();
  EXPECT_EQ(TMManGetDspCount(), 2u);
  EXPECT_EQ(card.driverVersion[0], 2u);
  EXPECT_EQ(card.driverVersion[1], 4u);
  // The registry text gives ~MHz as hex 960, which is 2400, so the expected CpuFreq is 2400 * 125
  // = 300000.
  EXPECT_EQ(card.settings.CpuFreq, 2400u * 125u);
  EXPECT_EQ(card.settings.viContrast, 100);

  std::atomic<int> served[2] = {0, 0};
  for (int dsp = 0; dsp < 2; ++dsp) {
    // dsp is captured by value because the loop variable changes, while dir and served are
    // captured by reference and must outlive the script.
    dspcore::setScript(dsp, [&, dsp](dspcore::Crt& crt) {
      std::string file = dir + "/out" + std::to_string(dsp);
      for (int i = 0; i < kRequests; ++i) {
        crt.reset();
        // The file is opened anew in each round, so the size check at the end holds only if each
        // open keeps the earlier bytes and the write lands after them.
        int32_t fd = crt.open(file, 1 | 0x200 | 0x8, 0644);
        // A failed request ends the script early. Its counter then stays below kRequests, the wait
        // loop runs to its bound and the count check reports it.
        if (fd < 0 || crt.write(fd, "x", 1) != 1 || crt.close(fd) != 0 || crt.time() <= 0) return;
        served[dsp].fetch_add(1);
      }
    });
  }
  struct Booted {
    uint32_t handle = 0;
    HANDLE stopEvent = nullptr;
    TMCRTServerHandle server = nullptr;
  } booted[2];
  std::string image = dir + "/dspcore.img";
  const char* args[] = {image.c_str()};
  for (uint32_t dsp = 0; dsp < 2; ++dsp) {
    Booted& b = booted[dsp];
    ASSERT_EQ(TMManOpenDsp(dsp, &b.handle), 0u);
    b.stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    TMCRTStartRecord start;
    start.flags = TMCRT_SIGNAL_EXIT;
    start.standardInput = 0;
    start.standardOutput = 1;
    start.standardError = 2;
    start.exitEvent = b.stopEvent;
    start.slot = dsp;
    // The request server for a DSP is started before the program is loaded and run, so the
    // program's first file request finds it in place.
    ASSERT_EQ(TMCRTServerStartDsp(dsp, 1, args, &start, &b.server), 1);
    ASSERT_EQ(TMManLoadDsp(b.handle, 0xFFFFFFFF, image.c_str()), 0u);
    ASSERT_EQ(TMManStartDsp(b.handle), 0u);
  }
  // Each program counts its served requests into its own file; wait for both (bounded).
  for (int i = 0; i < 2000 && (served[0] < kRequests || served[1] < kRequests); ++i) Sleep(5);
  EXPECT_EQ(served[0].load(), kRequests);
  EXPECT_EQ(served[1].load(), kRequests);
  EXPECT_EQ(std::filesystem::file_size(dir + "/out0"), static_cast<uintmax_t>(kRequests));
  for (auto& b : booted) {
    EXPECT_EQ(TMManStopDsp(b.handle), 0u);
    WaitForSingleObject(b.stopEvent, 200);
    EXPECT_EQ(TMCRTServerStopDsp(b.server, nullptr), 0);
    // The event was handed to the server in the start record, so it is closed only after that
    // server has stopped.
    CloseHandle(b.stopEvent);
    TMManCloseDsp(b.handle);
  }
  qx::moduleDetach();
  // Checked after the test's own closes and the module's detach, so a driver handle left open by
  // either one shows up here.
  EXPECT_EQ(tmsim::openHandles(), 0);
  // The scripts hold references to locals of this test and must be gone before it returns.
  dspcore::clearScripts();
  win::drives::remove('C');
  win::registry::setFile("");
  std::filesystem::remove_all(dir);
}

}  // namespace
