// The filter graph object: every interface of dshow.h on one object over one media source.
#pragma once

#include <dshow/dshow.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace dshow {

// Left incomplete here, so whatever destroys the unique_ptr media_ has to be compiled where the
// full type is visible; ~FilterGraph must therefore not become inline or defaulted in this header.
struct MediaSource;  // FFmpeg side (filter_graph.cpp)

// One QueryInterface, AddRef and Release override serves all eight interface bases, so they share
// a single count. The bases sit at different addresses, which means a pointer handed out must
// first be cast to the interface asked for.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IBasicAudio,
                          public IBasicVideo,
                          public IVideoWindow,
                          public IMediaSeeking,
                          public IVideoFrameStep {
 public:
  FilterGraph();
  ~FilterGraph();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG timeoutMs, OAFilterState* state) override;

  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(OAHWND window, LONG msg, LONG_PTR instanceData) override;

  HRESULT put_Volume(LONG volume) override;
  HRESULT get_Volume(LONG* volume) override;

  HRESULT GetVideoSize(LONG* width, LONG* height) override;
  // Meant to be called twice: with a null image to learn the size in bytes, then with a buffer
  // that large.
  HRESULT GetCurrentImage(LONG* size, LONG* image) override;

  HRESULT put_Owner(OAHWND owner) override;
  HRESULT get_Owner(OAHWND* owner) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT get_WindowStyle(LONG* style) override;
  HRESULT put_MessageDrain(OAHWND drain) override;
  HRESULT get_MessageDrain(OAHWND* drain) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT get_Visible(LONG* visible) override;
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetCurrentPosition(LONGLONG* position) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  // current is read and written: after a key frame seek the caller finds the time actually reached
  // in it.
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;

  HRESULT CanStep(LONG frames, IUnknown* filter) override;
  HRESULT Step(DWORD frames, IUnknown* filter) override;
  HRESULT CancelStep() override;

  // The pacing timer's tick.
  void tick();

 private:
  REFERENCE_TIME positionLocked() const;
  void rebaseLocked(REFERENCE_TIME position);
  void startPacing();
  void stopPacing();
  void postEventLocked(LONG code);
  void presentLocked();
  void closeAudioLocked();

  // Starts at 1, so whoever creates the object already holds a reference and must release it.
  std::atomic<ULONG> refs_{1};
  // Recursive, so a method holding it may call another that locks it again; mutable, so const
  // methods can lock it too.
  mutable std::recursive_mutex lock_;
  std::unique_ptr<MediaSource> media_;
  OAFilterState state_ = State_Stopped;
  double rate_ = 1.0;
  // Counts 100 ns units where baseTick_ counts milliseconds: 500 ms at rate 2.0 is 500 * 10000 * 2
  // = 10000000 units of media time.
  REFERENCE_TIME basePosition_ = 0;  // position at baseTick_
  uint64_t baseTick_ = 0;            // win clock ms
  bool completed_ = false;
  bool aborted_ = false;
  UINT pacing_ = 0;  // multimedia timer id
  // Not recursive, unlike lock_: a thread that holds it must not lock it again.
  std::mutex pacingLock_;
  LONG volume_ = 0;
  // Events.
  struct Event {
    LONG code;
    LONG_PTR p1, p2;
  };
  std::deque<Event> events_;
  HWND notifyWindow_ = nullptr;
  UINT notifyMessage_ = 0;
  LONG_PTR notifyData_ = 0;
  // Video window.
  HWND owner_ = nullptr;
  HWND drain_ = nullptr;
  LONG style_ = 0;
  bool visible_ = true;
  RECT windowPos_{0, 0, 0, 0};
  // Tells a rectangle that was set from the initial all-zero one.
  bool windowPosSet_ = false;
};

}  // namespace dshow
