// The DSP manager layer over the driver: request buffers, shared start/stop, messages, memory.
#include <tmman.h>

#include <tmsim/driver.h>
#include <win/registry.h>
#include <win/sync.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {


// Per-process state behind the calls in this layer. Attach fills in the device, version and pool
// blocks, and later calls read them. Run state, user count, control channel and control event are
// not kept here: they are read from the driver and written back around each change.
struct Process {
  int device = tmsim::kInvalidDevice;
  // Goes false when attach cannot open the device. Attach still succeeds then, so calls that test
  // this flag can report the missing driver.
  bool driverOpen = true;
  int systemKind = 3;  // this host stands for the NT family: the driver is opened
  uint32_t disableDialogBox = 0;
  uint32_t version[3] = {0, 0, 0};
  // Filled during attach, one block per DSP index. An entry left at zero has hostAddress 0, which
  // TMManCreateSharedMemory refuses.
  TMManMemoryBlock pool[kTMManMaxDsps] = {};
  // Held around the driver request in create, destroy, send and receive. It is not recursive, so
  // nothing that already holds it may call one of those four.
  std::mutex messageLock;
  std::mutex eventsLock;
  std::set<uint64_t> ownEvents;  // ControlMsg events this process created
  tmman::MessageBoxHandler messageBox;
};

// Built on first use, so it is ready whichever call comes first.
Process& proc() {
  static Process p;
  return p;
}

uint32_t word(const void* b, size_t i) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(b) + 4 * i, 4);
  return w;
}
void setWord(void* b, size_t i, uint32_t w) { std::memcpy(static_cast<uint8_t*>(b) + 4 * i, &w, 4); }

// A request about one object: word 1 = object, the result in words.
template <size_t N>
bool simple(uint32_t code, uint32_t object, uint32_t (&buf)[N]) {
  std::memset(buf, 0, sizeof buf);
  buf[1] = object;
  return tmman::request(code, buf, sizeof buf);
}

// The block is wiped first, so the handle has to be set after the memset. The driver then writes
// its answer over the same block.
bool readState(uint32_t handle, tmsim::DspState* s) {
  std::memset(s, 0, sizeof *s);
  s->dspHandle = handle;
  return tmman::request(tmsim::kIoReadDspState, s, sizeof *s);
}
bool writeState(tmsim::DspState* s) { return tmman::request(tmsim::kIoWriteDspState, s, sizeof *s); }

// Closes the handle only if this process registered it. The value comes from shared driver state,
// and handle values have meaning only within one process, so a number stored by another process
// could name an unrelated object here. Erasing it from the set makes a second call with the same
// value do nothing.
void closeOwnEvent(uint64_t ev) {
  Process& p = proc();
  std::lock_guard lock(p.eventsLock);
  if (ev != 0 && p.ownEvents.erase(ev)) CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(ev)));
}

// A missing value, another type or a size other than four bytes all give the fallback.
uint32_t readDword(HKEY key, const char* name, uint32_t fallback) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    return value;
  return fallback;
}

// Attach/detach walk: every DSP the driver enumerates gets its shared state reset. Returns 1, or
// 0/10 at the first failing request.
BOOL resetAll(bool detach) {
  for (uint32_t i = 0; i < kTMManMaxDsps; ++i) {
    uint32_t open[3];
    if (!simple(tmsim::kIoOpenDsp, i, open)) return 0;
    // Indexes are taken to be contiguous: the first one without a DSP ends the walk and counts as
    // success.
    if (open[0] == tmsim::kStatusNoSuchDsp) break;
    uint32_t handle = open[2];
    if (!detach) {
      tmsim::InfoBuffer info{};
      info.dspHandle = handle;
      if (!tmman::request(tmsim::kIoDspInfo, &info, sizeof info)) return 0;
      tmsim::InternalInfoBuffer internal{};
      internal.dspHandle = handle;
      if (!tmman::request(tmsim::kIoDspInternalInfo, &internal, sizeof internal)) return 0;
      // Kept so that TMManCreateSharedMemory can later turn a pool offset into a host pointer.
      proc().pool[i] = internal.info.pool;
    }
    tmsim::DspState s;
    if (!readState(handle, &s)) return 0;
    if (s.controlChannel != 0) {
      // The channel must be destroyed while its number is still in s; the cleared state is written
      // back further down.
      TMManDestroyMessage(s.controlChannel);
      s.controlChannel = 0;
    }
    // Only detach closes the event; attach just clears the stored value.
    if (detach) closeOwnEvent(s.controlEvent);
    s.controlEvent = 0;
    s.loaded = 0;
    s.started = 0;
    s.runState = tmsim::kRunStopped;
    s.users = 0;
    if (!writeState(&s)) return 0;
    uint32_t close[2];
    if (!simple(tmsim::kIoCloseDsp, handle, close)) return 10;
  }
  return 1;
}

// Null counts as too long, and is tested before strlen can touch it. 15 characters pass, 16 do
// not.
bool nameTooLong(const char* name) { return !name || std::strlen(name) > 15; }

}  // namespace

namespace tmman {

// One buffer serves as input and output, so the reply overwrites what the caller put in. Without
// an open device it fails at once, and callers report statusRequestFailed.
bool request(uint32_t code, void* buffer, uint32_t size) {
  Process& p = proc();
  if (p.device == tmsim::kInvalidDevice) return false;
  return tmsim::deviceControl(p.device, code, buffer, size, buffer, size);
}

bool disableDialogBox() { return proc().disableDialogBox != 0; }

void setMessageBoxHandler(MessageBoxHandler handler) { proc().messageBox = std::move(handler); }

// With no handler set, the text goes to stderr and the caller carries on as if OK had been
// pressed.
int messageBox(const char* text, const char* title, unsigned type) {
  if (proc().messageBox) return proc().messageBox(text, title, type);
  std::fprintf(stderr, "%s: %s", title, text);
  return kIdOk;
}

}  // namespace tmman

// Reason 1 is process attach and 0 is process detach; other reasons, such as thread notices, do
// nothing and succeed.
BOOL TMManDllMain(HMODULE, DWORD reason, void*) {
  Process& p = proc();
  if (reason == 1) {
    p.device = tmsim::kInvalidDevice;
    p.driverOpen = true;
    p.systemKind = 3;
    p.disableDialogBox = 0;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, tmman::kRegistryKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      p.disableDialogBox = readDword(key, "DisableDialogBox", 0);
      RegCloseKey(key);
    }
    p.device = tmsim::openDevice("\\\\.\\tmman");
    if (p.device == tmsim::kInvalidDevice) {
      // Returning 1 keeps the library loaded without a driver; TMManOpenDsp then gives
      // statusDriverNotOpen and TMManGetDspCount gives 0.
      p.driverOpen = false;
      return 1;
    }
    // Words 2 and 3 carry this layer's version in. After the call, words 2 to 4 are kept as the
    // major, minor and build that TMManGetVersion returns for kind 1.
    uint32_t v[5] = {0, 0, kTMManVersionMajor, kTMManVersionMinor, 0};
    tmman::request(tmsim::kIoVersion, v, sizeof v);
    p.version[0] = v[2];
    p.version[1] = v[3];
    p.version[2] = v[4];
    return resetAll(false);
  }
  if (reason == 0) {
    // The reset has to run before the device is closed, because its requests need the open device.
    BOOL r = p.device == tmsim::kInvalidDevice ? 1 : resetAll(true);
    if (p.device != tmsim::kInvalidDevice) tmsim::closeDevice(p.device);
    p.device = tmsim::kInvalidDevice;
    return r;
  }
  return 1;
}

// Kind 1 gives the numbers stored at attach, kinds 2 and -1 a fixed 5.2.0. Any of the output
// pointers may be null.
TMManStatus TMManGetVersion(int32_t kind, uint32_t* major, uint32_t* minor, uint32_t* build) {
  uint32_t v[3];
  if (kind == 1) {
    std::memcpy(v, proc().version, sizeof v);
  } else if (kind == 2 || kind == -1) {
    v[0] = 5;
    v[1] = 2;
    v[2] = 0;
  } else {
    return statusBadVersionKind;
  }
  if (major) *major = v[0];
  if (minor) *minor = v[1];
  if (build) *build = v[2];
  return statusSuccess;
}

// A failed request also gives 0, so callers cannot tell it from a machine without DSPs.
uint32_t TMManGetDspCount() {
  if (!proc().driverOpen) return 0;
  uint32_t b[2];
  return simple(tmsim::kIoDspCount, 0, b) ? b[1] : 0;
}

TMManStatus TMManOpenDsp(uint32_t index, uint32_t* handle) {
  if (!proc().driverOpen) return statusDriverNotOpen;
  uint32_t b[3];
  if (!simple(tmsim::kIoOpenDsp, index, b)) return statusRequestFailed;
  // The handle is written only on driver status 0; otherwise the caller's variable keeps its old
  // value.
  if (b[0] == 0 && handle) *handle = b[2];
  return b[0];
}

TMManStatus TMManCloseDsp(uint32_t handle) {
  uint32_t b[2];
  return simple(tmsim::kIoCloseDsp, handle, b) ? b[0] : statusRequestFailed;
}

TMManStatus TMManGetDspInfo(uint32_t handle, TMManDspInfo* info) {
  tmsim::InfoBuffer b{};
  b.dspHandle = handle;
  if (!tmman::request(tmsim::kIoDspInfo, &b, sizeof b)) return statusRequestFailed;
  if (b.status == 0 && info) *info = b.info;
  return b.status;
}

TMManStatus TMManGetDspStatus(uint32_t handle, uint32_t* runStatus) {
  uint32_t b[3];
  if (!simple(tmsim::kIoDspRunStatus, handle, b)) return statusRequestFailed;
  if (runStatus) *runStatus = b[2];
  return statusSuccess;
}

TMManStatus TMManGetDspInternalInfo(uint32_t handle, TMManDspInternalInfo* info) {
  tmsim::InternalInfoBuffer b{};
  b.dspHandle = handle;
  if (!tmman::request(tmsim::kIoDspInternalInfo, &b, sizeof b)) return statusRequestFailed;
  if (b.status == 0 && info) *info = b.info;
  return b.status;
}

TMManStatus TMManGetBoardDspsEx(uint32_t handle, uint32_t* first, uint32_t* count, uint32_t* third) {
  uint32_t b[5];
  if (!simple(tmsim::kIoBoardDsps, handle, b)) return statusRequestFailed;
  if (first) *first = b[2];
  if (count) *count = b[3];
  if (third) *third = b[4];
  return statusSuccess;
}

TMManStatus TMManGetBoardDsps(uint32_t handle, uint32_t* first, uint32_t* count) {
  return TMManGetBoardDspsEx(handle, first, count, nullptr);
}

TMManStatus TMManGetBoardLocationEx(uint32_t handle, uint32_t* value1, uint32_t* value2, uint32_t* value3) {
  uint32_t b[5];
  if (!simple(tmsim::kIoBoardLocation, handle, b)) return statusRequestFailed;
  if (b[0] == 0) {
    if (value1) *value1 = b[2];
    if (value2) *value2 = b[3];
    if (value3) *value3 = b[4];
  }
  return b[0];
}

TMManStatus TMManGetBoardLocation(uint32_t handle, uint32_t* value1, uint32_t* value2) {
  return TMManGetBoardLocationEx(handle, value1, value2, nullptr);
}

// Marks the DSP running and counts a user, then starts the hardware only if nobody has yet. From
// stopped with users 0 and started 0, it writes users 1, then started 1, then sends the start
// request. If started is already set, the control channel gets a message instead and no second
// start is sent.
TMManStatus TMManStartDsp(uint32_t handle) {
  tmsim::DspState s;
  if (!readState(handle, &s)) return statusRequestFailed;
  // The user is counted only on the change from stopped to running, so a repeated start that reads
  // back running leaves the count alone.
  if (s.runState == tmsim::kRunStopped) {
    s.runState = tmsim::kRunRunning;
    ++s.users;
  }
  if (!writeState(&s)) return statusRequestFailed;
  if (s.started != 0) {
    uint32_t m[6] = {kControlStartedElsewhere, s.driverWord, 0, 0, 0, 0};
    if (s.controlChannel != 0) TMManSendMessage(s.controlChannel, m);
    return s.status;
  }
  s.started = 1;
  if (!writeState(&s)) return statusRequestFailed;
  uint32_t b[2];
  return simple(tmsim::kIoStartDsp, handle, b) ? statusSuccess : statusRequestFailed;
}

// Drops one user and stops the hardware only when none remain. With users 2, the count becomes 1,
// a message goes to the control channel and the DSP keeps running; with users 1, it becomes 0 and
// the teardown below follows.
TMManStatus TMManStopDsp(uint32_t handle) {
  tmsim::DspState s;
  if (!readState(handle, &s)) return statusRequestFailed;
  if (s.runState == tmsim::kRunRunning) {
    s.runState = tmsim::kRunStopped;
    // The count is unsigned, so taking one from 0 would wrap to 4294967295 and the DSP would look
    // in use.
    if (s.users > 0) --s.users;
  }
  if (!writeState(&s)) return statusRequestFailed;
  if (s.users > 0) {
    uint32_t m[6] = {kControlStillUsed, s.driverWord, 0, 0, 0, 0};
    if (s.controlChannel != 0) TMManSendMessage(s.controlChannel, m);
    return s.status;
  }
  // Channel and event are released while s still holds their values, and the cleared state is
  // written before the stop request goes out.
  if (s.controlChannel != 0) TMManDestroyMessage(s.controlChannel);
  closeOwnEvent(s.controlEvent);
  s.controlChannel = 0;
  s.controlEvent = 0;
  s.loaded = 0;
  s.started = 0;
  s.runState = tmsim::kRunStopped;
  if (!writeState(&s)) return statusRequestFailed;
  uint32_t b[2];
  return simple(tmsim::kIoStopDsp, handle, b) ? b[0] : statusRequestFailed;
}

// Unlike TMManStopDsp, this ignores the user count: the state is cleared for everyone, then the
// DSP is stopped and reset, in that order. The status returned is that of the reset request.
TMManStatus TMManResetDsp(uint32_t handle) {
  tmsim::DspState s;
  if (!readState(handle, &s)) return statusRequestFailed;
  if (s.controlChannel != 0) TMManDestroyMessage(s.controlChannel);
  closeOwnEvent(s.controlEvent);
  s.controlChannel = 0;
  s.controlEvent = 0;
  s.loaded = 0;
  s.started = 0;
  s.runState = tmsim::kRunStopped;
  s.users = 0;
  if (!writeState(&s)) return statusRequestFailed;
  uint32_t b[2];
  if (!simple(tmsim::kIoStopDsp, handle, b)) return statusRequestFailed;
  if (!simple(tmsim::kIoResetDsp, handle, b)) return statusRequestFailed;
  return b[0];
}

void* TMManDspAddressToHost(const TMManMemoryBlock& block, uint32_t dspAddress) {
  return TMManDspSpanToHost(block, dspAddress, 1);
}

// The whole span must lie inside the block, or the result is null. For a block at 0x1000 of size
// 0x100, address 0x10F0 with length 0x10 ends exactly at 0x100 and passes; length 0x11 fails. The
// sum is done in 64 bits so a large length cannot wrap past the check. An address below the block
// makes offset wrap, but the separate comparison rejects it.
void* TMManDspSpanToHost(const TMManMemoryBlock& block, uint32_t dspAddress, uint32_t length) {
  uint64_t offset = static_cast<uint64_t>(dspAddress) - block.dspAddress;
  if (block.hostAddress == 0 || dspAddress < block.dspAddress || offset + length > block.size) return nullptr;
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(block.hostAddress)) + offset;
}

// Translation takes two requests: the first hands the driver the caller's buffer, the second
// fetches the address. The named mutex keeps the pair together across processes that use the same
// name, so another caller's buffer cannot come in between.
TMManStatus TMManTranslateAddress(void* buffer, uint32_t size, uint32_t* address) {
  HANDLE mutex = CreateMutex(nullptr, FALSE, "tmman32XlateMutex");
  if (!mutex) return statusRequestFailed;
  WaitForSingleObject(mutex, INFINITE);
  TMManStatus result = statusRequestFailed;
  uint32_t in[2] = {0, 0};
  Process& p = proc();
  // This goes to deviceControl directly because input and output differ here, so it has to make
  // the device check that request() would make.
  if (p.device != tmsim::kInvalidDevice &&
      tmsim::deviceControl(p.device, tmsim::kIoTranslateLock, in, sizeof in, buffer, size)) {
    uint32_t b[2] = {0, 0};
    if (tmman::request(tmsim::kIoTranslateAddress, b, sizeof b)) {
      if (address) *address = b[1];
      result = statusSuccess;
    }
  }
  // Failures only leave result unchanged, so every path after the wait reaches this release.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return result;
}

// The event is passed to the driver but not registered as owned; for the stop, reset or detach
// code to close it, rememberOwnEvent must be called too.
TMManStatus TMManCreateMessage(uint32_t handle, const char* name, HANDLE event, uint32_t mode, uint32_t* channel) {
  if (nameTooLong(name)) return statusNameTooLong;
  tmsim::CreateMessageBuffer b{};
  b.dspHandle = handle;
  // b starts zeroed and the copy stops one byte short, so the name stays terminated.
  std::strncpy(b.name, name, sizeof b.name - 1);
  b.event = reinterpret_cast<uint64_t>(event);
  b.mode = mode;
  std::lock_guard lock(proc().messageLock);
  if (!tmman::request(tmsim::kIoCreateMessage, &b, sizeof b)) return statusRequestFailed;
  if (b.status == 0 && channel) *channel = b.channel;
  return b.status;
}

// Takes messageLock itself, so the stop, reset and attach/detach code calls it without holding
// that lock.
TMManStatus TMManDestroyMessage(uint32_t channel) {
  uint32_t b[2];
  std::lock_guard lock(proc().messageLock);
  return simple(tmsim::kIoDestroyMessage, channel, b) ? b[0] : statusRequestFailed;
}

TMManStatus TMManSendMessage(uint32_t channel, const uint32_t (&message)[6]) {
  tmsim::MessageBuffer b{};
  b.channel = channel;
  std::memcpy(b.words, message, sizeof b.words);
  std::lock_guard lock(proc().messageLock);
  return tmman::request(tmsim::kIoSendMessage, &b, sizeof b) ? b.status : statusRequestFailed;
}

// The six words are copied out whatever the driver's status, so check the return value before
// using them.
TMManStatus TMManReceiveMessage(uint32_t channel, uint32_t (&message)[6]) {
  tmsim::MessageBuffer b{};
  b.channel = channel;
  std::lock_guard lock(proc().messageLock);
  if (!tmman::request(tmsim::kIoReceiveMessage, &b, sizeof b)) return statusRequestFailed;
  std::memcpy(message, b.words, sizeof b.words);
  return b.status;
}

TMManStatus TMManCreateSharedMemory(uint32_t handle, const char* name, uint32_t size, void** host,
                                    uint32_t* dspAddress) {
  if (nameTooLong(name)) return statusNameTooLong;
  TMManDspInfo info;
  // Needed for dspNumber, which selects the pool block below.
  TMManStatus st = TMManGetDspInfo(handle, &info);
  if (st != statusSuccess) return st;
  tmsim::CreateSharedMemoryBuffer b{};
  b.dspHandle = handle;
  std::strncpy(b.name, name, sizeof b.name - 1);
  b.size = size;
  if (!tmman::request(tmsim::kIoCreateSharedMemory, &b, sizeof b)) return statusRequestFailed;
  if (b.status != 0) return b.status;
  // The area must lie in the DSP's pool as this process knows it; anything else is refused rather
  // than handed out as a pointer.
  if (info.dspNumber >= kTMManMaxDsps) return statusRequestFailed;
  const TMManMemoryBlock& pool = proc().pool[info.dspNumber];
  // Widened before adding so that offset plus size cannot wrap. With a pool of 0x10000, offset
  // 0xF000 and size 0x1000 just fit; size 0x1001 is refused.
  if (pool.hostAddress == 0 || static_cast<uint64_t>(b.offset) + size > pool.size) return statusRequestFailed;
  if (host) *host = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(pool.hostAddress)) + b.offset;
  if (dspAddress) *dspAddress = b.dspAddress;
  return statusSuccess;
}

// The area is identified by its DSP address, not the host pointer, so callers must keep the
// dspAddress they got at creation.
TMManStatus TMManDestroySharedMemory(uint32_t dspAddress) {
  uint32_t b[2];
  return simple(tmsim::kIoDestroySharedMemory, dspAddress, b) ? b[0] : statusRequestFailed;
}

TMManStatus TMManGetPreviewWindow(uint32_t* window, void** host, uint32_t* dspAddress, uint32_t* size) {
  tmsim::PreviewWindowBuffer b{};
  if (!tmman::request(tmsim::kIoGetPreviewWindow, &b, sizeof b)) return statusRequestFailed;
  // Outputs are filled in only when the driver names a window; otherwise they keep their old
  // values.
  if (b.window != 0) {
    if (window) *window = b.window;
    if (host) *host = reinterpret_cast<void*>(static_cast<uintptr_t>(b.hostAddress));
    if (dspAddress) *dspAddress = b.dspAddress;
    if (size) *size = b.size;
  }
  return b.status;
}

// Needs both the window and the host address that TMManGetPreviewWindow returned.
TMManStatus TMManFreePreviewWindow(uint32_t window, void* host) {
  tmsim::PreviewWindowBuffer b{};
  b.window = window;
  b.hostAddress = reinterpret_cast<uint64_t>(host);
  return tmman::request(tmsim::kIoFreePreviewWindow, &b, sizeof b) ? b.status : statusRequestFailed;
}

namespace tmman {
// Load-time helpers for the loader.
bool readDspState(uint32_t handle, tmsim::DspState* s) { return readState(handle, s); }
bool writeDspState(tmsim::DspState* s) { return writeState(s); }
// Closes the handle as well as dropping it from the set, so the event must not be used afterwards.
void forgetOwnEvent(uint64_t ev) { closeOwnEvent(ev); }
// Call this for each control event this process creates; closeOwnEvent ignores handles that were
// not registered.
void rememberOwnEvent(HANDLE ev) {
  std::lock_guard lock(proc().eventsLock);
  proc().ownEvents.insert(reinterpret_cast<uint64_t>(ev));
}
}  // namespace tmman
