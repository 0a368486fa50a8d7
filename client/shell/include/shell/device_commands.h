// Window-free parts of the main window's device commands: the manual-record choice from the
// device's work state, snapshot names, the analysis dialog by device type, the PTZ button table
// and the local player's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <shell/client_records.h>

namespace client {

// Work state: 64 channel states of 892 bytes from byte 400; the first byte of each is the record
// state (0 idle, 1 recording).
constexpr size_t kWorkStateSize = 57760;
constexpr size_t kWorkStateChannelOffset = 400;
constexpr size_t kWorkStateChannelSize = 892;
// The record state of channel index c, or -1 when the record is too short or c is out of range.
int WorkStateRecordState(const uint8_t* workState, size_t size, int channelIndex);

enum class ManualRecord { Nothing, StartAll, StopAll, StartChannel, StopChannel };
// Channel index -1: the whole device (stops all when every enabled channel records; IP channels
// count only while online); else the one channel.
ManualRecord ChooseManualRecord(const DEVICE_RECORD& device, const uint8_t* workState,
                                size_t size, int channelIndex);
// The channel number that stands for every channel of the device.
constexpr LONG kAllChannels = 0xffff;

// "%s\Preview_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp".
std::string SnapshotFileName(const char* pictureDir, const char* address, int channelNumber,
                             const SYSTEMTIME& now, DWORD tickMs);

// The analysis dialog a device type opens with the analysis button.
enum class VcaDialog { None, SceneCfg, BehaviorCfg, AnalyzerCfg, FaceRecognition, PDCRuleCfg };
VcaDialog VcaDialogOf(int deviceType);
// Type 66 goes straight to the control record without the ability read.
bool VcaReadsAbility(int deviceType);

// The ten PTZ buttons in their construction order: command and its name.
struct PTZ_BUTTON_COMMAND {
  int command;
  const char* name;
};
constexpr int kPTZButtonCount = 10;
extern const PTZ_BUTTON_COMMAND kPTZButtonCommands[kPTZButtonCount];

// The local player program, in the client's own folder.
constexpr const char* kLocalPlayerProgram = "Reelto_CN";
// Starts `folder`/Reelto_CN as a new process with no arguments, directly (no shell, no search
// path). False when it could not be started.
bool StartLocalPlayer(const std::string& folder);

}  // namespace client
