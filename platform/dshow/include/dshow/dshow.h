// A DirectShow-shaped filter graph over FFmpeg: the COM calls and interfaces a media player uses
// to render a file, run, pause, stop, seek, change rate, step frames, set the volume, read the
// native size and the current image, own a video window and receive graph events.
//
// Decoding is FFmpeg's (libavformat probes, libavcodec decodes); pictures reach the owner window
// through platform/ddraw, sound goes out through platform/audio, resampled so it keeps pace at
// every rate. The graph is paced by platform/win's clock (a 10 ms multimedia timer), so tests on
// the manual clock step playback with win::clock::advance. COM start and the running-object table
// are plain stand-ins that keep only what callers read back.
#pragma once

#include <cstdint>
#include <string>

#include <gdi/bitmap.h>  // BITMAPINFOHEADER of the current image
#include <win/types.h>

using HRESULT = int32_t;
using REFERENCE_TIME = int64_t;  // 100 ns units
using OAHWND = intptr_t;
using OAFilterState = LONG;
using OLECHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using BSTR = wchar_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
  bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IUnknown;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEventEx;
extern const IID IID_IBasicAudio;
extern const IID IID_IBasicVideo;
extern const IID IID_IVideoWindow;
extern const IID IID_IMediaSeeking;
extern const IID IID_IVideoFrameStep;
extern const GUID TIME_FORMAT_MEDIA_TIME;
extern const GUID TIME_FORMAT_FRAME;

constexpr DWORD CLSCTX_INPROC_SERVER = 1;
constexpr DWORD COINIT_APARTMENTTHREADED = 2;

// Filter states (IMediaControl::GetState).
constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Paused = 1;
constexpr OAFilterState State_Running = 2;

// Graph events.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

// IMediaSeeking::SetPositions flags.
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;

// Video window styles and visibility.
constexpr LONG WS_CHILD = 0x40000000;
constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
constexpr LONG WS_CLIPCHILDREN = 0x02000000;
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;

// Volume (IBasicAudio) in hundredths of a decibel.
constexpr LONG kVolumeSilent = -10000;
constexpr LONG kVolumeFull = 0;


class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IGraphBuilder : public IUnknown {
 public:
  // Builds the graph for the file: probes it and opens a decoder for its best video and audio
  // streams. VFW_E_CANNOT_RENDER when nothing in it can be decoded.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
};

class IMediaEventEx : public IUnknown {
 public:
  // E_ABORT when no event arrives within timeoutMs.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  // Each event queued afterwards posts msg (wParam 0, lParam instanceData) to window; a null
  // window ends the announcements.
  virtual HRESULT SetNotifyWindow(OAHWND window, LONG msg, LONG_PTR instanceData) = 0;
};

class IBasicAudio : public IUnknown {
 public:
  // -10000..0 (hundredths of a decibel).
  virtual HRESULT put_Volume(LONG volume) = 0;
  virtual HRESULT get_Volume(LONG* volume) = 0;
};

class IBasicVideo : public IUnknown {
 public:
  virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
  // The picture last shown as a packed DIB (BITMAPINFOHEADER, then 24-bit bottom-up rows). With
  // a null image, *size gets the bytes needed; E_OUTOFMEMORY when *size is too small.
  virtual HRESULT GetCurrentImage(LONG* size, LONG* image) = 0;
};

class IVideoWindow : public IUnknown {
 public:
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT get_Owner(OAHWND* owner) = 0;
  virtual HRESULT put_WindowStyle(LONG style) = 0;
  virtual HRESULT get_WindowStyle(LONG* style) = 0;
  virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
  virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT get_Visible(LONG* visible) = 0;
  // In the owner's client coordinates.
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
};

class IMediaSeeking : public IUnknown {
 public:
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  // Absolute positions only; with AM_SEEKING_SeekToKeyFrame the position becomes that of the
  // nearest key frame at or before it.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  // Rates from 0.0625 to 16.
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double* rate) = 0;
};

class IVideoFrameStep : public IUnknown {
 public:
  // S_OK when `frames` frames can be stepped now (paused, with video), S_FALSE otherwise.
  virtual HRESULT CanStep(LONG frames, IUnknown* filter) = 0;
  virtual HRESULT Step(DWORD frames, IUnknown* filter) = 0;
  virtual HRESULT CancelStep() = 0;
};

class IMoniker : public IUnknown {
 public:
  virtual std::wstring displayName() const = 0;
};

class IRunningObjectTable : public IUnknown {
 public:
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  virtual HRESULT Revoke(DWORD cookie) = 0;
};

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** out);
HRESULT CreateItemMoniker(LPCWSTR delimiter, LPCWSTR item, IMoniker** out);

namespace dshow {

// UTF-8 <-> wide text (UTF-32 on this platform); invalid bytes become U+FFFD.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
// Names registered in the running-object table now (for tests and inspection tools).
size_t runningObjectCount();
bool runningObjectNamed(const std::wstring& name);

}  // namespace dshow
