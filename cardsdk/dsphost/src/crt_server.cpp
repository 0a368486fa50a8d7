// The request server: program registration, "CRunTime" channels and the four workers.
#include "crt_internal.h"

#include <tmman.h>
#include <win/registry.h>
#include <win/messages.h>
#include <win/sync.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <thread>
#include <unistd.h>

// Serves the C runtime requests of programs running on the DSPs. TMCRTServerAttach publishes a
// Server; TMCRTServerStartDsp registers a program in a slot and opens the "CRunTime" channel of
// its DSP. Workers woken by one shared event receive messages, find the program whose memory holds
// the request block, serve it and send the message back. programExit or TMCRTServerStopDsp ends
// the registration. g_lock guards the current server and the start of threads, Server::m the
// tables; where both are held, g_lock is taken first. The record below is the handle given to the
// caller.
struct TMCRTServerRecord {
  uint32_t flags = 0;
  uint32_t dspHandle = 0;
  uint32_t dspIndex = 0;
  intptr_t handles[3] = {-1, -1, -1};
  HANDLE exitEvent = nullptr;
  int32_t exitCode = -1;
  uint32_t slot = 0;
  bool exited = false;
  std::vector<std::string> args;
};

namespace tmcrt {
namespace {

constexpr int kWorkers = 4;
constexpr uint32_t kSlots = 32;
constexpr uint32_t kServerSlots = 48;
constexpr DWORD kJoinMs = 2000;

// One entry per DSP, at the index equal to dspIndex. active is true while a program is registered
// there; dspHandle may stay open longer, until TMCRTServerStopDsp or the detach closes it.
struct ChannelRecord {
  uint32_t dspIndex = 0;
  uint32_t dspHandle = 0;
  uint32_t channel = 0;
  bool active = false;
};

// Each worker holds a shared_ptr to its server, so one that outlasts a timed-out stop still finds
// these tables when it comes back.
struct Server {
  std::mutex m;
  std::condition_variable changed;  // in-flight counts and worker ends
  bool bigEndian = false;
  std::atomic<bool> stop{false};
  HANDLE wake = nullptr;
  std::vector<ChannelRecord> channels;
  std::shared_ptr<ProgramRecord> programs[kSlots];
  // Requests being served per slot. TMCRTServerStopDsp waits for its slot to reach zero.
  int inFlight[kSlots] = {};
  // Bit n is set exactly while programs[n] is not null; both change together under m.
  uint32_t inUse = 0;
  // Indexed by slot. An entry outlives programs[slot]: after the program exits it keeps the slot
  // taken until TMCRTServerStopDsp has collected the exit code.
  TMCRTServerRecord* records[kServerSlots] = {};
  int running = 0;
  bool workersStarted = false;
  std::vector<std::thread> threads;
};

std::atomic<int> g_liveWorkers{0}, g_waitingWorkers{0};
std::mutex g_lock;  // guards g_server and the start of workers
std::shared_ptr<Server> g_server;
// Set by TMCRTServerStopDsp, cleared by the next start, and handed to serve through
// ServerView::stopReads.
std::atomic<bool> g_stopReads{false};
std::mutex g_dirsLock;
std::vector<std::string> g_dirs;

std::shared_ptr<Server> server() {
  std::lock_guard lock(g_lock);
  return g_server;
}

// With a big-endian server the word 0x00100040 becomes 0x40001000; otherwise it is returned
// unchanged.
uint32_t toHost(const Server& s, uint32_t w) { return s.bigEndian ? __builtin_bswap32(w) : w; }

// The clean-up of a registered program: its channel goes away and the channel record is free.
void unregisterLocked(Server& s, uint32_t slot) {
  // The caller holds s.m. An empty slot is simply skipped, so a stop may follow an exit that has
  // already unregistered the program.
  auto& p = s.programs[slot];
  if (!p) return;
  for (auto& c : s.channels)
    if (c.dspIndex == p->dspIndex && c.active) {
      TMManDestroyMessage(c.channel);
      c.channel = 0;
      c.active = false;
    }
  p.reset();
  s.inUse &= ~(1u << slot);
}

// Finds the program and counts the request under the lock, then serves it without the lock, so
// that a slow request does not hold up the other workers.
void serveMessage(Server& s, const ChannelRecord& c, uint32_t (&msg)[6]) {
  uint32_t address = toHost(s, msg[0]);
  std::shared_ptr<ProgramRecord> program;
  uint32_t slot = 0;
  {
    std::lock_guard lock(s.m);
    for (uint32_t i = 0; i < kSlots; ++i) {
      auto& p = s.programs[i];
      // The block must lie wholly in the memory of the program registered for this DSP.
      if (p && !p->exited && p->dspIndex == c.dspIndex && p->span(address, 80)) {
        // This copy keeps the program record alive even if the slot is unregistered while the
        // request is being served.
        program = p;
        slot = i;
        ++s.inFlight[i];
        break;
      }
    }
  }
  if (!program) return;  // no reply: nothing was served
  uint8_t* block = program->span(address, 80);
  uint32_t two = 2;
  std::memcpy(block + 8, &two, 4);
  // serverView locks s.m itself and the mutex is not recursive, so this call must stay outside the
  // locked blocks.
  ServerView view = serverView(program->slot);
  serve(program, block, view);
  // The reply is the message as it came: toHost worked on a copy, so msg[0] still has the DSP's
  // byte order.
  TMManSendMessage(c.channel, msg);
  {
    std::lock_guard lock(s.m);
    --s.inFlight[slot];
  }
  s.changed.notify_all();
}

void worker(std::shared_ptr<Server> s) {
  // The thread's Windows identity is set up before any wait, never under the base layer's locks.
  GetCurrentThreadId();
  while (!s->stop) {
    ++g_waitingWorkers;
    WaitForSingleObject(s->wake, INFINITE);
    --g_waitingWorkers;
    // All channels share one event, so a wake-up does not tell which channel has a message and
    // every channel is tried.
    for (size_t i = 0;; ++i) {
      if (s->stop) {
        // The event is auto-reset and wakes one thread per set. Setting it again passes the stop
        // on to the next waiting worker.
        SetEvent(s->wake);
        break;
      }
      ChannelRecord c;
      {
        std::lock_guard lock(s->m);
        if (i >= s->channels.size()) break;
        // Working on a copy lets the receive and the service run without the lock.
        c = s->channels[i];
      }
      if (!c.active) continue;
      uint32_t msg[6];
      if (TMManReceiveMessage(c.channel, msg) != 0) continue;
      SetEvent(s->wake);  // another worker may take the next message
      serveMessage(*s, c, msg);
    }
  }
  // Lowered before running, so once stopServer sees running at zero the live count no longer
  // includes these workers.
  --g_liveWorkers;
  std::lock_guard lock(s->m);
  --s->running;
  s->changed.notify_all();
}

// Gives 1 when the key or value is missing or is not a REG_DWORD; the attach reads 1 as
// little-endian.
uint32_t readDefaultEndianness() {
  HKEY key = nullptr;
  uint32_t v = 1;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, tmman::kRegistryKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key, "DefaultEndianness", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
      v = value;
    RegCloseKey(key);
  }
  return v;
}

void addSearchDirectories() {
  HKEY key = nullptr;
  std::string sub = std::string(tmman::kRegistryKey) + "\\DLLpath";
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::lock_guard lock(g_dirsLock);
  for (int i = 0; i < 32; ++i) {
    char name[4];
    std::snprintf(name, sizeof name, "%d", i);
    char value[MAX_PATH] = {};
    // One byte less than the buffer keeps a final zero, since a REG_SZ value may be stored without
    // its terminator.
    DWORD type = 0, size = sizeof value - 1;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      break;
    std::string dir(value, strnlen(value, sizeof value));
    for (char& ch : dir)
      if (ch == '/') ch = '\\';
    g_dirs.push_back(dir);
  }
  RegCloseKey(key);
}

void stopServer(std::shared_ptr<Server> s) {
  {
    std::lock_guard start(g_lock);  // no worker starts after this
    s->stop = true;
  }
  SetEvent(s->wake);
  {
    std::unique_lock lock(s->m);
    // The limit keeps a stuck worker from blocking the stop forever. Thread starts are already
    // shut out by stop, so running can only fall.
    s->changed.wait_for(lock, std::chrono::milliseconds(kJoinMs), [&] { return s->running == 0; });
    for (uint32_t i = 0; i < kSlots; ++i) unregisterLocked(*s, i);
  }
  bool allEnded;
  {
    std::lock_guard lock(s->m);
    allEnded = s->running == 0;
  }
  for (auto& t : s->threads) {
    // A worker stuck in a host call past the limit is left running; it holds the server alive.
    if (allEnded) t.join();
    else t.detach();
  }
  s->threads.clear();
  // A detached worker may still wait on or set this event, so it is closed only when all have
  // ended.
  if (allEnded) CloseHandle(s->wake);
}

}  // namespace

int liveWorkers() { return g_liveWorkers; }
int waitingWorkers() { return g_waitingWorkers; }

// Takes a snapshot for one request. Without a server the defaults come back; for an empty slot
// only stopReads and the byte order are filled in.
ServerView serverView(uint32_t slot) {
  ServerView v;
  v.stopReads = g_stopReads;
  auto s = server();
  if (!s) return v;
  v.bigEndian = s->bigEndian;
  std::lock_guard lock(s->m);
  if (slot < kSlots && s->programs[slot]) {
    v.registered = true;
    for (auto* r : s->records)
      if (r && r->slot == slot) {
        v.flags = r->flags;
        std::copy(std::begin(r->handles), std::end(r->handles), v.handles);
      }
  }
  return v;
}

// Runs wholly under the lock: TMCRTServerStopDsp needs the same lock to take a record out of the
// table before deleting it, so no record vanishes during the loop.
void programExit(const std::shared_ptr<ProgramRecord>& program, int32_t code) {
  auto s = server();
  if (!s) return;
  HANDLE ev = nullptr;
  {
    std::lock_guard lock(s->m);
    program->exited = true;
    uint32_t slot = program->slot;
    for (auto* r : s->records)
      if (r && r->slot == slot) {
        r->exited = true;
        r->exitCode = code;
        if (r->flags & TMCRT_SIGNAL_EXIT) ev = r->exitEvent;
      }
    // The pointer comparison protects a different program that may hold the slot by now.
    if (slot < kSlots && s->programs[slot] == program) unregisterLocked(*s, slot);
    // Signalled last, so whoever waits on the event finds the exit code stored and the channel
    // gone.
    if (ev) SetEvent(ev);
  }
}

// Tries the name as given, then the search directories. Null, empty names and names starting with
// a space, control or non-ASCII character give -1. The caller owns the returned descriptor.
int openOnSearchPath(const char* name) {
  if (!name || !(name[0] > 0x20 && name[0] < 0x7F)) return -1;
  int fd = ::open(hostPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return fd;
  auto s = server();
  bool little = !s || !s->bigEndian;
  std::vector<std::string> dirs = searchDirectories();
  // The last directory added is searched first. For directory D and a little-endian server the
  // order is D\name, then D\el\name.
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    for (const std::string& candidate :
         {*it + "\\" + name, *it + "\\" + (little ? "el" : "eb") + "\\" + name}) {
      fd = ::open(hostPath(candidate.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) return fd;
    }
  }
  return -1;
}

std::vector<std::string> searchDirectories() {
  std::lock_guard lock(g_dirsLock);
  return g_dirs;
}

// The workers start with the first program, not at attach: attach runs while the library is
// being loaded, and a thread the loader holds back there could not be joined if the library were
// unloaded at once. False when no worker could be started.
bool ensureWorkers(const std::shared_ptr<Server>& s) {
  std::lock_guard start(g_lock);
  if (s->stop) return false;
  if (s->workersStarted) return !s->threads.empty();
  // Set before the attempt, so there is one attempt per server; if no thread started, later calls
  // also return false.
  s->workersStarted = true;
  for (int i = 0; i < kWorkers; ++i) {
    // Counted before the thread exists, because the worker lowers the count itself when it ends.
    ++g_liveWorkers;
    try {
      s->threads.emplace_back(worker, s);
      std::lock_guard lock(s->m);
      ++s->running;
    } catch (const std::system_error&) {
      --g_liveWorkers;
    }
  }
  return !s->threads.empty();
}

}  // namespace tmcrt

using namespace tmcrt;

int TMCRTServerAttach() {
  auto s = std::make_shared<Server>();
  s->bigEndian = readDefaultEndianness() != 1;
  s->channels.resize(TMManGetDspCount());
  for (size_t i = 0; i < s->channels.size(); ++i) s->channels[i].dspIndex = static_cast<uint32_t>(i);
  s->wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // On failure the previous server, if there is one, stays published.
  if (!s->wake) return 0;
  std::shared_ptr<Server> old;
  {
    std::lock_guard lock(g_lock);
    old = std::exchange(g_server, s);
  }
  // Called after g_lock is released, since stopServer takes that lock itself.
  if (old) stopServer(old);
  return 1;
}

void TMCRTServerDetach() {
  std::shared_ptr<Server> s;
  {
    std::lock_guard lock(g_lock);
    s = std::exchange(g_server, nullptr);
  }
  if (!s) return;
  stopServer(s);
  std::lock_guard lock(s->m);
  // Records still in the table were not stopped by their callers. They are closed and freed here,
  // which ends the life of those handles.
  for (auto*& r : s->records) {
    if (r) TMManCloseDsp(r->dspHandle);
    delete r;
    r = nullptr;
  }
  for (auto& c : s->channels)
    if (c.dspHandle) TMManCloseDsp(c.dspHandle);
  s->channels.clear();
}

// Returns 1 and a handle in *out, or 0 with the DSP handles opened here closed again. The slow
// driver calls run without the lock, so the slot and channel are checked before and again after
// them.
int TMCRTServerStartDsp(uint32_t dsp, int argc, const char* const* argv, const TMCRTStartRecord* start,
                        TMCRTServerHandle* out) {
  auto s = server();
  if (!s || !start || !out || argc < 0 || (argc > 0 && !argv)) return 0;
  if (!ensureWorkers(s)) return 0;
  g_stopReads = false;
  auto rec = std::make_unique<TMCRTServerRecord>();
  rec->flags = start->flags;
  rec->handles[0] = start->standardInput;
  rec->handles[1] = start->standardOutput;
  rec->handles[2] = start->standardError;
  rec->exitEvent = start->exitEvent;
  rec->slot = start->slot;
  rec->dspIndex = dsp;
  for (int i = 0; i < argc; ++i) rec->args.emplace_back(argv[i] ? argv[i] : "");
  if (TMManOpenDsp(dsp, &rec->dspHandle) != statusSuccess) return 0;
  auto fail = [&] {
    TMManCloseDsp(rec->dspHandle);
    return 0;
  };
  if (rec->flags & TMCRT_CONSOLE) {
    // No console windows here: the program's console is this process's own terminal.
    rec->handles[0] = STDIN_FILENO;
    rec->handles[1] = STDOUT_FILENO;
    rec->handles[2] = STDERR_FILENO;
  }
  TMManDspInfo info;
  if (TMManGetDspInfo(rec->dspHandle, &info) != statusSuccess || info.sdram.hostAddress == 0) return fail();
  uint32_t slot = start->slot;
  {
    std::lock_guard lock(s->m);
    if (dsp >= s->channels.size() || s->channels[dsp].active || slot >= kSlots || (s->inUse & (1u << slot)) ||
        s->records[slot])
      return fail();
  }
  // The channel record's own DSP handle and the "CRunTime" channel.
  uint32_t chHandle = 0, channel = 0;
  if (TMManOpenDsp(dsp, &chHandle) != statusSuccess) return fail();
  if (TMManCreateMessage(chHandle, "CRunTime", s->wake, 2, &channel) != statusSuccess) {
    TMManCloseDsp(chHandle);
    return fail();
  }
  auto p = std::make_shared<ProgramRecord>();
  p->slot = slot;
  p->dspIndex = dsp;
  p->args = rec->args;
  for (uint32_t k = 0; k < 3; ++k) p->streamCodes[k] = tmcrtStreamCode(slot, k);
  p->hostLow = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(info.sdram.hostAddress));
  p->low = info.sdram.dspAddress;
  // Kept in 64 bits because memory at the top of the address space ends at 0x100000000, which
  // would wrap to 0 in 32 bits.
  p->high = static_cast<uint64_t>(info.sdram.dspAddress) + info.sdram.size;
  {
    std::lock_guard lock(s->m);
    // Another start may have taken the DSP or the slot since the first check; the loser gives back
    // its channel and handle.
    if (s->channels[dsp].active || (s->inUse & (1u << slot))) {
      TMManDestroyMessage(channel);
      TMManCloseDsp(chHandle);
      return fail();
    }
    s->channels[dsp].dspHandle = chHandle;
    s->channels[dsp].channel = channel;
    s->channels[dsp].active = true;
    s->programs[slot] = p;
    s->inUse |= 1u << slot;
    s->records[slot] = rec.get();
  }
  addSearchDirectories();
  *out = rec.release();
  char name[32];
  std::snprintf(name, sizeof name, "TMCRTStartEvent%u", dsp);
  // The event is optional: it is set only if some process has created it under this name.
  if (HANDLE ev = OpenEvent(EVENT_ALL_ACCESS, FALSE, name)) {
    SetEvent(ev);
    CloseHandle(ev);
  }
  return 1;
}

// Consumes the handle. Returns 1 only if the program had reported its own exit; otherwise the
// result is 0 and the exit code is still the initial -1.
int TMCRTServerStopDsp(TMCRTServerHandle rec, int32_t* exitCode) {
  auto s = server();
  if (!rec) return 0;
  g_stopReads = true;
  int exited = 0;
  if (s) {
    std::unique_lock lock(s->m);
    uint32_t slot = rec->slot;
    if (slot < kSlots) {
      if (s->programs[slot]) s->programs[slot]->exited = true;  // no new requests
      // Requests in flight finish first (bounded: a request stuck in the host keeps the record alive).
      s->changed.wait_for(lock, std::chrono::milliseconds(kJoinMs), [&] { return s->inFlight[slot] == 0; });
      unregisterLocked(*s, slot);
    }
    if (slot < kServerSlots && s->records[slot] == rec) s->records[slot] = nullptr;
    // An active channel belongs to a program started later on the same DSP, so its handle stays
    // open.
    for (auto& c : s->channels)
      if (c.dspIndex == rec->dspIndex && !c.active && c.dspHandle) {
        TMManCloseDsp(c.dspHandle);
        c.dspHandle = 0;
      }
  }
  if (exitCode) *exitCode = rec->exitCode;
  exited = rec->exited ? 1 : 0;
  TMManCloseDsp(rec->dspHandle);
  delete rec;
  return exited;
}

// Serves one block on the caller's own thread, with no channel and no reply message. Returns 0 if
// no registered program on this DSP holds the whole 80-byte block.
int TMCRTServerDispatch(uint32_t dsp, uint32_t address) {
  auto s = server();
  if (!s) return 0;
  std::shared_ptr<ProgramRecord> program;
  {
    std::lock_guard lock(s->m);
    for (auto& p : s->programs)
      if (p && !p->exited && p->dspIndex == dsp && p->span(address, 80)) program = p;
  }
  if (!program) return 0;
  serve(program, program->span(address, 80), serverView(program->slot));
  return 1;
}
