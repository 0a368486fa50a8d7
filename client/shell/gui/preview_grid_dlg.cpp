// The main window's preview grid: layout (normal, one window, whole screen), full screen, the
// play-all button with its play list, cycle preview, the window-count box, the key-frame button,
// the way back to the preview page and the decoder card's start and release.
#include "mirovar_dlg.h"

#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <shell/decode_card.h>
#include <shell/play_list.h>
#include <shell/preview_grid.h>

#include <MVNetSDK.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dlg_output.h"
#include "grid_card_sdk.h"

namespace {

CWnd* videoArea(CMirovarDlg& dlg) { return dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA); }

bool cardMode() { return LOCAL_SETTINGS.useDecodeCard != 0; }
// The previews show on the card: it is chosen and started.
bool onCard() { return cardMode() && g_bCardActive; }

// Returns once the local clock has left the second of `t` (at most about a second: a clock set
// by hand may stand still).
void waitPastSecond(const SYSTEMTIME& t) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
  for (;;) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (now.wSecond != t.wSecond || now.wMinute != t.wMinute || std::chrono::steady_clock::now() >= until) return;
    Sleep(10);
  }
}

}  // namespace

void CMirovarDlg::ArrangeOutputWindows(int count) { ArrangeOutputs(count); }

void CMirovarDlg::ArrangeOutputs(int count) {
  if (count <= 0) {
    AddLog(m_iCurDeviceIndex, 2, "ArrangeOutputs number=0!");
    return;
  }
  count = std::min(count, MAX_OUTPUT_WINDOWS);
  for (CDlgOutput& o : g_OutputWindows)
    if (o.GetSafeHwnd()) o.ShowWindow(SW_HIDE);
  const bool whole = LOCAL_SETTINGS.gridFullScreen != 0;
  // The normal grid lies inside the video area's frame with the margin on every side, so that
  // the windows and the frames drawn around them (in the gaps) are seen whole.
  RECT client{0, 0, m_rcVideoArea.right - m_rcVideoArea.left, m_rcVideoArea.bottom - m_rcVideoArea.top};
  if (!whole) {
    videoArea(*this)->GetClientRect(&client);
    videoArea(*this)->Invalidate();  // no frame of the layout before stays in the gaps
  }
  const int width = whole ? m_iScreenWidth : client.right - 2 * client::kGridMargin;
  const int height = whole ? m_iScreenHeight : client.bottom - 2 * client::kGridMargin;
  const std::vector<client::GridCell> cells = client::GridCells(count, width, height, whole);
  for (size_t i = 0; i < cells.size(); ++i) {
    int index = static_cast<int>(i);
    if (!whole && LOCAL_SETTINGS.singleWindow)
      index = std::clamp(m_iCurWndIndex, 0, MAX_OUTPUT_WINDOWS - 1);
    CDlgOutput& o = g_OutputWindows[index];
    const client::GridCell& c = cells[i];
    o.m_iDispLeft = c.x;
    o.m_iDispTop = c.y;
    o.m_iDispWidth = c.width;
    o.m_iDispHeight = c.height;
    if (!o.GetSafeHwnd()) continue;
    o.MoveWindow(c.x, c.y, c.width, c.height);
    o.ShowWindow(SW_SHOW);
    if (!whole) o.DrawOutputBorder();
  }
  if (onCard()) resetCardDisplays(count);
}

void CMirovarDlg::resetCardDisplays(int count) {
  grid_card::clearSurface();
  // The windows the layout shows are on the screen and the card's video output, the others on
  // the video output only; each window is told once.
  const int shownFrom = LOCAL_SETTINGS.gridFullScreen || count != 1
                            ? 0
                            : std::clamp(m_iCurWndIndex, 0, MAX_OUTPUT_WINDOWS - 1);
  const int shownTo = LOCAL_SETTINGS.gridFullScreen ? std::min(m_iWndCount, MAX_OUTPUT_WINDOWS)
                      : count == 1                  ? shownFrom + 1
                                                    : count;
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i) {
    CDlgOutput& o = g_OutputWindows[i];
    const int32_t toScreen = i >= shownFrom && i < shownTo ? 1 : 0;
    o.PlaceOnCard(CARD_DISPLAY_PARA{toScreen, 1, o.m_iDispLeft, o.m_iDispTop, o.m_iDispWidth, o.m_iDispHeight});
  }
}

void CMirovarDlg::FullScreen(BOOL on) {
  if (on) {
    GetWindowPlacement(&m_savedPlacement);
    ShowWindowFullScreen(TRUE);
  } else {
    ShowWindowFullScreen(FALSE);
    SetWindowPlacement(&m_savedPlacement);
  }
  if (m_iPage == 0) {
    CWnd* area = videoArea(*this);
    // Over the window's other controls while it fills the screen; back under them (the bottom,
    // where the template puts it) afterwards, so that the controls lying over it, the "test"
    // button among them, are in reach again.
    if (on) {
      area->SetWindowPos(nullptr, 0, 0, m_iScreenWidth, m_iScreenHeight, 0);
    } else {
      const RECT& v = m_rcVideoArea;
      area->SetWindowPos(reinterpret_cast<const CWnd*>(HWND_BOTTOM), v.left, v.top, v.right - v.left,
                         v.bottom - v.top, 0);
    }
    ShowPreviewWindows(!on);
    area->ShowWindow(SW_SHOW);
    if (LOCAL_SETTINGS.windowFullScreen) {
      CDlgOutput& o = g_OutputWindows[std::clamp(m_iCurWndIndex, 0, MAX_OUTPUT_WINDOWS - 1)];
      // The place kept for the card: a stream the window opens meanwhile comes up full screen.
      o.m_iDispLeft = 0;
      o.m_iDispTop = 0;
      o.m_iDispWidth = m_iScreenWidth;
      o.m_iDispHeight = m_iScreenHeight;
      o.MoveWindow(0, 0, m_iScreenWidth, m_iScreenHeight);
      o.ShowWindow(SW_SHOW);
      if (onCard()) o.PlaceOnCard(CARD_DISPLAY_PARA{1, 1, 0, 0, m_iScreenWidth, m_iScreenHeight});
    }
  }
  if (on) {
    m_listAlarm.ShowWindow(SW_HIDE);
    m_listOperation.ShowWindow(SW_HIDE);
  } else {
    SelectLogList(m_iListSelector);
  }
}

void CMirovarDlg::ShowPreviewWindows(BOOL show) {
  if (onCard()) grid_card::clearSurface();
  if (show) {
    ArrangeOutputs(LOCAL_SETTINGS.singleWindow ? 1 : m_iWndCount);
  } else {
    for (CDlgOutput& o : g_OutputWindows)
      if (o.GetSafeHwnd()) o.ShowWindow(SW_HIDE);
  }
  const int cmd = show ? SW_SHOW : SW_HIDE;
  videoArea(*this)->ShowWindow(cmd);
  if (m_pDlgOutputCtrl) m_pDlgOutputCtrl->ShowWindow(cmd);
}

BOOL CMirovarDlg::IsAnyPreview() {
  if (m_iPage != 0) return FALSE;
  for (const CDlgOutput& o : g_OutputWindows)
    if (o.m_lPlayHandle >= 0) return TRUE;
  return FALSE;
}

void CMirovarDlg::StopAllPreviews() {
  for (CDlgOutput& o : g_OutputWindows)
    if (o.m_lPlayHandle >= 0) o.StopPreview();
}

void CMirovarDlg::UpdatePlayButton() {
  char text[128];
  // The card fixes the window count while it is in use.
  const BOOL countFree = !(cardMode() && g_bCardActive);
  if (m_iPage != 0) {
    SelectLangText(text, "播 放", "Play");
    m_btnPlay.SetWindowText(text);
    m_comboWndNum.EnableWindow(countFree);
    return;
  }
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i) {
    const bool selected = i == m_iCurWndIndex;
    if (g_OutputWindows[i].m_lPlayHandle < 0) {
      if (selected && !g_bPlayAll) m_comboNetDelay.EnableWindow(TRUE);
      continue;
    }
    if (selected) m_comboNetDelay.EnableWindow(FALSE);
    SelectLangText(text, "停 止", "Stop");
    m_btnPlay.SetWindowText(text);
    m_comboWndNum.EnableWindow(FALSE);
    return;
  }
  SelectLangText(text, "播 放", "Play");
  m_btnPlay.SetWindowText(text);
  m_comboWndNum.EnableWindow(countFree);
}

void CMirovarDlg::StartPlanPreviews(const client::PagePlan& plan, DWORD pauseMs) {
  StopAllPreviews();
  for (int i = 0; i < plan.count; ++i) {
    const int entry = plan.first + i;
    if (entry < 0 || entry >= MAX_OUTPUT_WINDOWS || i >= MAX_OUTPUT_WINDOWS) break;
    const int d = g_PlayList[entry].deviceIndex, c = g_PlayList[entry].channelIndex;
    if (d < 0 || d >= MAX_DEVICES || c < 0 || c >= MAX_CHANNELS) continue;
    g_OutputWindows[i].StartPreview(&g_DeviceTable[d].channels[c], FindChanItem(d, c));
    if (pauseMs) Sleep(pauseMs);
  }
}

void CMirovarDlg::StartPlayAll() {
  // A cycle that has been told to stop may still be winding down: its stop must not reach the
  // previews started now.
  if (!client::CycleRunning()) m_cycle.Stop();
  StopAllPreviews();
  const int n = client::FillPlayList();
  if (n == 0) return;
  AddLog(m_iCurDeviceIndex, 1, "StartPlayAll:Total Chan Number= %d", n);
  StartPlanPreviews(client::FirstPage(m_iWndCount), 10);
  if (LOCAL_SETTINGS.cyclePlay && !client::CycleRunning()) {
    client::SetCycleRunning(true);
    LOCAL_SETTINGS.cyclePaused = 0;
    startCycleThread();
  }
  g_bPlayAll = 1;
  UpdatePlayButton();
}

void CMirovarDlg::startCycleThread() {
  const HWND self = GetSafeHwnd();
  m_cycle.Start({[self](unsigned g) { ::PostMessage(self, WM_CYCLE_NEXT_PAGE, g, 0); },
                 [self](unsigned g) { ::PostMessage(self, WM_CYCLE_STOPPED, g, 0); }});
}

void CMirovarDlg::StopCycle() {
  client::SetCycleRunning(false);
  m_cycle.Stop();
}

void CMirovarDlg::CyclePage() {
  if (LOCAL_SETTINGS.windowFullScreen || LOCAL_SETTINGS.singleWindow) {
    if (LOCAL_SETTINGS.windowFullScreen) {
      LOCAL_SETTINGS.windowFullScreen = 0;
      FullScreen(FALSE);
    }
    LOCAL_SETTINGS.singleWindow = 0;
    ArrangeOutputs(m_iWndCount);
  }
  client::PagePlan plan = client::CycleNextPage(m_iWndCount);
  if (!plan.run) return;
  StartPlanPreviews(plan, 100);
  UpdatePlayButton();
}

LRESULT CMirovarDlg::OnCycleNextPage(WPARAM wParam, LPARAM) {
  if (m_cycle.IsCurrent(static_cast<unsigned>(wParam)) && client::CycleRunning()) CyclePage();
  return 0;
}

LRESULT CMirovarDlg::OnCycleStopped(WPARAM wParam, LPARAM) {
  if (!m_cycle.IsCurrent(static_cast<unsigned>(wParam))) return 0;
  StopAllPreviews();
  UpdatePlayButton();
  return 0;
}

void CMirovarDlg::OnBtnPlayAll() {
  if (IsAnyPreview()) {
    if (!client::CycleRunning()) {
      StopAllPreviews();
      UpdatePlayButton();
    }
    LOCAL_SETTINGS.cyclePaused = 1;
    g_bPlayAll = 0;
    client::SetCycleRunning(false);  // a running cycle thread stops the previews itself
  } else {
    StartPlayAll();
  }
}

void CMirovarDlg::OnBtnBackToPreview() {
  if (m_iPage == 0) return;
  m_iPage = 0;
  for (CDialog* pane : {static_cast<CDialog*>(m_pDlgRemoteCfg), static_cast<CDialog*>(m_pDlgLocalConfig),
                        static_cast<CDialog*>(m_pDlgIPAccess), static_cast<CDialog*>(m_pDlgHardDiskCfg),
                        static_cast<CDialog*>(m_pDlgConfigAll)})
    if (pane && pane->GetSafeHwnd()) pane->ShowWindow(SW_HIDE);
  coverRightColumn(false);
  if (m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd()) m_pDlgPlayBack->HideAllPages();
  // A running preview's decoder and sound were opened on the path it was started on: when the
  // card comes or goes, each live window stops on that path (sound and recording included) before
  // the card changes, and starts again on its channel through the new path after the layout. Its
  // recording goes on in a new file, its own sound opens again once the new decoder is open. A
  // window the new layout does not show stays stopped.
  struct LiveWindow {
    int index;
    CHANNEL_RECORD channel;
    HTREEITEM item;
    bool recording;
    bool sound;
  };
  std::vector<LiveWindow> live;
  std::vector<int> devicePreviewOn;
  const bool cardOn = LOCAL_SETTINGS.useDecodeCard && !g_bCardActive;
  const bool cardOff = !LOCAL_SETTINGS.useDecodeCard && g_bCardActive;
  SYSTEMTIME stopped{};
  if (cardOn || cardOff) {
    for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i) {
      const CDlgOutput& o = g_OutputWindows[i];
      if (o.m_lPlayHandle >= 0 && ValidChannel(o.m_struChanInfo.deviceIndex, o.m_struChanInfo.channelIndex))
        live.push_back({i, o.m_struChanInfo, o.m_hChanItem, o.m_bRecord != 0, o.m_bSound != 0 && !g_bSoundShare});
    }
    for (int d = 0; d < MAX_DEVICES; ++d) devicePreviewOn.push_back(g_DeviceTable[d].devicePreviewOn);
    for (const LiveWindow& w : live) g_OutputWindows[w.index].StopPreview();
    GetLocalTime(&stopped);
  }
  if (cardOn) {
    g_bCardActive = InitDecodeCard() ? 1 : 0;
  } else if (cardOff) {
    ReleaseDecodeCard();
  }
  if ((cardOn || cardOff) && (m_iCurWndIndex < 0 || m_iCurWndIndex >= m_iWndCount)) {
    // The selected window lies past the new grid and stays stopped: the window commands go to
    // one the layout shows, and an enlarged layout of the window gone gives way to the grid, so
    // that the window shown is the one the commands act on. Both before the layout.
    LOCAL_SETTINGS.singleWindow = 0;
    g_OutputWindows[0].SelectWindow();
  }
  ShowPreviewWindows(TRUE);
  if (cardOn || cardOff) {
    std::erase_if(live, [&](const LiveWindow& w) { return w.index >= m_iWndCount; });
    // Record files are named by their first second: a recording taken up again in the second the
    // last one ended would write over that file.
    if (std::any_of(live.begin(), live.end(), [](const LiveWindow& w) { return w.recording; }))
      waitPastSecond(stopped);
    for (LiveWindow& w : live) {
      CDlgOutput& o = g_OutputWindows[w.index];
      // The network library opens its own decoder with the handle; the client's opens on the
      // stream header, and the sound waits for it.
      o.m_bSoundOnHeader = w.sound && !g_bSdkDecode;
      if (o.StartPreview(&w.channel, w.item) < 0) continue;
      if (w.recording && !o.m_bRecord) o.StartLocalRecord();
      if (w.sound && g_bSdkDecode && !o.m_bSound) o.StartSound(CDlgOutput::kSoundVolume);
    }
    for (int d = 0; d < MAX_DEVICES; ++d)
      if (devicePreviewOn[d] && CDlgOutput::PreviewsDevice(d)) g_DeviceTable[d].devicePreviewOn = devicePreviewOn[d];
    UpdatePlayButton();
  }
}

void CMirovarDlg::OnSelchangeWndNum() {
  const int count = client::WindowCountForPosition(m_comboWndNum.GetCurSel());
  if (count <= 0) return;
  if (IsAnyPreview()) {
    client::langBox("请先停止播放", "Please stop previewing", this);
    // The box keeps showing the count that stays.
    m_comboWndNum.SetCurSel(client::PositionForWindowCount(m_iWndCount));
    return;
  }
  m_iWndCount = count;
  m_iCurWndIndex = 0;
  ArrangeOutputs(m_iWndCount);
  videoArea(*this)->Invalidate();
}

void CMirovarDlg::OnBtnKeyFrame() {
  if (m_iCurWndIndex < 0 || m_iCurWndIndex >= MAX_OUTPUT_WINDOWS) return;
  CDlgOutput& o = g_OutputWindows[m_iCurWndIndex];
  const int d = o.m_struChanInfo.deviceIndex, c = o.m_struChanInfo.channelIndex;
  if (o.m_lPlayHandle < 0 || d < 0 || d >= MAX_DEVICES || c < 0 || c >= MAX_CHANNELS) return;
  const DEVICE_RECORD& r = g_DeviceTable[d];
  if (MVNET_MakeKeyFrame(r.loginId, r.startChannel + c)) {
    AddLog(d, 1, "MVNET_MakeKeyFrame");
  } else {
    AddLog(d, 2, "MVNET_MakeKeyFrame");
    client::langBox("强制I帧失败！", "Make I Frame Failed", this);
  }
}

BOOL CMirovarDlg::InitDecodeCard() {
  m_iCardChannels = 0;
  if (!grid_card::initDDraw(videoArea(*this)->GetSafeHwnd(), 0xFFFFFF)) {
    AddLog(m_iCurDeviceIndex, 2, "MVNET_InitDDraw_Card\n");
    return FALSE;
  }
  LONG channels = 0;
  if (!grid_card::initDevice(&channels)) {
    AddLog(m_iCurDeviceIndex, 2, "MVNET_InitDevice_Card\n");
    grid_card::releaseDDraw();
    return FALSE;
  }
  AddLog(m_iCurDeviceIndex, 1, "Decoder Card Channel Num=%d", static_cast<int>(channels));
  if (channels <= 0) {
    client::langBox("请插入解码卡", "Please Insert Decoder Card", this);
    grid_card::releaseDevice();
    grid_card::releaseDDraw();
    return FALSE;
  }
  m_iCardChannels = std::min<int>(channels, client::kMaxCardChannels);
  client::SetupCardDisplays(LOCAL_SETTINGS.cardStandard, [this](int level, const char* text) {
    AddLog(m_iCurDeviceIndex, level, "%s", text);
  });
  m_iWndCount = client::WindowCountForCardChannels(m_iCardChannels);
  m_comboWndNum.SetCurSel(client::PositionForWindowCount(m_iWndCount));
  m_comboWndNum.EnableWindow(FALSE);
  return TRUE;
}

void CMirovarDlg::ReleaseDecodeCard() {
  if (!g_bCardActive) return;
  grid_card::releaseDevice();
  grid_card::releaseDDraw();
  g_bCardActive = 0;
  m_comboWndNum.EnableWindow(TRUE);
}
