// The simulated TriMedia manager driver, in process. The DSP manager layer opens it by name and
// sends it the requests of <tmsim/ioctl.h>; the simulated processors (outside/dspcore) use the
// DSP side below. One card per process; configure() replaces it (only while the device is closed).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <tmsim/ioctl.h>

namespace tmsim {

struct Config {
  int dspCount = 4;
  int dspsPerBoard = 4;        // consecutive DSPs form a board
  uint32_t sdramSize = 4u << 20;  // at most kSdramSpacing
  uint32_t mmioSize = 64u << 10;
  uint32_t poolSize = 153600;  // the card family uses 153,600 or 307,200 bytes
  uint32_t boardType = 0x38530001;
  uint32_t versionMajor = 2, versionMinor = 4, versionBuild = 31;
  int previewWindows = 2;
  uint32_t previewWindowSize = 4 * 202752;
};

// From MV_TMMAN_SIM ("dsps=8,board=4,pool=307200,sdram=4194304,type=0x38540001"), else defaults.
Config configFromEnvironment();

// Replaces the card. False while the device is open.
bool configure(const Config& config);
Config currentConfig();

// DSP addresses of the simulated memory map.
// Each DSP's SDRAM, pool and MMIO sit at their own DSP (PCI) addresses, as on the card.
constexpr uint32_t kSdramDspBase = 0x10000000;
constexpr uint32_t kSdramSpacing = 0x01000000;  // also the largest SDRAM
constexpr uint32_t kMmioDspBase = 0xEFE00000;
uint32_t sdramDspBase(int dsp);
uint32_t poolDspBase(int dsp);

// ---- host side: the device the manager layer opens ----
constexpr int kInvalidDevice = -1;
// "\\.\tmman" only; exclusive (no sharing). kInvalidDevice when the name is wrong or it is open.
// Opening it puts the board's own processor program in place (the simulated card's, from
// outside/dspcore), so hosts never install one themselves.
int openDevice(const char* name);
void closeDevice(int device);
// One device-control request. False when the request itself fails (bad device, bad sizes,
// injected failure); the status word then carries nothing.
bool deviceControl(int device, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize);

// ---- fault injection ----
struct Fault {
  uint32_t code = 0;       // request code
  int dsp = -1;            // -1: any DSP (or a request about no DSP)
  bool failRequest = true; // true: the request fails; false: it succeeds with `status`
  uint32_t status = 0;
  int skip = 0;            // matching requests let through before the fault fires
  int count = 1;           // how often it fires; -1 forever
};
void injectFault(const Fault& fault);
void clearFaults();

// ---- request log, for tests of request order ----
struct LoggedRequest {
  uint32_t code;
  int dsp;  // -1 when the request is about no DSP or an unknown handle
};
void setLogging(bool on);
std::vector<LoggedRequest> takeLog();

// ---- inspection ----
DspState peekState(int dsp);
bool isRunning(int dsp);           // the start request was given and no stop/reset since
int startCount(int dsp);           // start requests that started the processor
bool downloadActive(int dsp);
int openHandles();                 // DSP handles still open
int channelCount(int dsp);         // message channels that exist on the DSP
constexpr uint32_t kNoChannel = 0xFFFFFFFF;
uint32_t channelMode(int dsp, const char* name);  // the mode it was created in, else kNoChannel
int sharedAreaCount(int dsp);
struct ExecutableProperties {
  uint32_t byteOrder = 0, major = 0, minor = 0;
};
ExecutableProperties executableProperties(int dsp);

// ---- the DSP side ----
namespace dsp {
// Host pointer of the DSP's SDRAM and its size.
uint8_t* sdram(int dsp);
uint32_t sdramSize(int dsp);
// Host view of [dspAddress, dspAddress + length) when the whole span lies in one memory the DSP
// can reach (its SDRAM, MMIO, pool, a preview window or a translated host buffer); else null.
void* view(int dsp, uint32_t dspAddress, uint32_t length);
// DSP address and size of the shared-memory area the host created by name in the DSP's pool;
// false when there is none.
bool findArea(int dsp, const char* name, uint32_t* dspAddress, uint32_t* size);
// Sends a message to the host on the named channel; the host's event is signalled. False when the
// host has not created the channel.
bool send(int dsp, const char* channel, const uint32_t (&words)[kMessageWords]);
// Takes the next message the host sent on the channel, waiting up to timeout or until stop.
bool receive(int dsp, const char* channel, uint32_t (&words)[kMessageWords],
             std::chrono::milliseconds timeout, std::stop_token stop = {});
}  // namespace dsp

// The processor program: run on its own thread by the start request until stop or reset asks it
// to end (the stop token), then joined. Empty: a started DSP runs nothing. Without a program set
// here, started DSPs run the board's own (setBoardProgram); a program set here, even an empty
// one, takes its place (for tests of the host side).
using Program = std::function<void(int dsp, std::stop_token stop)>;
void setProgram(Program program);
void setBoardProgram(Program program);

}  // namespace tmsim
