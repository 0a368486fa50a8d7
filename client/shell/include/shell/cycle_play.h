// Cycle preview: a worker thread that counts the cycle interval in one-second steps of the
// settable clock and asks for the next page after each full interval. LOCAL_SETTINGS.cycleRunning
// is the only signal between the thread and the main window; both sides reach it through the
// atomic views below.
#pragma once

#include <functional>
#include <memory>

#include <win/types.h>

namespace client {

bool CycleRunning();
void SetCycleRunning(bool on);

class CyclePlayer {
 public:
  // Both run on the cycle thread; they get the generation of the run that calls them, so that a
  // request still queued from an earlier run can be told apart (IsCurrent).
  struct Hooks {
    std::function<void(unsigned generation)> nextPage;  // after each full interval
    std::function<void(unsigned generation)> stopped;   // cycleRunning was found cleared; the
                                                        // thread ends after this call
  };

  CyclePlayer();
  ~CyclePlayer();  // Stop()
  CyclePlayer(const CyclePlayer&) = delete;
  CyclePlayer& operator=(const CyclePlayer&) = delete;

  // Starts the thread with a fresh generation; an earlier run is ended first. The interval is
  // read from LOCAL_SETTINGS.cycleSeconds at every step (at least one second).
  void Start(Hooks hooks);
  // Ends the thread without calling its hooks and joins it; requests of the ended run stop being
  // current. Caller's thread, never a hook.
  void Stop();
  bool Running() const;
  // The run with this generation has not been stopped or replaced since (it may have ended by
  // itself after its stopped hook).
  bool IsCurrent(unsigned generation) const;

 private:
  struct State;
  static void onSecond(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  std::shared_ptr<State> state_;
};

}  // namespace client
