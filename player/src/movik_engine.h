// The engine over Movira, for our own recordings: it plays on the main window's port into the
// picture area and drives the menus and tool dialogs that only Movira media have.
#pragma once

#include "play_engine.h"

namespace player {

class CPlayerDlg;

// Sent to the main window when Movira has built the file index (its callback runs on Movira's
// thread and only posts this).
constexpr UINT WM_FILE_INDEXED = 0x4CA;

class CMovikEngine final : public CPlayEngine {
 public:
  explicit CMovikEngine(CPlayerDlg* owner);
  // Whether Movira takes the file, tried on the probe port (never the play port).
  static int CanOpenWithLibrary(const char* path, int probePort);

  int Init() override;
  int OpenFile(const char* path) override;
  int CloseFile() override;
  int Play() override;
  int Pause() override;
  int Stop() override;
  int Fast() override;
  int Slow() override;
  int GotoStart() override;
  int GotoEnd() override;
  int StepForward() override;
  int StepBackward() override;
  int Reserved() override { return 1; }
  int SetVolume(int volume, int soundOn) override;
  int SetVideoPos(int, int, int, int) override { return 1; }
  int GetPlayedTime(int* seconds, int* frame) override;
  int SetPlayedTime(const unsigned* seconds) override;
  int Snapshot(BYTE* buffer, unsigned size) override;
  void ToggleRegionDisplay() override;
  void ToggleDeflash() override;
  void TogglePictureQuality() override;
  void ResetBuffers() override;
  void SetDisplayType(UINT id) override;
  void SetTimerType(UINT id) override;
  void SetBFrameDrop(UINT id) override;
  void NormalSpeed() override;
  void SetDisplayRegion(int left, int top, int right, int bottom) override;
  void Refresh() override;
  void GetPictureSize(int port, int* width, int* height) override;
  int GetEventSource(IMediaEventEx** out) override;

  int SetSpeedLevel(int target);

 private:
  bool regionOpen() const;
  void editRegion();
  CPlayerDlg* owner_;
  int port_;
};

}  // namespace player
