// The simulated processor program and its C library.
#include <dspcore/program.h>

#include <dspcore/card_program.h>
#include <dspcore/image.h>
#include <tmsim/driver.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

namespace dspcore {
namespace {

// Plays the part of a loaded processor program in the simulator. `findProgram` locates the image
// header in the processor's memory, and `Crt` uses the addresses found there to make C library
// calls. Each call fills one block at the start of the heap, posts its address over the channel
// and reads the answer from the same block, so calls must not overlap. Strings and buffers are
// carved from the space between that block and the stack. `install` registers `run`, which hands
// control to the processor's script if one is set, otherwise to the card program.
constexpr uint32_t kBlockSize = 80;
constexpr char kChannel[] = "CRunTime";

std::mutex g_scriptsLock;
std::map<int, Script> g_scripts;

uint32_t rd(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool findProgram(int dsp, ProgramInfo* info) {
  uint8_t* base = tmsim::dsp::sdram(dsp);
  uint32_t size = tmsim::dsp::sdramSize(dsp);
  if (!base || size < kDataSize) return false;
  uint32_t dspBase = tmsim::sdramDspBase(dsp);
  for (uint32_t off = 0; off + kDataSize <= size; off += 16) {
    const uint8_t* h = base + off;
    if (std::memcmp(h, kImageMagic, 8) != 0) continue;
    // The relocated self address proves the header is where the loader put it.
    if (rd(h + kHdrSelf) != dspBase + off) continue;
    ProgramInfo i;
    i.dsp = dsp;
    i.header = dspBase + off;
    i.heap = rd(h + kHdrHeap);
    i.stack = rd(h + kHdrStack);
    i.node = rd(h + kHdrNode);
    i.nodes = rd(h + kHdrNodes);
    i.shared = rd(h + kHdrShared);
    i.clock = rd(h + kHdrClock);
    i.mmio = rd(h + kHdrMmio);
    i.hostType = rd(h + kHdrHostType);
    // The stack must lie above the heap and may end exactly at the end of memory; a header that
    // fails is skipped and the search goes on.
    if (i.heap < dspBase || i.stack <= i.heap || i.stack - dspBase > size) continue;
    *info = i;
    return true;
  }
  return false;
}

Crt::Crt(const ProgramInfo& info, std::stop_token stop) : info_(info), stop_(std::move(stop)) { reset(); }

// Gives up every allocation at once; starting past the block keeps later data from overwriting
// requests.
void Crt::reset() { next_ = info_.heap + kBlockSize; }

// Addresses are rounded up to 16, so 0x1051 becomes 0x1060. Returns 0 when the space up to the
// stack is too small, leaving `next_` unchanged.
uint32_t Crt::alloc(uint32_t size) {
  uint32_t at = (next_ + 15) & ~15u;
  // Summed in 64 bits so that a huge size cannot wrap around and pass.
  if (static_cast<uint64_t>(at) + size > info_.stack) return 0;
  next_ = at + size;
  return at;
}

uint8_t* Crt::host(uint32_t address, uint32_t size) const {
  return static_cast<uint8_t*>(tmsim::dsp::view(info_.dsp, address, size));
}

uint32_t Crt::putBytes(const void* data, uint32_t size) {
  uint32_t at = alloc(size);
  if (at && size) std::memcpy(host(at, size), data, size);
  return at;
}

uint32_t Crt::putText(const std::string& text) {
  return putBytes(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

// Counts from 1 and reads the slots `call` fills; the next `call` clears them.
uint32_t Crt::argument(int i) const { return rd(host(info_.heap + 60 + 4 * (i - 1), 4)); }

bool Crt::post(uint32_t address, std::chrono::milliseconds timeout) {
  uint32_t msg[6] = {address, 0, 0, 0, 0, 0};
  if (!tmsim::dsp::send(info_.dsp, kChannel, msg)) return false;
  uint32_t reply[6];
  return tmsim::dsp::receive(info_.dsp, kChannel, reply, timeout, stop_);
}

Crt::Reply Crt::call(uint32_t code, std::initializer_list<uint32_t> args, uint32_t resultIn,
                     std::chrono::milliseconds timeout) {
  uint8_t* b = host(info_.heap, kBlockSize);
  Reply r;
  if (!b) return r;
  std::memset(b, 0, kBlockSize);
  std::memcpy(b + 12, &code, 4);
  std::memcpy(b + 56, &resultIn, 4);
  int i = 0;
  for (uint32_t a : args) {
    // The fifth argument sits at offset 76 and ends at 80, the block's end, so further ones are
    // dropped.
    if (i == 5) break;
    std::memcpy(b + 60 + 4 * i++, &a, 4);
  }
  if (!post(info_.heap, timeout)) return r;
  r.answered = true;
  r.status = rd(b + 8);
  r.error = rd(b + 16);
  r.result = static_cast<int32_t>(rd(b + 56));
  lastError_ = r.error;
  return r;
}

int32_t Crt::open(const std::string& path, uint32_t flags, uint32_t mode) {
  uint32_t p = putText(path);
  return call(0, {p, flags, mode}).result;
}
int32_t Crt::write(int32_t fd, const void* data, uint32_t size) {
  uint32_t p = putBytes(data, size);
  return call(5, {static_cast<uint32_t>(fd), p, size}).result;
}
int32_t Crt::read(int32_t fd, void* out, uint32_t size) {
  uint32_t p = alloc(size);
  int32_t n = call(3, {static_cast<uint32_t>(fd), p, size}).result;
  if (n > 0 && out) std::memcpy(out, host(p, static_cast<uint32_t>(n)), static_cast<size_t>(n));
  return n;
}
int32_t Crt::close(int32_t fd) { return call(6, {static_cast<uint32_t>(fd)}).result; }
int32_t Crt::time() { return call(11, {0}).result; }
bool Crt::getenv(const std::string& name, std::string* value) {
  // The buffer's address travels in the result slot; a limit of 255 leaves the last zeroed byte as
  // terminator.
  uint32_t out = alloc(256);
  uint32_t n = putText(name);
  std::memset(host(out, 256), 0, 256);
  Reply r = call(9, {255, n}, out);
  if (r.result == 0) return false;
  if (value) *value = reinterpret_cast<const char*>(host(out, 256));
  return true;
}
void Crt::exit(int32_t code) { call(18, {}, static_cast<uint32_t>(code), std::chrono::milliseconds(500)); }

void setScript(int dsp, Script script) {
  std::lock_guard lock(g_scriptsLock);
  g_scripts[dsp] = std::move(script);
}

void clearScripts() {
  std::lock_guard lock(g_scriptsLock);
  g_scripts.clear();
}

void run(int dsp, std::stop_token stop) {
  ProgramInfo info;
  if (!findProgram(dsp, &info)) return;  // nothing loaded: the processor runs nothing useful
  Script script;
  {
    // The script is copied so that it runs without the lock and may itself call `setScript`.
    std::lock_guard lock(g_scriptsLock);
    auto it = g_scripts.find(dsp);
    if (it != g_scripts.end()) script = it->second;
  }
  Crt crt(info, stop);
  if (script) {
    script(crt);
    return;
  }
  Crt::Reply sizes = crt.call(16);
  if (sizes.answered && sizes.result > 0) {
    // The size must be read before call 17 wipes the block.
    uint32_t buf = crt.alloc(crt.argument(1));
    if (buf) crt.call(17, {}, buf);
  }
  card::runCardProgram(crt, stop);
}

void install() { tmsim::setProgram(run); }

}  // namespace dspcore
