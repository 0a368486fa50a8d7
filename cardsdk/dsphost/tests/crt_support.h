// A registered program on a simulated DSP, with the test thread acting as the DSP side.
#pragma once

#include "support.h"

#include <dspcore/program.h>
#include <tmcrt.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace testing_support {

// The request server attached over a card; slot i runs on DSP i.
class Server {
 public:
  explicit Server(int dsps = 2) : card_(smallCard(dsps)) { EXPECT_EQ(TMCRTServerAttach(), 1); }
  ~Server() {
    for (auto& [slot, h] : programs_)
      if (h) TMCRTServerStopDsp(h, nullptr);
    TMCRTServerDetach();
  }
  // Registers a program on the DSP with the given standard handles and flags.
  bool start(uint32_t dsp, uint32_t flags = TMCRT_SIGNAL_EXIT, int in = -1, int out = -1, int err = -1,
             std::vector<const char*> args = {"dspcore.img"}, HANDLE exitEvent = nullptr) {
    TMCRTStartRecord r;
    r.flags = flags;
    r.standardInput = in;
    r.standardOutput = out;
    r.standardError = err;
    r.exitEvent = exitEvent;
    r.slot = dsp;
    TMCRTServerHandle h = nullptr;
    if (!TMCRTServerStartDsp(dsp, static_cast<int>(args.size()), args.data(), &r, &h)) return false;
    programs_[dsp] = h;
    return true;
  }
  int stop(uint32_t dsp, int32_t* code = nullptr) {
    int r = TMCRTServerStopDsp(programs_[dsp], code);
    programs_.erase(dsp);
    return r;
  }
  // The DSP side's C library over the program's SDRAM, its block 4 KiB in.
  dspcore::Crt crt(int dsp) {
    dspcore::ProgramInfo info;
    info.dsp = dsp;
    info.heap = tmsim::sdramDspBase(dsp) + 0x1000;
    info.stack = tmsim::sdramDspBase(dsp) + tmsim::dsp::sdramSize(dsp);
    return dspcore::Crt(info, {});
  }

 private:
  Card card_;
  std::map<uint32_t, TMCRTServerHandle> programs_;
};

struct Pipe {
  int r = -1, w = -1;
  Pipe() { EXPECT_EQ(::pipe2(&r, O_CLOEXEC), 0); }
  ~Pipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
};

}  // namespace testing_support
