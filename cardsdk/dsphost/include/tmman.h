// The DSP manager layer: process-wide operations over the TriMedia manager driver. Every
// operation returns a TMManStatus unless said otherwise; out-parameters are written only on
// success. Callers serialise load/start/stop/reset per DSP.
#pragma once

#include <cstdint>
#include <functional>

#include <tmsim/ioctl.h>
#include <win/types.h>

using TMManStatus = uint32_t;
using TMManMemoryBlock = tmsim::MemoryBlock;
using TMManDspInfo = tmsim::DspInfo;
using TMManDspInternalInfo = tmsim::DspInternalInfo;

constexpr TMManStatus statusSuccess = 0;
constexpr TMManStatus statusDriverNotOpen = 7;
constexpr TMManStatus statusExecutableMinorRefused = 9;
constexpr TMManStatus statusExecutableMajorRefused = 8;
constexpr TMManStatus statusRequestFailed = 10;
constexpr TMManStatus statusBadVersionKind = 12;
constexpr TMManStatus statusWrongEndianness = 14;
constexpr TMManStatus statusDownLoaderBase = 112;
constexpr TMManStatus statusNameTooLong = 162;

constexpr uint32_t kTMManMaxDsps = 48;
constexpr uint32_t kTMManVersionMajor = 2;
constexpr uint32_t kTMManVersionMinor = 4;
constexpr uint32_t kControlStartedElsewhere = 0xF0000000;
constexpr uint32_t kControlStillUsed = 0xF0000001;

// Attach (reason 1) opens the driver and resets every DSP's shared state; detach (reason 0)
// resets them again and closes the driver. Any other reason returns 1 and does nothing.
BOOL TMManDllMain(HMODULE module, DWORD reason, void* reserved);

TMManStatus TMManGetVersion(int32_t kind, uint32_t* major, uint32_t* minor, uint32_t* build);
uint32_t TMManGetDspCount();
TMManStatus TMManOpenDsp(uint32_t index, uint32_t* handle);
TMManStatus TMManCloseDsp(uint32_t handle);
TMManStatus TMManGetDspInfo(uint32_t handle, TMManDspInfo* info);
TMManStatus TMManGetDspStatus(uint32_t handle, uint32_t* runStatus);
TMManStatus TMManGetDspInternalInfo(uint32_t handle, TMManDspInternalInfo* info);
TMManStatus TMManGetBoardDsps(uint32_t handle, uint32_t* first, uint32_t* count);
TMManStatus TMManGetBoardDspsEx(uint32_t handle, uint32_t* first, uint32_t* count, uint32_t* third);
TMManStatus TMManGetBoardLocation(uint32_t handle, uint32_t* value1, uint32_t* value2);
TMManStatus TMManGetBoardLocationEx(uint32_t handle, uint32_t* value1, uint32_t* value2, uint32_t* value3);
// address 0xFFFFFFFF: the start of the DSP's SDRAM.
TMManStatus TMManLoadDsp(uint32_t handle, uint32_t address, const char* path);
TMManStatus TMManStartDsp(uint32_t handle);
TMManStatus TMManStopDsp(uint32_t handle);
TMManStatus TMManResetDsp(uint32_t handle);
// Host address of a DSP address in the block; null when the address does not lie in the block.
void* TMManDspAddressToHost(const TMManMemoryBlock& block, uint32_t dspAddress);
// As above for a span: null unless [dspAddress, dspAddress + length) lies wholly in the block.
void* TMManDspSpanToHost(const TMManMemoryBlock& block, uint32_t dspAddress, uint32_t length);
TMManStatus TMManTranslateAddress(void* buffer, uint32_t size, uint32_t* address);
TMManStatus TMManCreateMessage(uint32_t handle, const char* name, HANDLE event, uint32_t mode, uint32_t* channel);
TMManStatus TMManDestroyMessage(uint32_t channel);
TMManStatus TMManSendMessage(uint32_t channel, const uint32_t (&message)[6]);
// 0 = a message was taken; non-zero = none waiting (the out-message is then not meaningful).
TMManStatus TMManReceiveMessage(uint32_t channel, uint32_t (&message)[6]);
TMManStatus TMManCreateSharedMemory(uint32_t handle, const char* name, uint32_t size, void** host,
                                    uint32_t* dspAddress);
TMManStatus TMManDestroySharedMemory(uint32_t dspAddress);
TMManStatus TMManGetPreviewWindow(uint32_t* window, void** host, uint32_t* dspAddress, uint32_t* size);
TMManStatus TMManFreePreviewWindow(uint32_t window, void* host);

namespace tmman {
// The registry key the manager, the loader and the C-runtime server read their settings under.
inline constexpr const char* kRegistryKey = "SOFTWARE\\PhilipsSemiconductors\\TriMedia\\TMMan";
// Issues one driver request with the same buffer for input and output; false when it failed.
bool request(uint32_t code, void* buffer, uint32_t size);
bool disableDialogBox();
// Answers the loader's message boxes; returns IDOK (1) or IDCANCEL (2). The default answers OK
// and writes the text to stderr (a library has no user to ask).
using MessageBoxHandler = std::function<int(const char* text, const char* title, unsigned type)>;
void setMessageBoxHandler(MessageBoxHandler handler);
int messageBox(const char* text, const char* title, unsigned type);
constexpr unsigned kMbOk = 0x0, kMbOkCancel = 0x1, kMbIconWarning = 0x30, kMbIconQuestion = 0x20;
constexpr int kIdOk = 1, kIdCancel = 2;
}  // namespace tmman
