// Passive decoding outlives its dialog: one process-wide slot per (decoder, decode channel) holds
// the passive handle, the live source (its login and real play) or the file feeder. A decoder's
// slots end with its login.
#pragma once

#include <MVNetSDK.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace decoder {

struct FileFeeder;

struct PassiveSlot {
  LONG passiveHandle = -1;
  LONG decoderLogin = -1;  // the login the passive handle was started on
  int kind = 0;           // 1 real-time stream, 2 file stream (as started)
  LONG realHandle = -1;   // the live source's real play
  LONG sourceLogin = -1;
  int sourceFirstChannel = 0;
  std::string fileName;
  std::shared_ptr<FileFeeder> feeder;  // the file stream's feeder, while it runs
};

// Bytes the feeder sends at a time, and its pause after each block.
constexpr size_t kFeederBlock = 10240;
constexpr int kFeederPauseMs = 30;
// How long a stop waits for a feeder before it lets it end alone.
constexpr int kFeederStopWaitMs = 5000;

class PassiveSlots {
 public:
  using Key = std::pair<int, DWORD>;  // the decoder's place in the device table, decode channel
  PassiveSlots() = default;
  ~PassiveSlots();

  // The slot of a decode channel (made idle when new).
  PassiveSlot& slot(int device, DWORD decChan);
  bool has(int device, DWORD decChan) const;

  enum class FeederStart { Started, NoFile, NoThread };
  // Starts the file feeder of a slot on its file name (a drive-form name, "C:\x.mp4", through
  // the drive table); NoFile when there is no such file or it cannot be read.
  FeederStart startFeeder(PassiveSlot& s);
  // Stops the slot's feeder: waits up to kFeederStopWaitMs; a feeder still running then is
  // logged and left to end alone. True when it had ended.
  bool stopFeeder(PassiveSlot& s);
  // Ends the live source of a slot: its data callback, real play and source login.
  static void endSource(PassiveSlot& s);
  // The decoder ended a passive handle itself: the slot's feeder and source end, the handle is
  // stopped and the slot is idle again. False when no slot holds the handle.
  bool freeHandle(LONG passiveHandle);
  // Ends every slot started on a decoder login: its feeder, live source and passive handle; the
  // slots are idle again. Before that login's MVNET_Logout_V30, which would leave them unstoppable.
  void endLogin(LONG decoderLogin);
  // Ends every feeder, real play and source login and stops every passive handle (program exit,
  // before MVNET_Cleanup).
  void endAll();
  // The slot's feeder is running. One that ended by itself (its file gone or empty) is not: it is
  // taken from the slot.
  bool feederRunning(PassiveSlot& s);

  // Where the feeder's failures and stop time-outs go (the main window's log). A feeder that ends
  // by itself says why from its own thread, when it ends: the function must be callable there.
  std::function<void(const char*)> log;

 private:
  std::map<Key, PassiveSlot> slots_;
  mutable std::mutex m_;  // the map only: slots are the window thread's
};

PassiveSlots& passiveSlots();

// The raw-data callback of a live source: the block goes unchanged to the slot's passive handle.
// user: the PassiveSlot.
void PassiveRealDataCallback(LONG realHandle, DWORD dataType, BYTE* buffer, DWORD size,
                             void* user);

}  // namespace decoder
