/*
 * Plays a file through the Movira library on one port and keeps the main dialog in step with it.
 * The shared state, such as playState, speedLevel and indexReady, lives in the owner dialog, and
 * the methods here read and change it. OpenFile registers its messages and the index callback
 * before opening, then starts playback through Play; CloseFile stops before it closes. playState
 * decides whether the next Play resumes or starts afresh. Going to the end and stepping back are
 * refused until indexReady is set.
 */
#include "movik_engine.h"

#include <Movira.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <mfc/prompt.h>

#include "player_dlg.h"
#include "snapshot_files.h"
#include "tool_dialogs.h"

namespace player {

namespace {

constexpr const char* kIndexNotReady = "文件索引尚未创建完成,请稍候.";

// The one main window; Movira's callbacks reach it only by posting.
std::atomic<HWND> gMainWindow{nullptr};

void CALLBACK FileRefCallback(LONG, DWORD) {
  // The handle is loaded once, so the test and the post use the same value.
  if (HWND w = gMainWindow.load()) PostMessage(w, WM_FILE_INDEXED, 0, 0);
}

void CALLBACK WatermarkCallback(LONG, void* info, LONG_PTR) {
  if (info == nullptr) return;
  // The info argument points to a pointer to the record, so both levels are tested before the
  // record is stored.
  const BYTE* record = *static_cast<BYTE* const*>(info);
  if (record != nullptr) WatermarkBuffer::store(record);
}

void wait50ms() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

// The port is copied here, so a later change of owner->port does not reach this engine. The
// dialog's window must already exist, or the index callback has nowhere to post.
CMovikEngine::CMovikEngine(CPlayerDlg* owner) : owner_(owner), port_(owner->port) {
  owner_->playState = kNone;
  owner_->speedLevel = 0;
  gMainWindow = owner_->m_hWnd;
}

// Tests a file by really opening it, then closes it so that probePort is free again. The path is
// copied to give the library a writable buffer.
int CMovikEngine::CanOpenWithLibrary(const char* path, int probePort) {
  if (path == nullptr || *path == 0 || probePort < 0) return 0;
  std::string p(path);
  if (!Movik_OpenFile(probePort, p.data())) return 0;
  Movik_CloseFile(probePort);
  return 1;
}

int CMovikEngine::Init() {
  owner_->EnableMenusForMedia();
  return 1;
}

int CMovikEngine::OpenFile(const char* path) {
  CMenu* menu = owner_->mainMenu();
  const bool timer1 = menu != nullptr && (mfc::menuItemState(menu, ID_TIMER_1, MF_BYCOMMAND) & MF_CHECKED);
  Movik_SetTimerType(port_, timer1 ? 1 : 2, 0);
  Movik_SetEncChangeMsg(port_, owner_->m_hWnd, WM_ENC_CHANGE);
  Movik_SetPicQuality(port_, owner_->highQuality);
  Movik_SetDeflash(port_, 1);
  // Cleared before the callback is registered and the file opened; clearing it later could wipe
  // out an index already reported as ready.
  owner_->indexReady = 0;
  Movik_SetFileEndMsg(port_, owner_->m_hWnd, WM_FILE_END);
  Movik_SetFileRefCallBack(port_, FileRefCallback, 0);
  std::string p(path != nullptr ? path : "");
  if (!Movik_OpenFile(port_, p.data())) {
    owner_->currentPath.clear();
    return 0;
  }
  // Picture quality is set again once the file is open, and deflash now takes the user's choice in
  // place of the 1 set before opening.
  Movik_SetPicQuality(port_, owner_->highQuality);
  Movik_SetDeflash(port_, owner_->deflash);
  if (menu != nullptr) {
    menu->CheckMenuItem(ID_OPT_DEFLASH, owner_->deflash ? MF_CHECKED : MF_UNCHECKED);
    menu->CheckMenuItem(ID_OPT_QUALITY, owner_->highQuality ? MF_CHECKED : MF_UNCHECKED);
    checkOnly(menu, {ID_BDROP_0, ID_BDROP_1, ID_BDROP_2}, ID_BDROP_0);
    checkOnly(menu, {ID_DISPLAY_NORMAL, ID_DISPLAY_LOW}, ID_DISPLAY_NORMAL);
    checkOnly(menu, {ID_TIMER_1, ID_TIMER_2}, ID_TIMER_1);
  }
  // 3725 seconds split into 5 seconds, 125 / 60 = 2 minutes and 1 hour.
  owner_->totalSeconds = static_cast<int>(Movik_GetFileTime(port_));
  owner_->totalSec = owner_->totalSeconds % 60;
  owner_->totalMin = owner_->totalSeconds % 3600 / 60;
  owner_->totalHour = owner_->totalSeconds / 3600;
  owner_->totalFrames = static_cast<int>(Movik_GetFileTotalFrames(port_));
  Play();
  LONG w = 0, h = 0;
  // The former size stays unless Movira reports a positive one.
  if (Movik_GetPictureSize(port_, &w, &h) && w > 0 && h > 0) {
    owner_->pictureWidth = w;
    owner_->pictureHeight = h;
  }
  // Reset takes the height first, then the width.
  if (owner_->regionDlg) owner_->regionDlg->Reset(owner_->pictureHeight, owner_->pictureWidth);
  if (menu != nullptr) menu->ModifyMenu(ID_VIEW_REGION, MF_BYCOMMAND | MF_STRING, ID_VIEW_REGION, "区域显示");
  return 1;
}

// The result of Stop is not looked at; the close decides. If that fails, the dialogs stay and 0 is
// returned.
int CMovikEngine::CloseFile() {
  Stop();
  if (!Movik_CloseFile(port_)) return 0;
  owner_->playState = kNone;
  owner_->indexReady = 0;
  if (owner_->regionDlg) {
    if (owner_->regionDlg->isOpen) owner_->regionDlg->DestroyWindow();
    owner_->regionDlg.reset();
    if (CMenu* menu = owner_->mainMenu()) menu->EnableMenuItem(ID_VIEW_REGION, MF_ENABLED);
  }
  // Windows are destroyed while their objects are still whole, because a CWnd destroyed from its
  // base destructor no longer reaches the handlers of the derived class.
  for (CDialog* d : std::initializer_list<CDialog*>{owner_->locateDlg.get(), owner_->videoDlg.get(), owner_->watermarkDlg.get()})
    if (d != nullptr && d->m_hWnd != nullptr) d->DestroyWindow();
  owner_->locateDlg.reset();
  owner_->videoDlg.reset();
  owner_->watermarkDlg.reset();
  return 1;
}

bool CMovikEngine::regionOpen() const { return owner_->regionDlg && owner_->regionDlg->isOpen; }

// Does nothing without an open region dialog, so Pause and the step methods can call it
// unconditionally.
void CMovikEngine::editRegion() {
  if (!regionOpen()) return;
  wait50ms();
  owner_->regionDlg->SetEditing(true);
  owner_->regionDlg->DrawFrame();
}

int CMovikEngine::Play() {
  if (owner_->playState == kPlaying) return 1;
  if (owner_->playState == kPaused) {
    // Saved because speedLevel is set to 0 below, and SetSpeedLevel then climbs back from there. A
    // level of 2 is restored by two calls of Fast.
    const int level = owner_->speedLevel;
    owner_->playState = kPlaying;
    Movik_Pause(port_, 0);
    Movik_Play(port_, owner_->pictureWindow());
    owner_->speedLevel = 0;
    Movik_ThrowBFrameNum(port_, 0);
    SetSpeedLevel(level);
  } else {
    // Records from the previous run are dropped before the callback can store new ones.
    WatermarkBuffer::clear();
    Movik_SetCheckWatermarkCallBack(port_, WatermarkCallback, 0);
    owner_->speedLevel = 0;
    Movik_ThrowBFrameNum(port_, 0);
    // If the start is refused, playState keeps its value and no timer runs. Play still returns 1,
    // so read playState to learn the outcome.
    if (Movik_Play(port_, owner_->pictureWindow())) {
      owner_->playState = kPlaying;
      owner_->SetTimer(PLAY_TIMER, kPlayTimerMs);
      Movik_RefreshPlay(port_);
    }
    owner_->soundOn = Movik_PlaySound(port_) ? 1 : 0;
  }
  if (regionOpen()) owner_->regionDlg->SetEditing(false);
  return 1;
}

int CMovikEngine::Pause() {
  if (owner_->playState == kPlaying && Movik_Pause(port_, 1)) owner_->playState = kPaused;
  editRegion();
  return 1;
}

// Only kStopped returns early. The sound goes first, and a refusal by the library returns 0 with
// playState unchanged, so a further call tries again.
int CMovikEngine::Stop() {
  if (owner_->playState == kStopped) return 1;
  owner_->KillTimer(PLAY_TIMER);
  if (owner_->soundOn) {
    if (!Movik_StopSound()) return 0;
    owner_->soundOn = 0;
    owner_->button(IDC_SOUND).SetIcon(162, 0);
  }
  if (!Movik_Stop(port_)) return 0;
  WatermarkBuffer::clear();
  if (owner_->watermarkDlg && owner_->watermarkDlg->m_hWnd != nullptr) owner_->watermarkDlg->Blank();
  owner_->playState = kStopped;
  return 1;
}

// speedLevel counts steps from normal speed and moves only when Movira accepts the step. B-frames
// are dropped above level 0: going from 0 to 1 turns dropping on, from -2 to -1 leaves it alone.
int CMovikEngine::Fast() {
  if (owner_->playState == kNone || !Movik_Fast(port_)) return 0;
  if (++owner_->speedLevel > 0) Movik_ThrowBFrameNum(port_, 2);
  return 1;
}

int CMovikEngine::Slow() {
  if (owner_->playState == kNone || !Movik_Slow(port_)) return 0;
  // Mirrors Fast: from 1 to 0 dropping ends, while from 3 to 2 it stays on.
  if (--owner_->speedLevel <= 0) Movik_ThrowBFrameNum(port_, 0);
  return 1;
}

int CMovikEngine::GotoStart() {
  // Without the index, the start is reached by relative position instead of by frame number.
  if (owner_->indexReady) Movik_SetCurrentFrameNum(port_, 0);
  else Movik_SetPlayPos(port_, 0.0f);
  return 1;
}

int CMovikEngine::GotoEnd() {
  if (!owner_->indexReady) {
    owner_->MessageBox(kIndexNotReady);
    return 0;
  }
  // The last frame may be refused, so the search walks back: with 100 frames it tries 100, then
  // 99, until one is accepted.
  for (int f = owner_->totalFrames; f >= 1; --f)
    if (Movik_SetCurrentFrameNum(port_, static_cast<DWORD>(f))) break;
  return 1;
}

int CMovikEngine::StepForward() {
  // Dropping is turned off first so that the step does not skip B-frames.
  Movik_ThrowBFrameNum(port_, 0);
  Movik_OneByOne(port_);
  // Recorded as paused so that the next Play resumes, and at normal speed because the level is 0.
  owner_->playState = kPaused;
  owner_->speedLevel = 0;
  editRegion();
  return 1;
}

int CMovikEngine::StepBackward() {
  if (!owner_->indexReady) {
    owner_->MessageBox(kIndexNotReady);
    return 0;
  }
  Movik_OneByOneBack(port_);
  owner_->playState = kPaused;
  owner_->speedLevel = 0;
  editRegion();
  return 1;
}

int CMovikEngine::SetVolume(int volume, int soundOn) {
  if (soundOn) {
    if (!Movik_PlaySound(port_)) return 0;
    // The limit comes before the cast, since a WORD would turn 65536 into 0 and -1 into 65535.
    return Movik_SetVolume(port_, static_cast<WORD>(std::clamp(volume, 0, 0xFFFF)));
  }
  return Movik_StopSound();
}

// Returns 0 with the outputs untouched when no file is loaded. Either pointer may be null.
int CMovikEngine::GetPlayedTime(int* seconds, int* frame) {
  if (owner_->playState == kNone) return 0;
  if (seconds) *seconds = static_cast<int>(Movik_GetPlayedTime(port_));
  if (frame) *frame = static_cast<int>(Movik_GetCurrentFrameNum(port_));
  return 1;
}

int CMovikEngine::SetPlayedTime(const unsigned* seconds) {
  // Movira takes milliseconds here. The unsigned product wraps above 4294967 seconds.
  if (seconds != nullptr) Movik_SetPlayedTimeEx(port_, *seconds * 1000u);
  return 1;
}

int CMovikEngine::Snapshot(BYTE* buffer, unsigned size) {
  const bool jpeg = owner_->snapshotFormat == 1;
  DWORD count = 0;
  if (buffer == nullptr) return 0;
  if (!(jpeg ? Movik_GetJPEG : Movik_GetBMP)(port_, buffer, size, &count)) return 0;
  // A reference, so the path search and the increment below work on the counter of the chosen
  // format. That increment comes after a successful write.
  int& counter = jpeg ? owner_->jpegCount : owner_->bmpCount;
  const auto path = nextSnapshotPath(owner_->savePath, &counter, jpeg ? "jpg" : "bmp");
  if (!path || !writeSnapshotFile(*path, buffer, count)) {
    // The platform's file-error box, naming the file.
    owner_->MessageBox((std::string("无法写入文件 ") + (path ? *path : owner_->savePath)).c_str(), nullptr, MB_ICONERROR);
    return 0;
  }
  ++counter;
  return 1;
}

void CMovikEngine::ToggleRegionDisplay() {
  CMenu* menu = owner_->mainMenu();
  if (!owner_->regionDlg) return;
  CDlgRegionDisplay& r = *owner_->regionDlg;
  if (r.isOpen) {
    if (menu) menu->ModifyMenu(ID_VIEW_REGION, MF_BYCOMMAND | MF_STRING, ID_VIEW_REGION, "区域显示");
    // Cancelling the region display shows the whole picture again (hiding its window keeps the
    // part chosen). Redrawn before playing on: paused, Movira redraws whatever it holds, while
    // playing it refuses, and a file whose last picture has been shown then stops at its end
    // without drawing again.
    Movik_SetDisplayRegion(port_, 0, nullptr, owner_->pictureWindow(), 0);
    Movik_RefreshPlay(port_);
    // Play runs while the dialog is still open, so it also ends region editing; the window is
    // destroyed last.
    Play();
    owner_->UpdateControls();
    r.DestroyWindow();
    return;
  }
  // Playback must be paused first, because SetDisplayRegion ignores calls in any other state.
  if (owner_->playState == kPlaying) {
    Movik_Pause(port_, 1);
    owner_->playState = kPaused;
    owner_->UpdateControls();
  }
  if (menu) menu->ModifyMenu(ID_VIEW_REGION, MF_BYCOMMAND | MF_STRING, ID_VIEW_REGION, "取消区域显示");
  r.Create(IDD_REGION, owner_);
  LONG w = 0, h = 0;
  if (Movik_GetPictureSize(port_, &w, &h) && w > 0 && h > 0) {
    owner_->pictureWidth = w;
    owner_->pictureHeight = h;
  }
  // Must come before the doubling below: for 704 x 288 the region dialog gets 288, while the owner
  // goes on with 576.
  r.Reset(owner_->pictureHeight, owner_->pictureWidth);
  if (owner_->pictureWidth == 704 && owner_->pictureHeight <= 288) owner_->pictureHeight *= 2;
  RECT mainRect, own;
  owner_->GetWindowRect(&mainRect);
  r.GetWindowRect(&own);
  const int width = own.right - own.left, height = own.bottom - own.top;
  // The dialog goes to the right of the main window unless fewer than 10 pixels remain there. With
  // a right edge of 1915 on a 1920 screen it goes to the left.
  const int left = mainRect.right + 10 > owner_->screenWidth ? mainRect.left - width : mainRect.right;
  r.MoveWindow(left, mainRect.top, width, height);
  r.LayoutAndAttach();
  r.ShowWindow(SW_SHOW);
  wait50ms();
  r.DrawFrame();
}

void CMovikEngine::ToggleDeflash() {
  // The flag flips even without a menu; OpenFile then applies it to the next file.
  owner_->deflash = !owner_->deflash;
  if (CMenu* menu = owner_->mainMenu()) {
    menu->CheckMenuItem(ID_OPT_DEFLASH, owner_->deflash ? MF_CHECKED : MF_UNCHECKED);
    Movik_SetDeflash(port_, owner_->deflash);
  }
}

void CMovikEngine::TogglePictureQuality() {
  owner_->highQuality = !owner_->highQuality;
  if (CMenu* menu = owner_->mainMenu()) {
    menu->CheckMenuItem(ID_OPT_QUALITY, owner_->highQuality ? MF_CHECKED : MF_UNCHECKED);
    Movik_SetPicQuality(port_, owner_->highQuality);
  }
}

void CMovikEngine::ResetBuffers() {
  for (DWORD k : {3u, 4u, 1u, 2u}) Movik_ResetBuffer(port_, k);
}

void CMovikEngine::SetDisplayType(UINT id) {
  CMenu* menu = owner_->mainMenu();
  if (menu == nullptr) return;
  checkOnly(menu, {ID_DISPLAY_NORMAL, ID_DISPLAY_LOW}, id);
  Movik_SetDisplayType(port_, id == ID_DISPLAY_NORMAL ? 1 : 2);
}

void CMovikEngine::SetTimerType(UINT id) {
  CMenu* menu = owner_->mainMenu();
  if (menu == nullptr) return;
  checkOnly(menu, {ID_TIMER_1, ID_TIMER_2}, id);
  Movik_SetTimerType(port_, id == ID_TIMER_1 ? 1 : 2, 0);
}

void CMovikEngine::SetBFrameDrop(UINT id) {
  // The drop count is the distance from ID_BDROP_0, so the three ids must stay consecutive:
  // ID_BDROP_2 gives 2.
  Movik_ThrowBFrameNum(port_, id - ID_BDROP_0);
  checkOnly(owner_->mainMenu(), {ID_BDROP_0, ID_BDROP_1, ID_BDROP_2}, id);
}

void CMovikEngine::NormalSpeed() {
  if (owner_->playState == kNone) return;
  // Comes before Play, which would otherwise save and restore the old level when resuming from
  // pause.
  SetSpeedLevel(0);
  Play();
}

void CMovikEngine::SetDisplayRegion(int left, int top, int right, int bottom) {
  if (owner_->playState != kPaused) return;
  RECT r{left, top, right, bottom};
  Movik_SetDisplayRegion(port_, 0, &r, owner_->pictureWindow(), 1);
  owner_->RedrawWindow();
  Movik_RefreshPlayEx(port_, 0);
}

void CMovikEngine::Refresh() { Movik_RefreshPlay(port_); }

// Asks about the port passed in, which need not be the engine's own port_.
void CMovikEngine::GetPictureSize(int port, int* width, int* height) {
  LONG w = 0, h = 0;
  Movik_GetPictureSize(port, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

int CMovikEngine::GetEventSource(IMediaEventEx** out) {
  if (out) *out = nullptr;
  return 0;
}

// Fast and Slow change speedLevel themselves, which ends the loop: from -1 to 2 takes three Fast
// calls. It gives up after 10 steps or at the first refusal and returns 1 either way, so check
// speedLevel for the level reached.
int CMovikEngine::SetSpeedLevel(int target) {
  for (int i = 0; i < 10 && owner_->speedLevel != target; ++i) {
    if (owner_->speedLevel < target) {
      if (!Fast()) break;
    } else if (!Slow()) {
      break;
    }
  }
  return 1;
}

}  // namespace player
