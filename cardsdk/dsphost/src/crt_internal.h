// Records shared by the request server and its catalogue.
#pragma once

#include <tmcrt.h>
#include <win/types.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tmcrt {

struct ProgramRecord {
  uint32_t slot = 0;
  uint32_t dspIndex = 0;
  std::vector<std::string> args;
  uint32_t streamCodes[3] = {};
  uint8_t* hostLow = nullptr;  // host address of DSP address `low`
  uint32_t low = 0;
  uint64_t high = 0;  // exclusive
  std::atomic<bool> exited{false};

  // Host view of [address, address + length) when it lies wholly in the program's SDRAM.
  uint8_t* span(uint32_t address, uint64_t length) const {
    if (address < low || static_cast<uint64_t>(address) + length > high) return nullptr;
    return hostLow + (address - low);
  }
  // A NUL-terminated text that ends inside the program's SDRAM.
  const char* text(uint32_t address) const {
    uint8_t* p = span(address, 1);
    if (!p) return nullptr;
    return std::memchr(p, 0, static_cast<size_t>(high - address)) ? reinterpret_cast<const char*>(p) : nullptr;
  }
};

// What the catalogue needs of the server.
struct ServerView {
  bool bigEndian = false;
  bool stopReads = false;
  uint32_t flags = 0;  // the slot's start flags
  bool registered = false;
  intptr_t handles[3] = {-1, -1, -1};
};

ServerView serverView(uint32_t slot);

// Request workers of every server, for tests: threads alive, and those among them waiting for
// a message.
int liveWorkers();
int waitingWorkers();
// Request 18: the program ends with the code.
void programExit(const std::shared_ptr<ProgramRecord>& program, int32_t code);
int openOnSearchPath(const char* name);
void serve(const std::shared_ptr<ProgramRecord>& program, uint8_t* block, const ServerView& view);
std::string hostPath(const char* dspPath);

}  // namespace tmcrt
