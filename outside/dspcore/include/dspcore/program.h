// The simulated processor program: runs on its own thread for every started DSP. It finds its
// header in SDRAM (where the loader placed and relocated it) and issues C-runtime requests to the
// host through a request block at the start of its heap and the "CRunTime" channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stop_token>
#include <string>

namespace dspcore {

// What the program learnt from its relocated header.
struct ProgramInfo {
  int dsp = -1;
  uint32_t header = 0;  // DSP address of the header
  uint32_t heap = 0, stack = 0, node = 0, nodes = 0, shared = 0, clock = 0, mmio = 0, hostType = 0;
};

// The program's C library: builds each request in its block and waits for the host's reply.
class Crt {
 public:
  Crt(const ProgramInfo& info, std::stop_token stop);

  struct Reply {
    bool answered = false;  // false: no reply in time or the program was stopped
    int32_t result = 0;
    uint32_t error = 0;
    uint32_t status = 0;
  };
  // Request `code` with arguments a1.. and the result word's input value.
  Reply call(uint32_t code, std::initializer_list<uint32_t> args = {}, uint32_t resultIn = 0,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Posts a message naming an arbitrary address (no block is written) and waits for a reply.
  bool post(uint32_t address, std::chrono::milliseconds timeout);
  uint32_t argument(int i) const;  // a1..a5 after the last call

  // Scratch memory in the heap (DSP addresses); reset() gives it all back.
  uint32_t alloc(uint32_t size);
  uint32_t putText(const std::string& text);
  uint32_t putBytes(const void* data, uint32_t size);
  uint8_t* host(uint32_t dspAddress, uint32_t size) const;
  void reset();
  const ProgramInfo& info() const { return info_; }
  uint32_t blockAddress() const { return info_.heap; }

  // Conveniences over call().
  int32_t open(const std::string& path, uint32_t flags, uint32_t mode = 0666);
  int32_t write(int32_t fd, const void* data, uint32_t size);
  int32_t read(int32_t fd, void* out, uint32_t size);
  int32_t close(int32_t fd);
  int32_t time();
  bool getenv(const std::string& name, std::string* value);
  void exit(int32_t code);
  uint32_t lastError() const { return lastError_; }

 private:
  ProgramInfo info_;
  std::stop_token stop_;
  uint32_t next_ = 0;
  uint32_t lastError_ = 0;
};

// A test's program body for one DSP, run instead of the default one.
using Script = std::function<void(Crt&)>;
void setScript(int dsp, Script script);
void clearScripts();

// Reads the program's header from the DSP's SDRAM; false when no valid relocated header is found.
bool findProgram(int dsp, ProgramInfo* info);

// Makes the simulated driver run this program on every started DSP.
void install();

// Default program: asks for its arguments, then runs the card program until stopped.
void run(int dsp, std::stop_token stop);

}  // namespace dspcore
