// Request interface of the TriMedia manager driver: request codes and the buffers exchanged with
// it. Every request uses one buffer for input and output; word 0 is the status the driver writes
// back (0 = success), word 1 the object the request is about, the payload follows from offset 8.
//
// Host addresses and host handles never travel in 32-bit words here: wherever the driver hands
// out or takes a host address (memory blocks, preview windows) or a host event handle, the field
// is 64 bits wide and 8-aligned, and the fields after it move accordingly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tmsim {

constexpr uint32_t kIoVersion = 0x222004;
constexpr uint32_t kIoDspCount = 0x222040;
constexpr uint32_t kIoOpenDsp = 0x222044;
constexpr uint32_t kIoCloseDsp = 0x222048;
constexpr uint32_t kIoExecutableProperties = 0x22204C;
constexpr uint32_t kIoStartDsp = 0x222050;
constexpr uint32_t kIoStopDsp = 0x222054;
constexpr uint32_t kIoResetDsp = 0x222058;
constexpr uint32_t kIoDspInfo = 0x22205C;
constexpr uint32_t kIoDspRunStatus = 0x222060;
constexpr uint32_t kIoDspInternalInfo = 0x222064;
constexpr uint32_t kIoCreateMessage = 0x2220C0;
constexpr uint32_t kIoDestroyMessage = 0x2220C4;
constexpr uint32_t kIoSendMessage = 0x2220C8;
constexpr uint32_t kIoReceiveMessage = 0x2220CC;
constexpr uint32_t kIoCreateSharedMemory = 0x222100;
constexpr uint32_t kIoDestroySharedMemory = 0x222104;
constexpr uint32_t kIoTranslateLock = 0x2222C2;  // out-direct: the caller's buffer is locked
constexpr uint32_t kIoTranslateAddress = 0x2222C4;
constexpr uint32_t kIoBeginDownload = 0x2222C8;
constexpr uint32_t kIoEndDownload = 0x2222CC;
constexpr uint32_t kIoBoardLocation = 0x22231C;
constexpr uint32_t kIoGetPreviewWindow = 0x222320;
constexpr uint32_t kIoFreePreviewWindow = 0x222324;
constexpr uint32_t kIoReadDspState = 0x222340;
constexpr uint32_t kIoWriteDspState = 0x222344;
constexpr uint32_t kIoBoardDsps = 0x222348;

// Driver status words (word 0). 7 is the one callers test by value.
constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusNoSuchDsp = 7;
constexpr uint32_t kStatusBadHandle = 0x20;
constexpr uint32_t kStatusNoMessage = 0x21;
constexpr uint32_t kStatusNoMemory = 0x22;
constexpr uint32_t kStatusNameInUse = 0x23;
constexpr uint32_t kStatusNotFound = 0x24;
constexpr uint32_t kStatusBadArgument = 0x25;
constexpr uint32_t kStatusNoWindow = 0x26;

constexpr uint32_t kRunStopped = 1;
constexpr uint32_t kRunRunning = 2;

constexpr uint32_t kMessageWords = 6;
constexpr size_t kNameBytes = 16;  // at most 15 characters and the NUL

// {host address, DSP address, size} of one memory window of a DSP.
struct MemoryBlock {
  uint64_t hostAddress;
  uint32_t dspAddress;
  uint32_t size;
};
static_assert(sizeof(MemoryBlock) == 16);

// Returned by kIoDspInfo at offset 8.
struct DspInfo {
  MemoryBlock sdram;      // +0
  MemoryBlock mmio;       // +16
  uint32_t reserved0;     // +32
  uint32_t boardType;     // +36: the upper 16 bits name the board family
  uint32_t dspNumber;     // +40: the DSP's enumeration index
  uint32_t reserved[13];  // +44
};
static_assert(sizeof(DspInfo) == 96);
static_assert(offsetof(DspInfo, boardType) == 36 && offsetof(DspInfo, dspNumber) == 40);

// Returned by kIoDspInternalInfo at offset 8.
struct DspInternalInfo {
  uint32_t reserved[5];   // +0
  uint32_t sharedSymbol;  // +20: DSP address given to the executable's manager shared area
  MemoryBlock pool;       // +24: pool from which named shared memory is carved
};
static_assert(sizeof(DspInternalInfo) == 40);
static_assert(offsetof(DspInternalInfo, pool) == 24);

// The per-DSP state record the driver keeps for every process (kIoReadDspState/kIoWriteDspState).
struct DspState {
  uint32_t status;          // +0
  uint32_t dspHandle;       // +4
  uint32_t driverWord;      // +8: copied into control messages
  uint32_t loaded;          // +12
  uint32_t started;         // +16
  uint32_t runState;        // +20: 1 stopped, 2 running
  uint32_t controlChannel;  // +24
  uint32_t pad0;            // +28
  uint64_t controlEvent;    // +32: host event handle of the creating process
  uint32_t users;           // +40
  uint32_t pad1;            // +44
};
static_assert(sizeof(DspState) == 48);
static_assert(offsetof(DspState, controlEvent) == 32 && offsetof(DspState, users) == 40);

// Buffers of the requests that carry more than plain words.
struct CreateMessageBuffer {
  uint32_t status;          // +0
  uint32_t dspHandle;       // +4
  char name[kNameBytes];    // +8
  uint64_t event;           // +24: host event the driver signals when a message arrives
  uint32_t mode;            // +32
  uint32_t channel;         // +36: out
};
static_assert(sizeof(CreateMessageBuffer) == 40);

struct MessageBuffer {
  uint32_t status;
  uint32_t channel;
  uint32_t words[kMessageWords];
};
static_assert(sizeof(MessageBuffer) == 32);

struct CreateSharedMemoryBuffer {
  uint32_t status;        // +0
  uint32_t dspHandle;     // +4
  char name[kNameBytes];  // +8
  uint32_t size;          // +24
  uint32_t offset;        // +28: out, offset in the DSP's pool
  uint32_t reserved;      // +32: out
  uint32_t dspAddress;    // +36: out
};
static_assert(sizeof(CreateSharedMemoryBuffer) == 40);

struct PreviewWindowBuffer {
  uint32_t status;       // +0
  uint32_t window;       // +4: 0 = none
  uint64_t hostAddress;  // +8
  uint32_t dspAddress;   // +16
  uint32_t size;         // +20
};
static_assert(sizeof(PreviewWindowBuffer) == 24);

struct InfoBuffer {
  uint32_t status;
  uint32_t dspHandle;
  DspInfo info;
};
static_assert(sizeof(InfoBuffer) == 104);

struct InternalInfoBuffer {
  uint32_t status;
  uint32_t dspHandle;
  DspInternalInfo info;
};
static_assert(sizeof(InternalInfoBuffer) == 48);

}  // namespace tmsim
