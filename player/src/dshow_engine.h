// The engine over the filter graph, for media Movira does not take: three speeds, seeking by
// seconds, single steps forward, volume and BMP snapshots.
#pragma once

#include <dshow/dshow.h>

#include "play_engine.h"

namespace player {

class CPlayerDlg;

// Holds the interface pointers of one DirectShow filter graph. They are raw and start null, so a
// method that uses one depends on it having been obtained first. HRESULT results need SUCCEEDED or
// FAILED, since S_OK is 0 and S_FALSE is also a success.
class CDShowGraph {
 public:
  virtual ~CDShowGraph();
  virtual HRESULT CreateGraph();
  HRESULT QueryInterfaces();
  HRESULT AddToRot();
  void RemoveFromRot();
  void SetOwnerWindow(HWND window);
  void SetNotifyWindow(HWND window);
  bool IsRunning() const;
  bool IsPaused() const;
  bool IsStopped() const;
  HRESULT RunGraph();
  HRESULT PauseGraph();
  HRESULT StopGraph();
  double GetPosition() const;
  double GetDuration() const;
  HRESULT SetPosition(double seconds);
  HRESULT SetRate(double rate);
  HRESULT RenderFile(const char* path);
  int SaveCurrentImage(const char* fileName);
  // Hands out the stored pointer without AddRef, so the caller must not release it. It is null
  // until the interface has been obtained.
  IMediaEventEx* GetEventInterface() const { return events; }
  HRESULT SetGraphVolume(long volume);
  int GetVideoSize(int* width, int* height) const;
  HRESULT StepFrame();
  int SetWindowPosition(int left, int top, int width, int height);

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IBasicAudio* audio = nullptr;
  IBasicVideo* video = nullptr;
  IVideoWindow* window = nullptr;
  IMediaSeeking* seeking = nullptr;
  IVideoFrameStep* stepper = nullptr;
  // Kept as a member because RemoveFromRot takes no argument and needs the value from the
  // registration.
  DWORD rotCookie = 0;

 private:
  OAFilterState state() const;
};

class CDShowEngine final : public CPlayEngine {
 public:
  explicit CDShowEngine(CPlayerDlg* owner);
  ~CDShowEngine() override;
  int BuildGraph(const char* path);
  int CloseGraph();
  // Null while no graph is held, so test it before use. The engine keeps the pointer.
  CDShowGraph* graph() const { return graph_; }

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
  // Reports success without moving the picture, as IVideoFrameStep steps forward only.
  int StepBackward() override { return 1; }
  int Reserved() override { return 1; }
  int SetVolume(int volume, int soundOn) override;
  int SetVideoPos(int left, int top, int width, int height) override;
  int GetPlayedTime(int* seconds, int* frame) override;
  int SetPlayedTime(const unsigned* seconds) override;
  int Snapshot(BYTE* buffer, unsigned size) override;
  // The empty overrides let callers use CPlayEngine without asking which engine is active.
  void ToggleRegionDisplay() override {}
  void ToggleDeflash() override {}
  void TogglePictureQuality() override {}
  void ResetBuffers() override {}
  void SetDisplayType(UINT) override {}
  void SetTimerType(UINT) override {}
  void SetBFrameDrop(UINT) override {}
  void NormalSpeed() override;
  void SetDisplayRegion(int, int, int, int) override {}
  void Refresh() override {}
  // Leaves both outputs untouched, so callers must initialise them first.
  void GetPictureSize(int, int*, int*) override {}
  int GetEventSource(IMediaEventEx** out) override;

 private:
  CDShowGraph* graph_ = nullptr;
  // Has no default, unlike graph_, so the constructor must set it.
  CPlayerDlg* owner_;
};

}  // namespace player
