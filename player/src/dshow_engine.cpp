/*
 * Plays a file through a DirectShow filter graph. CDShowGraph holds the graph with the interfaces
 * queried from it, and CDShowEngine turns the player's commands into calls on it while keeping
 * play state, speed level, total time and timer in its owner. OpenFile replaces the graph and
 * leaves it paused, Play runs it, Stop rewinds and stops it, and CloseFile drops it. After
 * CloseGraph or a failed build graph_ is null, which is why the commands test it before use.
 */
#include "dshow_engine.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "player_dlg.h"
#include "snapshot_files.h"

namespace player {

namespace {
// Clears the caller's own pointer, so releasing twice is harmless and a later null test sees that
// the interface is gone.
template <class T>
void release(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}
}  // namespace

// --- the graph ---

CDShowGraph::~CDShowGraph() {
  release(stepper);
  release(seeking);
  release(control);
  release(events);
  release(audio);
  release(video);
  if (window != nullptr) {
    window->put_Visible(OAFALSE);
    window->put_MessageDrain(0);
    window->put_Owner(0);
    release(window);
  }
  // The table entry holds a strong reference to the graph, so it has to be revoked or the graph
  // would live on after its last release here.
  RemoveFromRot();
  release(graph);
}

HRESULT CDShowGraph::CreateGraph() {
  if (graph != nullptr) return E_FAIL;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))) ||
      FAILED(AddToRot())) {
    release(graph);
    return E_FAIL;
  }
  return QueryInterfaces();
}

HRESULT CDShowGraph::QueryInterfaces() {
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  // Results are joined by or: the sign bit is set when one of the queries failed, so SUCCEEDED and
  // FAILED work on the outcome, but the code itself names no particular error.
  hr |= graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
  hr |= graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
  hr |= graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video));
  hr |= graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
  hr |= graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  hr |= graph->QueryInterface(IID_IVideoFrameStep, reinterpret_cast<void**>(&stepper));
  // Positions now count units of 100 nanoseconds, which the 1e7 in the position and duration
  // methods relies on.
  if (seeking != nullptr) seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  return hr;
}

HRESULT CDShowGraph::AddToRot() {
  IRunningObjectTable* rot = nullptr;
  if (FAILED(GetRunningObjectTable(0, &rot))) return E_FAIL;
  char name[128];
  std::snprintf(name, sizeof name, "FilterGraph %08p pid %08x", static_cast<void*>(graph), static_cast<unsigned>(::getpid()));
  IMoniker* moniker = nullptr;
  HRESULT hr = CreateItemMoniker(L"!", dshow::widen(name).c_str(), &moniker);
  if (SUCCEEDED(hr)) {
    hr = rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, graph, moniker, &rotCookie);
    moniker->Release();
  }
  rot->Release();
  return hr;
}

void CDShowGraph::RemoveFromRot() {
  if (rotCookie == 0) return;
  IRunningObjectTable* rot = nullptr;
  if (SUCCEEDED(GetRunningObjectTable(0, &rot))) {
    rot->Revoke(rotCookie);
    rot->Release();
  }
  rotCookie = 0;
}

void CDShowGraph::SetOwnerWindow(HWND w) {
  if (window == nullptr) return;
  // Hidden while owner and style change, so it does not flash up as a window of its own; with a
  // null w it stays hidden and has no owner.
  window->put_Visible(OAFALSE);
  window->put_Owner(reinterpret_cast<OAHWND>(w));
  window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  window->put_MessageDrain(reinterpret_cast<OAHWND>(w));
  if (w != nullptr) window->put_Visible(OATRUE);
}

void CDShowGraph::SetNotifyWindow(HWND w) {
  if (events != nullptr) events->SetNotifyWindow(reinterpret_cast<OAHWND>(w), WM_GRAPH_NOTIFY, 0);
}

OAFilterState CDShowGraph::state() const {
  // -1 is none of the three states, so without a graph IsRunning, IsPaused and IsStopped are all
  // false. The zero timeout keeps a caller from waiting for a change of state in progress.
  OAFilterState s = -1;
  if (graph == nullptr || control == nullptr || FAILED(control->GetState(0, &s))) return -1;
  return s;
}
bool CDShowGraph::IsRunning() const { return state() == State_Running; }
bool CDShowGraph::IsPaused() const { return state() == State_Paused; }
bool CDShowGraph::IsStopped() const { return state() == State_Stopped; }

HRESULT CDShowGraph::RunGraph() {
  if (graph == nullptr || control == nullptr) return E_FAIL;
  return IsRunning() ? S_OK : control->Run();
}
HRESULT CDShowGraph::PauseGraph() {
  if (graph == nullptr || control == nullptr) return E_FAIL;
  return IsPaused() ? S_OK : control->Pause();
}
HRESULT CDShowGraph::StopGraph() {
  if (graph == nullptr || control == nullptr) return E_FAIL;
  return IsStopped() ? S_OK : control->Stop();
}

double CDShowGraph::GetPosition() const {
  LONGLONG p = 0;
  if (seeking == nullptr || FAILED(seeking->GetCurrentPosition(&p))) return 0;
  return static_cast<double>(p) / 1e7;
}

double CDShowGraph::GetDuration() const {
  LONGLONG d = 0;
  if (seeking == nullptr || FAILED(seeking->GetDuration(&d))) return 0;
  return static_cast<double>(d) / 1e7;
}

HRESULT CDShowGraph::SetPosition(double seconds) {
  if (seeking == nullptr) return E_FAIL;
  LONGLONG at = static_cast<LONGLONG>(seconds * 1e7);
  // Seeks to a key frame near the wanted time, so GetPosition can afterwards differ from what was
  // asked.
  return seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                               AM_SEEKING_NoPositioning);
}

HRESULT CDShowGraph::SetRate(double rate) {
  return seeking != nullptr && SUCCEEDED(seeking->SetRate(rate)) ? S_OK : E_FAIL;
}

// Paths are UTF-8 of any length.
HRESULT CDShowGraph::RenderFile(const char* path) {
  if (graph == nullptr || path == nullptr) return E_FAIL;
  // Partial success, such as a file with one stream that cannot be rendered, is a success code and
  // becomes S_OK.
  return SUCCEEDED(graph->RenderFile(dshow::widen(path).c_str(), nullptr)) ? S_OK : E_FAIL;
}

int CDShowGraph::SaveCurrentImage(const char* fileName) {
  if (video == nullptr) return 0;
  LONG size = 0;
  if (FAILED(video->GetCurrentImage(&size, nullptr)) || size <= static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return 0;
  // LONG elements align the header to 4 bytes, and the division rounds up: 41 bytes take 11
  // elements.
  std::vector<LONG> image((static_cast<size_t>(size) + 3) / 4);
  if (FAILED(video->GetCurrentImage(&size, image.data()))) return 0;
  const auto* dib = reinterpret_cast<const uint8_t*>(image.data());
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  // Up to 8 bits a pixel a colour table follows the header, and a biClrUsed of 0 means a full one:
  // 8 bits give 256 entries, so with a 40 byte header the pixels start at 14 + 40 + 1024 = 1078.
  // With 24 bits they start at 54.
  const uint32_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  const uint32_t offset = 14 + h.biSize + colours * 4;
  std::vector<uint8_t> file(14 + static_cast<size_t>(size));
  file[0] = 'B';
  file[1] = 'M';
  const uint32_t total = static_cast<uint32_t>(size) + 14;
  std::memcpy(&file[2], &total, 4);
  std::memcpy(&file[10], &offset, 4);
  std::memcpy(&file[14], dib, static_cast<size_t>(size));
  return writeSnapshotFile(fileName, file.data(), file.size()) ? 1 : 0;
}

HRESULT CDShowGraph::SetGraphVolume(long volume) {
  if (audio == nullptr) return E_FAIL;
  return audio->put_Volume(volume);
}

int CDShowGraph::GetVideoSize(int* width, int* height) const {
  LONG w = 0, h = 0;
  if (video == nullptr || FAILED(video->GetVideoSize(&w, &h))) return 0;
  *width = w;
  *height = h;
  return 1;
}

HRESULT CDShowGraph::StepFrame() {
  if (stepper == nullptr) return E_FAIL;
  const HRESULT can = stepper->CanStep(0, nullptr);
  // Compared with S_OK because S_FALSE, the answer for a graph that cannot step, does not count as
  // an error for FAILED.
  if (can != S_OK) return can;
  return stepper->Step(1, nullptr);
}

int CDShowGraph::SetWindowPosition(int left, int top, int width, int height) {
  if (window == nullptr) return 0;
  LONG visible = OAFALSE;
  window->get_Visible(&visible);
  window->put_Visible(OAFALSE);
  window->SetWindowPosition(left, top, width, height);
  window->put_Visible(visible);
  return 1;
}

// --- the engine ---

CDShowEngine::CDShowEngine(CPlayerDlg* owner) : graph_(new CDShowGraph), owner_(owner) {
  owner_->speedLevel = 0;
  owner_->playState = kNone;
}

CDShowEngine::~CDShowEngine() {
  CloseGraph();
  delete graph_;
}

// Leaves either a graph tied to the owner's windows and playState kPaused, or a null graph_, which
// is how OpenFile sees the failure.
int CDShowEngine::BuildGraph(const char* path) {
  CloseGraph();
  graph_ = new CDShowGraph;
  if ((graph_->CreateGraph() | graph_->RenderFile(path)) >= 0) {
    graph_->SetNotifyWindow(owner_->m_hWnd);
    graph_->SetOwnerWindow(owner_->pictureWindow());
    graph_->PauseGraph();
    owner_->playState = kPaused;
    return 1;
  }
  delete graph_;
  graph_ = nullptr;
  owner_->Invalidate();
  return 0;
}

int CDShowEngine::CloseGraph() {
  if (graph_ != nullptr) {
    graph_->StopGraph();
    // Notification ends before the delete, so no further messages are sent for a graph that is
    // gone.
    graph_->SetNotifyWindow(nullptr);
    delete graph_;
    graph_ = nullptr;
  }
  return 1;
}

int CDShowEngine::Init() {
  owner_->EnableMenusForMedia();
  return 1;
}

int CDShowEngine::OpenFile(const char* path) {
  BuildGraph(path);
  if (graph_ == nullptr) return 0;
  int w = 0, h = 0;
  owner_->pictureless = 0;
  if (graph_->GetVideoSize(&w, &h)) {
    owner_->pictureWidth = w;
    owner_->pictureHeight = h;
  } else {
    owner_->pictureless = 1;
    owner_->MessageBox("获取图像大小失败或者该文件为音频");
  }
  const double duration = graph_->GetDuration();
  // A failed GetDuration gives 0 and ends here too. The timer is not started then, but the graph
  // stays until the next CloseGraph.
  if (duration <= 1.0) {
    owner_->totalSeconds = 0;
    return 0;
  }
  owner_->totalSeconds = static_cast<int>(duration);
  owner_->totalSec = owner_->totalSeconds % 60;
  owner_->totalMin = owner_->totalSeconds % 3600 / 60;
  owner_->totalHour = owner_->totalSeconds / 3600;
  owner_->totalFrames = 0;
  owner_->SetTimer(PLAY_TIMER, kPlayTimerMs);
  return 1;
}

int CDShowEngine::CloseFile() {
  // Stop needs the graph to rewind it, so it runs before CloseGraph; playState is set last because
  // Stop leaves kStopped.
  Stop();
  CloseGraph();
  owner_->playState = kNone;
  return 1;
}

int CDShowEngine::Play() {
  if (graph_ == nullptr) return 0;
  if (owner_->playState == kPlaying) return 1;
  // Pause leaves the timer running and a successful OpenFile has already started it, so only a
  // start from another state sets it.
  if (owner_->playState != kPaused) owner_->SetTimer(PLAY_TIMER, kPlayTimerMs);
  graph_->RunGraph();
  graph_->SetRate(1.0);
  owner_->speedLevel = 0;
  owner_->soundOn = 1;
  owner_->playState = kPlaying;
  return 1;
}

int CDShowEngine::Pause() {
  if (graph_ == nullptr) return 0;
  if (owner_->playState == kPlaying && SUCCEEDED(graph_->PauseGraph())) owner_->playState = kPaused;
  return 1;
}

int CDShowEngine::Stop() {
  if (graph_ == nullptr) return 0;
  if (owner_->playState == kStopped) return 1;
  owner_->KillTimer(PLAY_TIMER);
  owner_->soundOn = 0;
  owner_->button(IDC_SOUND).SetIcon(162, 0);
  graph_->SetPosition(0);
  graph_->StopGraph();
  owner_->playState = kStopped;
  owner_->picture.Invalidate();
  return 1;
}

int CDShowEngine::Fast() {
  if (graph_ == nullptr || owner_->playState == kNone) return 0;
  // The level stays within -1 and 1. From -1 one call returns to normal speed and the next plays
  // at 2.0; Slow mirrors this down to 0.5.
  if (owner_->speedLevel >= 1) return 1;
  ++owner_->speedLevel;
  graph_->SetRate(owner_->speedLevel == 1 ? 2.0 : 1.0);
  return 1;
}

int CDShowEngine::Slow() {
  if (graph_ == nullptr || owner_->playState == kNone) return 0;
  if (owner_->speedLevel <= -1) return 1;
  --owner_->speedLevel;
  graph_->SetRate(owner_->speedLevel == -1 ? 0.5 : 1.0);
  return 1;
}

int CDShowEngine::GotoStart() {
  if (graph_ == nullptr) return 0;
  graph_->SetPosition(0);
  return 1;
}

int CDShowEngine::GotoEnd() {
  if (graph_ == nullptr) return 0;
  graph_->SetPosition(graph_->GetDuration());
  return 1;
}

int CDShowEngine::StepForward() {
  if (graph_ == nullptr) return 0;
  graph_->PauseGraph();
  graph_->StepFrame();
  owner_->playState = kPaused;
  return 1;
}

int CDShowEngine::SetVolume(int volume, int soundOn) {
  if (graph_ == nullptr) return 0;
  graph_->SetGraphVolume(graphVolume(volume, soundOn != 0));
  return 1;
}

int CDShowEngine::SetVideoPos(int left, int top, int width, int height) {
  if (graph_ == nullptr) return 0;
  return graph_->SetWindowPosition(left, top, width, height);
}

int CDShowEngine::GetPlayedTime(int* seconds, int* frame) {
  if (graph_ == nullptr || owner_->playState == kNone) return 0;
  if (seconds) *seconds = static_cast<int>(graph_->GetPosition());
  if (frame) *frame = 0;
  return 1;
}

int CDShowEngine::SetPlayedTime(const unsigned* seconds) {
  if (graph_ == nullptr || owner_->playState == kNone || seconds == nullptr) return 0;
  graph_->SetPosition(*seconds);
  return 1;
}

// Always BMP (the graph gives no JPEG), whatever format is chosen; written to a unique
// temporary file beside the target and renamed onto it.
int CDShowEngine::Snapshot(BYTE*, unsigned) {
  if (graph_ == nullptr) return 0;
  const auto path = nextSnapshotPath(owner_->savePath, &owner_->bmpCount, "bmp");
  if (path && graph_->SaveCurrentImage(path->c_str())) {
    ++owner_->bmpCount;
    return 1;
  }
  owner_->MessageBox("SnapshotBitmap failed!");
  return 0;
}

void CDShowEngine::NormalSpeed() {
  owner_->speedLevel = 0;
  // Set here and not left to Play, which returns at once when the file is already playing. A
  // paused file starts to play again.
  if (graph_ != nullptr) graph_->SetRate(1.0);
  Play();
}

// Answers 1 even when it hands out a null interface, so callers must test the pointer as well.
int CDShowEngine::GetEventSource(IMediaEventEx** out) {
  if (out == nullptr) return 0;
  *out = graph_ != nullptr ? graph_->GetEventInterface() : nullptr;
  return 1;
}

}  // namespace player
