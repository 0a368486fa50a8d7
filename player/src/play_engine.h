// One interface for the two ways the player plays a file: through Movira (our recordings) or
// through the filter graph (other media). The holder owns at most one engine and forwards to it;
// with none, every operation does nothing and returns 0.
#pragma once

#include <memory>

#include <win/types.h>

// A declaration is enough, since only pointers to it pass through here; users of the interface
// need no DirectShow header.
class IMediaEventEx;

namespace player {

// The window talks to its media through this interface alone once an engine is chosen. The int
// results are tested as non-zero for success, and several callers change their own state only
// then.
class CPlayEngine {
 public:
  virtual ~CPlayEngine() = default;
  virtual int Init() = 0;
  // A zero result makes the window refuse the file whole and close the media again.
  virtual int OpenFile(const char* path) = 0;
  virtual int CloseFile() = 0;
  virtual int Play() = 0;
  virtual int Pause() = 0;
  virtual int Stop() = 0;
  // When this or Slow succeeds on a paused file, the window takes the file to be playing again.
  virtual int Fast() = 0;
  virtual int Slow() = 0;
  virtual int GotoStart() = 0;
  virtual int GotoEnd() = 0;
  virtual int StepForward() = 0;
  virtual int StepBackward() = 0;
  virtual int Reserved() = 0;
  // volume is the slider's position, 0 to 65534 in the main window. The window flips its sound
  // flag only if the call returns non-zero, so a refused change keeps the button as it was.
  virtual int SetVolume(int volume, int soundOn) = 0;
  virtual int SetVideoPos(int left, int top, int width, int height) = 0;
  virtual int GetPlayedTime(int* seconds, int* frame) = 0;
  // Takes whole seconds by pointer; the window calls it once when the progress thumb is released.
  virtual int SetPlayedTime(const unsigned* seconds) = 0;
  // size is the room in buffer in bytes. The caller owns the buffer, which lives only for the
  // length of the call.
  virtual int Snapshot(BYTE* buffer, unsigned size) = 0;
  virtual void ToggleRegionDisplay() = 0;
  virtual void ToggleDeflash() = 0;
  virtual void TogglePictureQuality() = 0;
  virtual void ResetBuffers() = 0;
  // These three take the id of the menu item chosen, not a setting's value.
  virtual void SetDisplayType(UINT id) = 0;
  virtual void SetTimerType(UINT id) = 0;
  virtual void SetBFrameDrop(UINT id) = 0;
  virtual void NormalSpeed() = 0;
  virtual void SetDisplayRegion(int left, int top, int right, int bottom) = 0;
  virtual void Refresh() = 0;
  virtual void GetPictureSize(int port, int* width, int* height) = 0;
  // The window reads graph events through the pointer given back; it treats zero as no source and
  // also copes with a null pointer.
  virtual int GetEventSource(IMediaEventEx** out) = 0;
};

// Stands in for an engine, so callers need not check whether one has been set.
class CEngineHolder final : public CPlayEngine {
 public:
  CEngineHolder() = default;
  explicit CEngineHolder(std::unique_ptr<CPlayEngine> engine) : engine_(std::move(engine)) {}
  // The former engine is destroyed here without CloseFile being called on it, so close the file
  // first, as CloseMedia does.
  void set(std::unique_ptr<CPlayEngine> engine) { engine_ = std::move(engine); }
  CPlayEngine* engine() const { return engine_.get(); }

  int Init() override { return engine_ ? engine_->Init() : 0; }
  int OpenFile(const char* path) override { return engine_ ? engine_->OpenFile(path) : 0; }
  int CloseFile() override { return engine_ ? engine_->CloseFile() : 0; }
  int Play() override { return engine_ ? engine_->Play() : 0; }
  int Pause() override { return engine_ ? engine_->Pause() : 0; }
  int Stop() override { return engine_ ? engine_->Stop() : 0; }
  int Fast() override { return engine_ ? engine_->Fast() : 0; }
  int Slow() override { return engine_ ? engine_->Slow() : 0; }
  int GotoStart() override { return engine_ ? engine_->GotoStart() : 0; }
  int GotoEnd() override { return engine_ ? engine_->GotoEnd() : 0; }
  int StepForward() override { return engine_ ? engine_->StepForward() : 0; }
  int StepBackward() override { return engine_ ? engine_->StepBackward() : 0; }
  int Reserved() override { return engine_ ? engine_->Reserved() : 0; }
  int SetVolume(int v, int on) override { return engine_ ? engine_->SetVolume(v, on) : 0; }
  int SetVideoPos(int l, int t, int w, int h) override { return engine_ ? engine_->SetVideoPos(l, t, w, h) : 0; }
  int GetPlayedTime(int* s, int* f) override { return engine_ ? engine_->GetPlayedTime(s, f) : 0; }
  int SetPlayedTime(const unsigned* s) override { return engine_ ? engine_->SetPlayedTime(s) : 0; }
  int Snapshot(BYTE* b, unsigned n) override { return engine_ ? engine_->Snapshot(b, n) : 0; }
  void ToggleRegionDisplay() override { if (engine_) engine_->ToggleRegionDisplay(); }
  void ToggleDeflash() override { if (engine_) engine_->ToggleDeflash(); }
  void TogglePictureQuality() override { if (engine_) engine_->TogglePictureQuality(); }
  void ResetBuffers() override { if (engine_) engine_->ResetBuffers(); }
  void SetDisplayType(UINT id) override { if (engine_) engine_->SetDisplayType(id); }
  void SetTimerType(UINT id) override { if (engine_) engine_->SetTimerType(id); }
  void SetBFrameDrop(UINT id) override { if (engine_) engine_->SetBFrameDrop(id); }
  void NormalSpeed() override { if (engine_) engine_->NormalSpeed(); }
  void SetDisplayRegion(int l, int t, int r, int b) override { if (engine_) engine_->SetDisplayRegion(l, t, r, b); }
  void Refresh() override { if (engine_) engine_->Refresh(); }
  void GetPictureSize(int port, int* w, int* h) override { if (engine_) engine_->GetPictureSize(port, w, h); }
  int GetEventSource(IMediaEventEx** out) override {
    if (engine_) return engine_->GetEventSource(out);
    // Cleared so that a caller who ignores the result does not use an old pointer.
    if (out) *out = nullptr;
    return 0;
  }

 private:
  std::unique_ptr<CPlayEngine> engine_;
};

}  // namespace player
