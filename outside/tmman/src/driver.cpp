// The simulated TriMedia manager driver: a card of DSPs with their memories, message channels and
// shared-memory areas, answering the requests of <tmsim/ioctl.h>.
#include <tmsim/driver.h>

#include "device.h"

#include <optional>

#include <win/sync.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <thread>

namespace tmsim {
namespace {

// Keeps one process-wide simulated card behind a single mutex. The host side enters through
// deviceControl, which checks the buffer, finds the DSP concerned, applies injected faults,
// changes the card's state and leaves a status in word 0 of the same buffer. A started DSP runs
// its program on its own thread, and that program reaches the same card through the functions in
// namespace dsp. Messages cross between the two sides in a pair of queues per channel. Programs
// need the mutex for those calls, so a program thread is joined only while the mutex is free.
constexpr uint32_t kPreviewDspBase = 0xC0000000;
constexpr uint32_t kTranslateDspBase = 0xA0000000;
// With 32 slots of this size, translated addresses run from 0xA0000000 up to 0xC0000000, exactly
// where the preview windows begin. Raising the slot size or the slot count would make the two
// ranges overlap.
constexpr uint32_t kTranslateSlotSize = 0x01000000;
constexpr size_t kMaxTranslations = 32;
// Starts well above the largest DSP index (63), so an index passed by mistake where a handle is
// expected finds nothing.
constexpr uint32_t kFirstHandle = 0x1000;

// A named pair of message queues between the host and one DSP. toHost is filled by dsp::send and
// drained by kIoReceiveMessage; toDsp is filled by kIoSendMessage and drained by dsp::receive.
// Held by shared_ptr because a destroyed channel can live on in Card::delivered.
struct Channel {
  uint32_t id = 0;
  int dsp = 0;
  std::string name;
  HANDLE event = nullptr;
  uint32_t mode = 0;
  std::deque<std::array<uint32_t, kMessageWords>> toHost, toDsp;
};

// A named piece of a DSP's pool; offset counts bytes from the start of the pool, and areas never
// overlap.
struct Area {
  std::string name;
  uint32_t offset = 0, size = 0;
};

struct Dsp {
  std::unique_ptr<uint8_t[]> sdram, mmio, pool;
  DspState state{};
  uint32_t runStatus = 0;  // 0 after power-on, then 1 stopped / 2 running
  // Stays true until a stop or reset, even when the program has returned by itself or there was no
  // program to run.
  bool running = false;
  int starts = 0;
  bool downloading = false;
  ExecutableProperties props;
  std::vector<Area> areas;
  std::jthread program;
};

// Maps a host buffer to the address range a DSP uses for it. The memory belongs to the caller;
// only the pointer is kept.
struct Translation {
  uint32_t dspAddress = 0;
  uint8_t* host = nullptr;
  uint32_t size = 0;
};

struct Preview {
  std::unique_ptr<uint8_t[]> memory;
  bool taken = false;
};

struct Card {
  // Guards the card's records, not the bytes of its memories: sdram() and view() hand out plain
  // pointers that are used after the lock is released.
  std::mutex m;
  std::condition_variable_any arrived;  // a message for a DSP side
  Config config;
  std::vector<std::unique_ptr<Dsp>> dsps;
  // Opening the same DSP twice gives two handles to one index, and closing one of them leaves the
  // other working and the DSP's program running.
  std::map<uint32_t, int> handles;  // DSP handle -> DSP index
  uint32_t nextHandle = kFirstHandle;
  std::map<uint32_t, std::shared_ptr<Channel>> channels;
  // Destroyed channels whose messages already reached the DSP side: the DSP still takes them.
  std::vector<std::shared_ptr<Channel>> delivered;
  uint32_t nextChannel = 1;
  std::vector<Preview> previews;
  std::vector<Translation> translations;
  size_t nextTranslation = 0;
  // Set by kIoTranslateLock and consumed by the next kIoTranslateAddress. There is room for one
  // buffer, so a second lock before the translation replaces the first.
  uint8_t* pendingLock = nullptr;
  uint32_t pendingLockSize = 0;
  bool open = false;
  int device = 0;
  std::vector<Fault> faults;
  bool logging = false;
  std::vector<LoggedRequest> log;
  std::optional<Program> program;  // a test's choice (even none) instead of the board's
  Program boardProgram;

  Card() { build(configFromEnvironment()); }
  ~Card();

  // Call with the lock held (or from the constructor) and with the old programs already joined:
  // clearing dsps destroys their threads, which joins them, and a program waiting for the lock
  // would then never finish. The handle and channel counters are left running, so numbers from
  // before a rebuild do not name new objects.
  void build(const Config& c) {
    config = c;
    dsps.clear();
    for (int i = 0; i < c.dspCount; ++i) {
      auto d = std::make_unique<Dsp>();
      // make_unique zeroes the array, so the card's memories start out as all zeros.
      d->sdram = std::make_unique<uint8_t[]>(c.sdramSize);
      d->mmio = std::make_unique<uint8_t[]>(c.mmioSize);
      d->pool = std::make_unique<uint8_t[]>(c.poolSize);
      // The low bits carry the index, so a state read back shows which DSP it came from: DSP 3
      // holds 0x5A000003.
      d->state.driverWord = 0x5A000000u | static_cast<uint32_t>(i);
      d->state.runState = kRunStopped;
      dsps.push_back(std::move(d));
    }
    handles.clear();
    channels.clear();
    delivered.clear();
    previews.clear();
    for (int i = 0; i < c.previewWindows; ++i)
      previews.push_back({std::make_unique<uint8_t[]>(c.previewWindowSize), false});
    translations.clear();
    nextTranslation = 0;
  }
};

Card& card() {
  static Card c;
  return c;
}

// Stops the processors' programs and joins them before the card goes away.
Card::~Card() {
  // The threads are moved out under the lock and joined when this vector goes out of scope at the
  // end of the body. That is before the mutex and the condition variable are destroyed, which the
  // programs may still be using.
  std::vector<std::jthread> stopped;
  {
    std::lock_guard lock(m);
    for (auto& d : dsps) {
      d->running = false;
      stopped.push_back(std::move(d->program));
    }
  }
  for (auto& t : stopped) t.request_stop();
  arrived.notify_all();
}

// Copies through memcpy, so the buffer needs no particular alignment. There is no bounds check
// here; deviceControl has compared the buffer with requestSize first.
uint32_t word(const void* buf, size_t i) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(buf) + 4 * i, 4);
  return w;
}
void setWord(void* buf, size_t i, uint32_t w) { std::memcpy(static_cast<uint8_t*>(buf) + 4 * i, &w, 4); }

// The smallest buffer a request may come with, in bytes, or 0 for an unknown code, which
// deviceControl refuses. Plain word requests count the status too: kIoOpenDsp takes 12 for status,
// index and returned handle. A new request needs an entry here as well as a case in deviceControl.
size_t requestSize(uint32_t code) {
  switch (code) {
    case kIoVersion: case kIoBoardLocation: case kIoBoardDsps: case kIoExecutableProperties: return 20;
    case kIoDspCount: case kIoCloseDsp: case kIoStartDsp: case kIoStopDsp: case kIoResetDsp:
    case kIoDestroyMessage: case kIoDestroySharedMemory: case kIoBeginDownload: case kIoEndDownload:
    case kIoTranslateAddress: case kIoTranslateLock: return 8;
    case kIoOpenDsp: case kIoDspRunStatus: return 12;
    case kIoDspInfo: return sizeof(InfoBuffer);
    case kIoDspInternalInfo: return sizeof(InternalInfoBuffer);
    case kIoCreateMessage: return sizeof(CreateMessageBuffer);
    case kIoSendMessage: case kIoReceiveMessage: return sizeof(MessageBuffer);
    case kIoCreateSharedMemory: return sizeof(CreateSharedMemoryBuffer);
    case kIoGetPreviewWindow: case kIoFreePreviewWindow: return sizeof(PreviewWindowBuffer);
    case kIoReadDspState: case kIoWriteDspState: return sizeof(DspState);
    default: return 0;
  }
}

// The DSP a request is about, -1 for none.
int requestDsp(Card& c, uint32_t code, const void* buf) {
  switch (code) {
    case kIoVersion: case kIoDspCount: case kIoGetPreviewWindow: case kIoFreePreviewWindow:
    case kIoTranslateLock: case kIoTranslateAddress:
      return -1;
    case kIoOpenDsp: {
      uint32_t i = word(buf, 1);
      return i < c.dsps.size() ? static_cast<int>(i) : -1;
    }
    case kIoDestroyMessage: case kIoSendMessage: case kIoReceiveMessage: {
      auto it = c.channels.find(word(buf, 1));
      return it == c.channels.end() ? -1 : it->second->dsp;
    }
    // This request carries a DSP address instead of a handle, so the owner is found by whose pool
    // contains it. Comparing before subtracting keeps an address below the base from wrapping
    // round.
    case kIoDestroySharedMemory: {
      uint32_t a = word(buf, 1);
      for (size_t i = 0; i < c.dsps.size(); ++i)
        if (a >= poolDspBase(static_cast<int>(i)) && a - poolDspBase(static_cast<int>(i)) < c.config.poolSize)
          return static_cast<int>(i);
      return -1;
    }
    // The remaining requests, and those added later without a case of their own, are taken to
    // carry a DSP handle in word 1.
    default: {
      auto it = c.handles.find(word(buf, 1));
      return it == c.handles.end() ? -1 : it->second;
    }
  }
}

// Names are unique per DSP only; two DSPs may each have a channel of the same name. Call with the
// lock held.
std::shared_ptr<Channel> findChannel(Card& c, int dsp, const char* name) {
  for (auto& [id, ch] : c.channels)
    if (ch->dsp == dsp && ch->name == name) return ch;
  return nullptr;
}

// Stops the DSP's program thread; returns it so the caller joins it outside the card lock.
std::jthread haltProgram(Dsp& d) {
  // Needs the card lock. The stop is only requested here, and a program blocked in dsp::receive is
  // woken by its stop token.
  d.running = false;
  d.runStatus = kRunStopped;
  std::jthread t = std::move(d.program);
  if (t.joinable()) t.request_stop();
  return t;
}

// First fit: walks the areas in offset order and takes the first gap that is large enough,
// starting each candidate on a 16-byte boundary. On failure the areas and *offset stay untouched.
uint32_t allocateArea(Dsp& d, uint32_t poolSize, const std::string& name, uint32_t size, uint32_t* offset) {
  for (auto& a : d.areas)
    if (a.name == name) return kStatusNameInUse;
  if (size == 0 || size > poolSize) return kStatusNoMemory;
  std::vector<Area> sorted = d.areas;
  std::sort(sorted.begin(), sorted.end(), [](const Area& a, const Area& b) { return a.offset < b.offset; });
  // Kept in 64 bits so that adding size cannot wrap past the comparisons below.
  uint64_t at = 0;
  for (auto& a : sorted) {
    if (at + size <= a.offset) break;
    // Rounds the end of the area up to 16. After an area at 0 of 100 bytes the next candidate is
    // 112; with another area at 256, a request for 144 bytes just fits there and one for 145 moves
    // on.
    at = (static_cast<uint64_t>(a.offset) + a.size + 15) & ~uint64_t{15};
  }
  if (at + size > poolSize) return kStatusNoMemory;
  d.areas.push_back({name, static_cast<uint32_t>(at), size});
  *offset = static_cast<uint32_t>(at);
  return kStatusOk;
}

}  // namespace

uint32_t sdramDspBase(int dsp) { return kSdramDspBase + static_cast<uint32_t>(dsp) * kSdramSpacing; }
// Pools lie 0x00100000 apart, which is also the largest pool size accepted, so neighbouring DSPs'
// pools cannot overlap. DSP 2 has its pool at 0x60200000.
uint32_t poolDspBase(int dsp) { return 0x60000000u + static_cast<uint32_t>(dsp) * 0x00100000u; }

// Reads a comma-separated list such as "dsps=4,pool=0x8000" over the defaults. Items without "=",
// with an unknown key or out of range are skipped and leave the setting as it was; a repeated key
// takes its last accepted value.
Config configFromEnvironment() {
  Config c;
  const char* env = std::getenv("MV_TMMAN_SIM");
  if (!env) return c;
  std::string s(env);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(',', pos);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string key = item.substr(0, eq);
    // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so "010" means 8.
    unsigned long v = std::strtoul(item.c_str() + eq + 1, nullptr, 0);
    if (key == "dsps" && v <= 64) c.dspCount = static_cast<int>(v);
    else if (key == "board" && v >= 1 && v <= 64) c.dspsPerBoard = static_cast<int>(v);
    else if (key == "pool" && v >= 4096 && v <= 0x100000) c.poolSize = static_cast<uint32_t>(v);
    else if (key == "sdram" && v >= 4096 && v <= kSdramSpacing) c.sdramSize = static_cast<uint32_t>(v);
    else if (key == "type") c.boardType = static_cast<uint32_t>(v);
  }
  return c;
}

// Replaces the whole card, and is refused while a device is open because handles and host pointers
// would be left dangling. Pointers from dsp::sdram or dsp::view do not survive it. Injected faults
// and the log are dropped too, while the chosen programs and the logging switch are kept.
bool configure(const Config& config) {
  Card& c = card();
  std::vector<std::jthread> stopped;
  {
    std::lock_guard lock(c.m);
    if (c.open || config.dspCount < 0 || config.dspCount > 64 || config.dspsPerBoard < 1 ||
        config.sdramSize > kSdramSpacing || config.poolSize == 0 || config.poolSize > 0x100000)
      return false;
    for (auto& d : c.dsps) stopped.push_back(haltProgram(*d));
  }
  // Done between the two locked sections, since a program may need the card lock to reach its end.
  stopped.clear();  // joins
  std::lock_guard lock(c.m);
  c.build(config);
  c.faults.clear();
  c.log.clear();
  return true;
}

Config currentConfig() {
  std::lock_guard lock(card().m);
  return card().config;
}

int detail::openDevice(const char* name) {
  if (!name || std::strcmp(name, "\\\\.\\tmman") != 0) return kInvalidDevice;
  Card& c = card();
  std::lock_guard lock(c.m);
  // One device at a time: a second open fails until the first is closed.
  if (c.open) return kInvalidDevice;
  c.open = true;
  // Each open gets a new number, so a number kept from an earlier open is refused by deviceControl
  // and closeDevice.
  return ++c.device;
}

void closeDevice(int device) {
  Card& c = card();
  std::vector<std::jthread> stopped;
  {
    std::lock_guard lock(c.m);
    // A stale or repeated close returns here and leaves the currently open device alone.
    if (!c.open || device != c.device) return;
    c.open = false;
    // Handles of a closed device go away with it, as the kernel does at close.
    c.handles.clear();
  }
}

// Returns false when the request itself is refused, mostly before the buffer is touched. True
// means it was answered, and the outcome, good or bad, is the status in word 0, so callers have to
// check both.
bool deviceControl(int device, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize) {
  Card& c = card();
  std::unique_lock lock(c.m);
  if (!c.open || device != c.device) return false;
  // Handled before the general checks because out is the buffer to be translated, not a reply
  // buffer, and differs from in. It writes no status and does not pass through the injected
  // faults.
  if (code == kIoTranslateLock) {
    if (!in || inSize < 8 || !out || outSize == 0) return false;
    c.pendingLock = static_cast<uint8_t*>(out);
    c.pendingLockSize = outSize;
    if (c.logging) c.log.push_back({code, -1});
    return true;
  }
  size_t need = requestSize(code);
  // Replies are written over the request, so out must be null or the same buffer as in, and large
  // enough for the request.
  if (need == 0 || !in || inSize < need || (out && out != in) || (out && outSize < need)) return false;
  int dsp = requestDsp(c, code, in);
  // Logged before the faults are applied, so a request that a fault answers still shows up in the
  // log.
  if (c.logging) c.log.push_back({code, dsp});
  // The first matching fault that has used up its skips answers, and the request then changes
  // nothing on the card. Earlier matches still counting down lose one skip and let the search go
  // on. With skip 2 and count 1, two matching requests pass, the third gets the fault and the
  // fourth passes again.
  for (auto it = c.faults.begin(); it != c.faults.end(); ++it) {
    if (it->code != code || (it->dsp != -1 && it->dsp != dsp)) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // Copied because the erase on the next line would leave the iterator invalid. A count of 0 is
    // never counted down, so such a fault stays until clearFaults or configure.
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) c.faults.erase(it);
    if (f.failRequest) return false;
    setWord(in, 0, f.status);
    return true;
  }

  // Null for a handle that is unknown or already closed. The index needs no check: kIoOpenDsp
  // stored a valid one, and a rebuild empties the handles.
  auto dspOf = [&](uint32_t handle) -> Dsp* {
    auto h = c.handles.find(handle);
    return h == c.handles.end() ? nullptr : c.dsps[static_cast<size_t>(h->second)].get();
  };
  uint32_t status = kStatusOk;
  switch (code) {
    case kIoVersion:
      setWord(in, 2, c.config.versionMajor);
      setWord(in, 3, c.config.versionMinor);
      setWord(in, 4, c.config.versionBuild);
      break;
    case kIoDspCount:
      setWord(in, 1, static_cast<uint32_t>(c.dsps.size()));
      break;
    case kIoOpenDsp:
      if (dsp < 0) {
        status = kStatusNoSuchDsp;
      } else {
        uint32_t h = c.nextHandle++;
        c.handles[h] = dsp;
        setWord(in, 2, h);
      }
      break;
    case kIoCloseDsp:
      if (c.handles.erase(word(in, 1)) == 0) status = kStatusBadHandle;
      break;
    case kIoExecutableProperties:
      if (Dsp* d = dspOf(word(in, 1))) d->props = {word(in, 2), word(in, 3), word(in, 4)};
      else status = kStatusBadHandle;
      break;
    case kIoStartDsp:
      if (Dsp* d = dspOf(word(in, 1))) {
        // Starting a running DSP succeeds without a second thread and without counting as another
        // start.
        if (!d->running) {
          d->running = true;
          d->runStatus = kRunRunning;
          ++d->starts;
          // A program set by a test wins over the board's, even when it is empty; then the DSP
          // counts as running without a thread. The thread gets its own copy, so a later
          // setProgram takes effect at the next start.
          if (Program p = c.program ? *c.program : c.boardProgram) {
            d->program = std::jthread([p, dsp](std::stop_token st) { p(dsp, st); });
          }
        }
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoStopDsp:
    case kIoResetDsp:
      if (Dsp* d = dspOf(word(in, 1))) {
        std::jthread t = haltProgram(*d);
        if (code == kIoResetDsp) {
          d->downloading = false;
          // A reset also throws away messages left over from destroyed channels; a plain stop
          // keeps them for the next program.
          std::erase_if(c.delivered, [&](const std::shared_ptr<Channel>& ch) { return ch->dsp == dsp; });
        }
        // The lock has to be free during the join, because the program may be waiting for it
        // inside one of the dsp functions.
        lock.unlock();
        c.arrived.notify_all();
        t = {};  // joins outside the card lock
        lock.lock();
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoDspInfo:
      if (Dsp* d = dspOf(word(in, 1))) {
        auto* b = static_cast<InfoBuffer*>(in);
        // Cleared first so that fields not set below read as 0 and not as whatever the caller had
        // in the buffer.
        std::memset(&b->info, 0, sizeof b->info);
        b->info.sdram = {reinterpret_cast<uint64_t>(d->sdram.get()), sdramDspBase(dsp), c.config.sdramSize};
        b->info.mmio = {reinterpret_cast<uint64_t>(d->mmio.get()), kMmioDspBase, c.config.mmioSize};
        b->info.boardType = c.config.boardType;
        b->info.dspNumber = static_cast<uint32_t>(dsp);
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoDspRunStatus:
      if (Dsp* d = dspOf(word(in, 1))) setWord(in, 2, d->runStatus);
      else status = kStatusBadHandle;
      break;
    case kIoDspInternalInfo:
      if (Dsp* d = dspOf(word(in, 1))) {
        auto* b = static_cast<InternalInfoBuffer*>(in);
        std::memset(&b->info, 0, sizeof b->info);
        b->info.sharedSymbol = 0x20000000u + static_cast<uint32_t>(dsp) * 0x1000u;
        b->info.pool = {reinterpret_cast<uint64_t>(d->pool.get()), poolDspBase(dsp), c.config.poolSize};
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoCreateMessage: {
      auto* b = static_cast<CreateMessageBuffer*>(in);
      if (!dspOf(b->dspHandle)) {
        status = kStatusBadHandle;
        break;
      }
      // The name must end within its field, or turning it into a string would read past it; an
      // empty name is refused as well.
      if (std::memchr(b->name, 0, kNameBytes) == nullptr || b->name[0] == 0) {
        status = kStatusBadArgument;
        break;
      }
      if (findChannel(c, dsp, b->name)) {
        status = kStatusNameInUse;
        break;
      }
      auto ch = std::make_shared<Channel>();
      ch->id = c.nextChannel++;
      ch->dsp = dsp;
      ch->name = b->name;
      ch->event = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(b->event));
      ch->mode = b->mode;
      c.channels[ch->id] = ch;
      b->channel = ch->id;
      break;
    }
    case kIoDestroyMessage: {
      auto it = c.channels.find(word(in, 1));
      if (it == c.channels.end()) {
        status = kStatusBadHandle;
        break;
      }
      // Messages already sent still reach the DSP through delivered, and those waiting for the
      // host are dropped. The name is free again at once.
      if (!it->second->toDsp.empty()) c.delivered.push_back(it->second);
      c.channels.erase(it);
      break;
    }
    case kIoSendMessage: {
      auto it = c.channels.find(word(in, 1));
      if (it == c.channels.end()) {
        status = kStatusBadHandle;
        break;
      }
      std::array<uint32_t, kMessageWords> m{};
      for (size_t i = 0; i < kMessageWords; ++i) m[i] = word(in, 2 + i);
      it->second->toDsp.push_back(m);
      c.arrived.notify_all();
      break;
    }
    case kIoReceiveMessage: {
      auto it = c.channels.find(word(in, 1));
      if (it == c.channels.end()) {
        status = kStatusBadHandle;
      } else if (it->second->toHost.empty()) {
        status = kStatusNoMessage;
      } else {
        auto m = it->second->toHost.front();
        it->second->toHost.pop_front();
        for (size_t i = 0; i < kMessageWords; ++i) setWord(in, 2 + i, m[i]);
      }
      break;
    }
    case kIoCreateSharedMemory: {
      auto* b = static_cast<CreateSharedMemoryBuffer*>(in);
      Dsp* d = dspOf(b->dspHandle);
      if (!d) {
        status = kStatusBadHandle;
        break;
      }
      if (std::memchr(b->name, 0, kNameBytes) == nullptr || b->name[0] == 0) {
        status = kStatusBadArgument;
        break;
      }
      uint32_t offset = 0;
      status = allocateArea(*d, c.config.poolSize, b->name, b->size, &offset);
      if (status == kStatusOk) {
        b->offset = offset;
        b->reserved = 0;
        b->dspAddress = poolDspBase(dsp) + offset;
      }
      break;
    }
    case kIoDestroySharedMemory: {
      status = kStatusNotFound;
      if (dsp >= 0) {
        auto& areas = c.dsps[static_cast<size_t>(dsp)]->areas;
        // An area is found by its exact start; an address inside it gives kStatusNotFound.
        uint32_t offset = word(in, 1) - poolDspBase(dsp);
        auto it = std::find_if(areas.begin(), areas.end(), [&](const Area& a) { return a.offset == offset; });
        if (it != areas.end()) {
          areas.erase(it);
          status = kStatusOk;
        }
      }
      break;
    }
    case kIoTranslateAddress: {
      // Without a buffer from kIoTranslateLock the whole request fails, and no status is written.
      if (!c.pendingLock) return false;
      uint8_t* host = c.pendingLock;
      // A buffer larger than a slot is reachable only in its first 16 MB, so it cannot run into
      // the next slot's addresses.
      uint32_t size = std::min(c.pendingLockSize, kTranslateSlotSize);
      c.pendingLock = nullptr;
      uint32_t address = 0;
      // A buffer at a known host address keeps its DSP address and only takes the new size. Zero
      // can mean "not found" because slots start at 0xA0000000.
      for (auto& t : c.translations)
        if (t.host == host) {
          t.size = size;
          address = t.dspAddress;
        }
      if (address == 0) {
        // A bounded table: the oldest translation is given up when it is full.
        Translation t{0, host, size};
        // The third buffer gets 0xA2000000. The 33rd takes over slot 0 with its address
        // 0xA0000000, and from then on a DSP using that address reaches the new buffer.
        if (c.translations.size() < kMaxTranslations) {
          t.dspAddress = kTranslateDspBase + static_cast<uint32_t>(c.translations.size()) * kTranslateSlotSize;
          c.translations.push_back(t);
        } else {
          size_t i = c.nextTranslation++ % kMaxTranslations;
          t.dspAddress = c.translations[i].dspAddress;
          c.translations[i] = t;
        }
        address = t.dspAddress;
      }
      setWord(in, 1, address);
      break;
    }
    case kIoBeginDownload:
    case kIoEndDownload:
      if (Dsp* d = dspOf(word(in, 1))) d->downloading = code == kIoBeginDownload;
      else status = kStatusBadHandle;
      break;
    case kIoBoardLocation:
      if (dsp >= 0) {
        // Buses count from 1: with four DSPs per board, DSP 5 is on bus 2.
        setWord(in, 2, static_cast<uint32_t>(dsp / c.config.dspsPerBoard) + 1);  // bus
        setWord(in, 3, 8);                                                      // slot
        setWord(in, 4, 0);
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoGetPreviewWindow: {
      auto* b = static_cast<PreviewWindowBuffer*>(in);
      status = kStatusNoWindow;
      b->window = 0;
      for (size_t i = 0; i < c.previews.size(); ++i)
        if (!c.previews[i].taken) {
          c.previews[i].taken = true;
          // Window numbers are the index plus one, which leaves 0 to mean that none was free.
          b->window = static_cast<uint32_t>(i + 1);
          b->hostAddress = reinterpret_cast<uint64_t>(c.previews[i].memory.get());
          b->dspAddress = kPreviewDspBase + static_cast<uint32_t>(i) * 0x01000000u;
          b->size = c.config.previewWindowSize;
          status = kStatusOk;
          break;
        }
      break;
    }
    case kIoFreePreviewWindow: {
      auto* b = static_cast<PreviewWindowBuffer*>(in);
      status = kStatusNotFound;
      if (b->window >= 1 && b->window <= c.previews.size()) {
        Preview& p = c.previews[b->window - 1];
        // Number and host address must both match a window in use, so freeing one twice gives
        // kStatusNotFound.
        if (p.taken && reinterpret_cast<uint64_t>(p.memory.get()) == b->hostAddress) {
          p.taken = false;
          status = kStatusOk;
        }
      }
      break;
    }
    case kIoReadDspState:
      if (Dsp* d = dspOf(word(in, 1))) {
        auto* s = static_cast<DspState*>(in);
        // The stored state holds whatever handle it was last written with, so the caller's own
        // handle is put back after the copy.
        uint32_t h = s->dspHandle;
        *s = d->state;
        s->dspHandle = h;
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoWriteDspState:
      if (Dsp* d = dspOf(word(in, 1))) {
        d->state = *static_cast<DspState*>(in);
        d->state.status = 0;
      } else {
        status = kStatusBadHandle;
      }
      break;
    case kIoBoardDsps:
      if (dsp >= 0) {
        int per = c.config.dspsPerBoard;
        // Integer division rounds down to the board's first DSP. With six DSPs, four per board,
        // DSP 5 gives first 4, count 2 (the last board is only partly filled) and board 1.
        int first = dsp / per * per;
        int count = std::min(per, static_cast<int>(c.dsps.size()) - first);
        setWord(in, 2, static_cast<uint32_t>(first));
        setWord(in, 3, static_cast<uint32_t>(count));
        setWord(in, 4, static_cast<uint32_t>(dsp / per));
      } else {
        status = kStatusBadHandle;
      }
      break;
    default:
      return false;
  }
  setWord(in, 0, status);
  return true;
}

// Faults are tried in the order they were added, so with two that are ready for the same request
// the older one answers.
void injectFault(const Fault& fault) {
  std::lock_guard lock(card().m);
  card().faults.push_back(fault);
}
void clearFaults() {
  std::lock_guard lock(card().m);
  card().faults.clear();
}
void setLogging(bool on) {
  std::lock_guard lock(card().m);
  card().logging = on;
  // Switching in either direction empties the log, so entries not yet fetched with takeLog are
  // lost.
  card().log.clear();
}
std::vector<LoggedRequest> takeLog() {
  std::lock_guard lock(card().m);
  return std::exchange(card().log, {});
}

namespace {
// Runs f on the DSP under the card lock, or returns none for an index out of range. f must not
// call anything that locks the card again, since the mutex is not recursive.
template <class F>
auto withDsp(int dsp, F f, decltype(f(std::declval<Dsp&>())) none) {
  std::lock_guard lock(card().m);
  if (dsp < 0 || static_cast<size_t>(dsp) >= card().dsps.size()) return none;
  return f(*card().dsps[static_cast<size_t>(dsp)]);
}
}  // namespace

DspState peekState(int dsp) { return withDsp(dsp, [](Dsp& d) { return d.state; }, DspState{}); }
bool isRunning(int dsp) { return withDsp(dsp, [](Dsp& d) { return d.running; }, false); }
int startCount(int dsp) { return withDsp(dsp, [](Dsp& d) { return d.starts; }, 0); }
bool downloadActive(int dsp) { return withDsp(dsp, [](Dsp& d) { return d.downloading; }, false); }
ExecutableProperties executableProperties(int dsp) {
  return withDsp(dsp, [](Dsp& d) { return d.props; }, ExecutableProperties{});
}
int sharedAreaCount(int dsp) {
  return withDsp(dsp, [](Dsp& d) { return static_cast<int>(d.areas.size()); }, 0);
}
int openHandles() {
  std::lock_guard lock(card().m);
  return static_cast<int>(card().handles.size());
}
int channelCount(int dsp) {
  std::lock_guard lock(card().m);
  int n = 0;
  for (auto& [id, ch] : card().channels) n += ch->dsp == dsp;
  return n;
}

uint32_t channelMode(int dsp, const char* name) {
  std::lock_guard lock(card().m);
  auto ch = findChannel(card(), dsp, name);
  return ch ? ch->mode : kNoChannel;
}

// An empty program counts as a choice too and keeps the board's program from running. DSPs already
// running are not affected.
void setProgram(Program program) {
  std::lock_guard lock(card().m);
  card().program = std::move(program);
}

void setBoardProgram(Program program) {
  std::lock_guard lock(card().m);
  card().boardProgram = std::move(program);
}

namespace dsp {

uint8_t* sdram(int dsp) { return withDsp(dsp, [](Dsp& d) { return d.sdram.get(); }, static_cast<uint8_t*>(nullptr)); }
uint32_t sdramSize(int dsp) {
  std::lock_guard lock(card().m);
  return dsp >= 0 && static_cast<size_t>(dsp) < card().dsps.size() ? card().config.sdramSize : 0;
}

// Turns a DSP address into a host pointer, or null unless the whole range lies inside one region.
// SDRAM, MMIO and pool are the given DSP's own; preview windows and translations are seen alike by
// every DSP. A translated pointer leads into the caller's buffer and is good only as long as that
// buffer is.
void* view(int dsp, uint32_t address, uint32_t length) {
  Card& c = card();
  std::lock_guard lock(c.m);
  if (dsp < 0 || static_cast<size_t>(dsp) >= c.dsps.size()) return nullptr;
  Dsp& d = *c.dsps[static_cast<size_t>(dsp)];
  auto within = [&](uint32_t base, uint32_t size, uint8_t* host) -> void* {
    // Worked out in 64 bits so that adding length cannot wrap. In a region of 0x1000 bytes, offset
    // 0xFF0 with length 0x10 just fits and 0x11 does not.
    uint64_t off = static_cast<uint64_t>(address) - base;
    if (address < base || off + length > size) return nullptr;
    return host + off;
  };
  if (void* p = within(sdramDspBase(dsp), c.config.sdramSize, d.sdram.get())) return p;
  if (void* p = within(kMmioDspBase, c.config.mmioSize, d.mmio.get())) return p;
  if (void* p = within(poolDspBase(dsp), c.config.poolSize, d.pool.get())) return p;
  for (size_t i = 0; i < c.previews.size(); ++i)
    if (void* p = within(kPreviewDspBase + static_cast<uint32_t>(i) * 0x01000000u, c.config.previewWindowSize,
                         c.previews[i].memory.get()))
      return p;
  for (auto& t : c.translations)
    if (void* p = within(t.dspAddress, t.size, t.host)) return p;
  return nullptr;
}

bool findArea(int dsp, const char* name, uint32_t* dspAddress, uint32_t* size) {
  Card& c = card();
  std::lock_guard lock(c.m);
  if (dsp < 0 || static_cast<size_t>(dsp) >= c.dsps.size()) return false;
  for (const Area& a : c.dsps[static_cast<size_t>(dsp)]->areas)
    if (a.name == name) {
      *dspAddress = poolDspBase(dsp) + a.offset;
      *size = a.size;
      return true;
    }
  return false;
}

bool send(int dsp, const char* channel, const uint32_t (&words)[kMessageWords]) {
  Card& c = card();
  HANDLE event = nullptr;
  {
    std::lock_guard lock(c.m);
    auto ch = findChannel(c, dsp, channel);
    if (!ch) return false;
    std::array<uint32_t, kMessageWords> m;
    std::copy(std::begin(words), std::end(words), m.begin());
    ch->toHost.push_back(m);
    event = ch->event;
    if (event) SetEvent(event);  // under the lock: the channel (and its event) cannot go away meanwhile
  }
  return true;
}

// Waits for a message to the DSP on the named channel and returns false on timeout or stop. A
// message already queued is still returned when a stop has been requested.
bool receive(int dsp, const char* channel, uint32_t (&words)[kMessageWords], std::chrono::milliseconds timeout,
             std::stop_token stop) {
  Card& c = card();
  std::unique_lock lock(c.m);
  std::shared_ptr<Channel> ch;
  // The condition also picks the channel, looking it up afresh each time because it may be
  // created, destroyed or replaced during the wait. Destroyed channels come first, so their older
  // messages arrive before those of a new channel with the same name.
  bool got = c.arrived.wait_for(lock, stop, timeout, [&] {
    for (auto& d : c.delivered)
      if (d->dsp == dsp && d->name == channel && !d->toDsp.empty()) {
        ch = d;
        return true;
      }
    ch = findChannel(c, dsp, channel);
    return ch && !ch->toDsp.empty();
  });
  if (!got) return false;
  auto m = ch->toDsp.front();
  ch->toDsp.pop_front();
  // A destroyed channel is forgotten once its last message is taken; for a live channel this
  // removes nothing.
  if (ch->toDsp.empty())
    c.delivered.erase(std::remove(c.delivered.begin(), c.delivered.end(), ch), c.delivered.end());
  std::copy(m.begin(), m.end(), std::begin(words));
  return true;
}

}  // namespace dsp
}  // namespace tmsim
