/*
 * Helpers behind the device commands: they pick the manual-record action that fits the recording
 * state a device reports, build snapshot names, map device types to dialogs and start the local
 * player. ChooseManualRecord relies on WorkStateRecordState; the others work alone.
 */
#include <shell/device_commands.h>

#include <shell/alarm_proc.h>
#include <shell/client_records.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace client {

// Picks one byte out of the raw work-state block. The result is -1, meaning unknown, for a null
// block, a channel out of range or a block too short to hold that channel.
int WorkStateRecordState(const uint8_t* ws, size_t size, int c) {
  if (!ws || c < 0 || c >= MAX_CHANNELS) return -1;
  size_t at = kWorkStateChannelOffset + static_cast<size_t>(c) * kWorkStateChannelSize;
  if (at >= size) return -1;
  return ws[at];
}

ManualRecord ChooseManualRecord(const DEVICE_RECORD& d, const uint8_t* ws, size_t size, int c) {
  // A negative c stands for the whole device. Disabled channels and offline IP channels do not
  // count. An unknown state counts as not recording, so a single unreadable channel gives
  // StartAll; if no channel counts at all, the answer is StopAll.
  if (c < 0) {
    bool all = true;
    for (int i = 0; i < MAX_CHANNELS && all; ++i) {
      if (!d.channels[i].enabled) continue;
      if (i >= MAX_ANALOG_CHANNELS && !d.ipParaCfg.channels[i - MAX_ANALOG_CHANNELS].online) continue;
      all = WorkStateRecordState(ws, size, i) > 0;
    }
    return all ? ManualRecord::StopAll : ManualRecord::StartAll;
  }
  switch (WorkStateRecordState(ws, size, c)) {
    case 0: return ManualRecord::StartChannel;
    case 1: return ManualRecord::StopChannel;
    default: return ManualRecord::Nothing;
  }
}

std::string SnapshotFileName(const char* dir, const char* address, int channel,
                             const SYSTEMTIME& t, DWORD tick) {
  char name[400];
  // The string from SafeFileNamePart is a temporary that lives until this call ends, so its
  // c_str() must not be kept in a variable. A name over 399 characters is cut.
  std::snprintf(name, sizeof(name), "%s\\Preview_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp",
                dir ? dir : "", address ? SafeFileNamePart(address, sizeof(DEVICE_RECORD::address)).c_str() : "", channel, t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, static_cast<int>(tick));
  return name;
}

VcaDialog VcaDialogOf(int type) {
  switch (type) {
    case 40: return VcaDialog::SceneCfg;
    case 62: case 63: return VcaDialog::BehaviorCfg;
    case 64: return VcaDialog::AnalyzerCfg;
    case 66: return VcaDialog::FaceRecognition;
    case 110: return VcaDialog::PDCRuleCfg;
    default: return VcaDialog::None;
  }
}

bool VcaReadsAbility(int type) { return type != 66; }

const PTZ_BUTTON_COMMAND kPTZButtonCommands[kPTZButtonCount] = {
    {21, "TILT_UP"},   {22, "TILT_DOWN"},  {23, "PAN_LEFT"},   {24, "PAN_RIGHT"},
    {11, "ZOOM_IN"},   {12, "ZOOM_OUT"},   {13, "FOCUS_NEAR"}, {14, "FOCUS_FAR"},
    {15, "IRIS_OPEN"}, {16, "IRIS_CLOSE"},
};

bool StartLocalPlayer(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  // Path and argv are built before the fork, because the child may not allocate memory.
  std::string path = folder + "/" + kLocalPlayerProgram;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // The player outlives its start and may outlive the client: a go-between process starts it and
  // ends at once, so the player belongs to init, which collects it when it ends; the client only
  // collects the go-between. A failed start comes back through a pipe that a successful exec
  // closes. Between fork and exec only async-signal-safe calls.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t between = fork();
  if (between < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (between == 0) {
    close(report[0]);
    const pid_t player = fork();
    if (player == 0) {
      execve(path.c_str(), argv, environ);
      const int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
      // _exit, unlike exit, does not run the client's exit handlers or flush its copied stdio
      // buffers.
      _exit(127);
    }
    if (player < 0) {
      const int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
    }
    _exit(0);
  }
  // The read below sees end of file only once all write ends are closed; with this one open it
  // would block forever after a successful start.
  close(report[1]);
  while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  // Zero bytes mean that exec closed the pipe. A reported errno makes n positive and a failed read
  // makes it negative, and both count as a failed start.
  return n == 0;
}

}  // namespace client
