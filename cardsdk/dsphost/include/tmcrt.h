// The C-runtime request server: four workers serve the file, console, time, environment and
// socket requests that DSP programs post on their "CRunTime" channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <win/types.h>

constexpr uint32_t TMCRT_CONSOLE = 0x02;
constexpr uint32_t TMCRT_NO_CONSOLE_IO = 0x04;
constexpr uint32_t TMCRT_CONSOLE_ROWS = 0x08;
constexpr uint32_t TMCRT_SIGNAL_EXIT = 0x10;

// Filled by the caller of TMCRTServerStartDsp. Standard handles are host file descriptors
// (-1: none).
struct TMCRTStartRecord {
  uint32_t flags = 0;
  intptr_t standardInput = -1;
  intptr_t standardOutput = -1;
  intptr_t standardError = -1;
  uint16_t consoleRows = 0;
  uint32_t reserved = 0;
  HANDLE exitEvent = nullptr;
  uint32_t slot = 0;
};

struct TMCRTServerRecord;
using TMCRTServerHandle = TMCRTServerRecord*;

// 1 when the server runs (its workers wait for requests), 0 when setting it up failed.
int TMCRTServerAttach();
// Stops and joins the workers (at most 2000 ms) and releases the server.
void TMCRTServerDetach();
// 1 when the program is registered and its "CRunTime" channel open; 0 with nothing left behind.
int TMCRTServerStartDsp(uint32_t dsp, int argc, const char* const* argv, const TMCRTStartRecord* start,
                        TMCRTServerHandle* server);
// Unregisters the program (waiting for requests in flight) and releases the record. Returns 1
// when the program exited through its exit request; *exitCode is its code, or -1.
int TMCRTServerStopDsp(TMCRTServerHandle server, int32_t* exitCode);
// Serves the request block at the DSP address for the program registered on DSP `dsp` whose
// memory holds it. 1 when served; 0 when no such program holds the whole block.
int TMCRTServerDispatch(uint32_t dsp, uint32_t requestAddress);

// Standard stream codes of a slot: (slot << 27) | (k << 24) | 0x5A5A5A.
constexpr uint32_t tmcrtStreamCode(uint32_t slot, uint32_t k) { return (slot << 27) | (k << 24) | 0x5A5A5Au; }

namespace tmcrt {
// Translation tables, exposed for their tests.
uint32_t openFlagsToHost(uint32_t dspFlags);  // the DSP's open flags in the host C runtime's form
int hostOpenFlags(uint32_t hostFlags);        // that form as POSIX open flags
int32_t seekOrigin(uint32_t dspOrigin);
uint32_t dspErrorNumber(int32_t hostCode);    // host code -> the DSP program's error number
int32_t runtimeErrno(int posixErrno);         // POSIX errno -> the C runtime's numbering
int32_t socketError(int posixErrno);          // POSIX errno -> Windows Sockets error
int32_t lookupError(int gaiError);            // getaddrinfo error -> Windows Sockets error
// The search directories the programs' modules are opened from, as stored.
std::vector<std::string> searchDirectories();
}  // namespace tmcrt
