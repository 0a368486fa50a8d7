#include "dlg_output.h"

#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <shell/preview_window.h>

#include <Movira.h>
#include <MVNetSDK.h>
#include <TamCard.h>
#include <gdi/window.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "grid_card_sdk.h"
#include "mirovar_dlg.h"
#include "preview_sdk.h"

MFC_DIALOG_TEMPLATE({IDD_DLG_OUTPUT, "", 195, 155, mfc::Units::Pixels, mfc::kChildDialog, {}});

namespace {

const mfc::MenuTemplateRegistrar kOutputMenu(
    IDR_MENU_OUTPUT, {{0, "OUTPUT", MF_POPUP,
                       {{ID_MENU_CYCLE_PAUSE, "暂停循环"},
                        {ID_MENU_NEXT_PAGE, "下 一 页"},
                        {ID_MENU_PREV_PAGE, "上 一 页"},
                        {0, "", MF_SEPARATOR},
                        {ID_MENU_SOUND, "打开声音"},
                        {ID_MENU_MULTI_FULLSCREEN, "多窗口全屏"},
                        {ID_MENU_CLOSE_PREVIEW, "关闭预览"}}}});

// The zoom rectangle as the drawing thread reads it.
std::mutex gZoomLock;
RECT gZoomDrawRect{};

void setZoomRect(const RECT& r) {
  g_ZoomRect = r;
  std::lock_guard lock(gZoomLock);
  gZoomDrawRect = r;
}


CWnd* videoArea() {
  CMirovarDlg* main = mainDlg();
  if (!main || !main->GetSafeHwnd()) return nullptr;
  return main->GetDlgItem(IDC_STATIC_VIDEO_AREA);
}

}  // namespace

CDlgOutput g_OutputWindows[MAX_OUTPUT_WINDOWS];
PreviewCaptureRequest g_PreviewCaptureFlags[MAX_OUTPUT_WINDOWS];

void PreviewCaptureRequest::store(int32_t raised) {
  raised_.store(raised);
  const int index = static_cast<int>(this - g_PreviewCaptureFlags);
  // The window's port is read after the request is set, and openPlayerStream reads the request
  // after it sets the port: a port opened meanwhile gets the callback from one side or the other.
  SetPreviewDisplayCallback(index, g_OutputWindows[index].m_lPort.load());
}

void SetPreviewDisplayCallback(int index, LONG port) {
  if (port < 0 || index < 0 || index >= MAX_OUTPUT_WINDOWS) return;
  // One change at a time, each after reading the request: a request raised while the last one is
  // taken down still ends with the callback set.
  static std::mutex changing;
  std::lock_guard g(changing);
  if (!Movik_SetDisplayCallBack(port, g_PreviewCaptureFlags[index].load() ? PreviewDisplayCallback : nullptr) &&
      g_pMainDlg)
    g_pMainDlg->AddLog(-1, 4, "Movik_SetDisplayCallBack err[%d]", static_cast<int>(Movik_GetLastError(port)));
}
POINT g_ZoomStartPoint = {0, 0};
RECT g_ZoomRect = {0, 0, 0, 0};

BEGIN_MESSAGE_MAP(CDlgOutput, CDialog)
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_RBUTTONDOWN()
  ON_COMMAND(ID_MENU_SOUND, OnMenuSound)
  ON_MESSAGE(WM_OUTPUT_SOUND, OnSoundOnHeader)
  ON_COMMAND(ID_MENU_MULTI_FULLSCREEN, OnMenuMultiFullScreen)
END_MESSAGE_MAP()

CDlgOutput::CDlgOutput() : CDialog(IDD_DLG_OUTPUT, nullptr) {}

// Windows are static: the libraries are gone by now, so nothing is called here.
CDlgOutput::~CDlgOutput() = default;

void CDlgOutput::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

BOOL CDlgOutput::OnInitDialog() {
  CDialog::OnInitDialog();
  // The dialog layer's picture layer takes the player's pictures for this window.
  m_hPlayWnd = GetSafeHwnd();
  return TRUE;
}

BOOL CDlgOutput::DestroyWindow() {
  m_hPlayWnd = nullptr;
  return CDialog::DestroyWindow();
}

BOOL CDlgOutput::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }

bool CDlgOutput::cardMode() const { return LOCAL_SETTINGS.useDecodeCard && g_bCardActive; }

void CDlgOutput::resetChannel() {
  m_struChanInfo = CHANNEL_RECORD{};
  m_hChanItem = nullptr;
  m_lPlayHandle = -1;
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

LONG CDlgOutput::StartPreview(CHANNEL_RECORD* channel, HTREEITEM treeItem) {
  StopPreview();
  CMirovarDlg* main = mainDlg();
  if (!channel || !ValidChannel(channel->deviceIndex, channel->channelIndex)) return -1;
  const int d = channel->deviceIndex;
  const int c = channel->channelIndex;
  DEVICE_RECORD& dev = g_DeviceTable[d];
  CHANNEL_RECORD& entry = dev.channels[c];
  const int sub = static_cast<int>((static_cast<uint32_t>(channel->linkMode) >> 31) & 1);
  const int pro = channel->linkMode & 0xFF;
  const LONG number = dev.startChannel + c;

  LONG handle = -1;
  bool called = false;
  if (entry.previewHandle < 0) {
    // The stream thread may log about this window as soon as the stream starts: its channel is
    // in place before that.
    m_struChanInfo = *channel;
    m_struChanInfo.previewHandle = -1;
    m_hChanItem = treeItem;
    m_bCardPath = cardMode();
    PREVIEW_CLIENT_INFO info{};
    info.channel = number;
    info.linkMode = channel->linkMode;
    info.window = nullptr;
    info.multicastIP = dev.multicastAddress;
    const BOOL blocking = LOCAL_SETTINGS.previewBlocking;
    called = true;
    if (!g_bSdkDecode) {
      if (g_bStdDataCallback) {
        handle = MVNET_RealPlay_V30(dev.loginId, &info, nullptr, &m_iWndIndex, blocking);
        if (handle >= 0 &&
            !MVNET_SetStandardDataCallBack(handle, StandardDataCallback,
                                           static_cast<DWORD>(m_iWndIndex)) &&
            main)
          main->AddLog(d, 2, "MVNET_SetStandardDataCallBack %s", channel->name);
      } else {
        handle = MVNET_RealPlay_V30(dev.loginId, &info, PreviewDataCallback, &m_iWndIndex, blocking);
      }
    } else if (cardMode()) {
      handle = preview_sdk::realPlayCard(dev, *channel, number, *this);
    } else {
      info.window = LOCAL_SETTINGS.streamOnly ? nullptr : m_hPlayWnd;
      handle = MVNET_RealPlay_V30(dev.loginId, &info, nullptr, &m_iWndIndex, blocking);
    }
  }

  if (handle < 0) {
    const DWORD error = called ? MVNET_GetLastError() : 0;
    if (main) main->AddLog(d, 2, "MVNET_RealPlay_V30 chanindex[%d] stream[%d] pro[%d]", c, sub, pro);
    resetChannel();
    // Error 4: the device may have changed its IP channels; a stale error of an earlier call
    // does not count when the library was not asked at all.
    if (called && error == MVNET_CONNECT_FAILED && !g_bPlayAll && main) {
      main->GetIPParaCfg(d);
      main->RebuildDeviceTreeNode(d);
    }
    return handle;
  }

  m_lPlayHandle = handle;
  if (main) main->AddLog(d, 1, "MVNET_RealPlay_V30 %s stream[%d] pro[%d]", channel->name, sub, pro);
  if (g_bSoundShare) m_bSound = 1;
  if (!MVNET_MakeKeyFrame(dev.loginId, number) && main)
    main->AddLog(d, 2, "MVNET_MakeKeyFrame %s", channel->name);
  if (g_bSdkDecode) {
    const int frames = m_iNetDelayBufNum;
    if (!preview_sdk::setPlayerBufNumber(handle, frames) && main)
      main->AddLog(d, 2, "MVNET_SetPlayerBufNumber[%d] %s", frames, channel->name);
    const int n = LOCAL_SETTINGS.throwBFrames;
    if (n > 0 && !preview_sdk::throwBFrame(handle, n) && main)
      main->AddLog(d, 2, "MVNET_ThrowBFrame[%d] %s", n, channel->name);
  }
  if (main && main->netDelayCombo().GetSafeHwnd()) main->netDelayCombo().EnableWindow(FALSE);
  m_hChanItem = treeItem;
  m_struChanInfo = *channel;
  m_struChanInfo.previewHandle = -1;
  entry.previewHandle = handle;
  if (main) main->PostMessage(WM_CHANNEL_STATE, static_cast<WPARAM>(d), static_cast<LPARAM>(c));
  if (g_bSdkDecode) SelectWindow();
  if (LOCAL_SETTINGS.autoRecord && main) main->dispatch(WM_TIMER, TIMER_RECORD_SCHEDULE, 0);
  if (!g_bSdkDecode) DrawOutputBorder();
  return handle;
}

BOOL CDlgOutput::StopPreview() {
  const int d = m_struChanInfo.deviceIndex;
  const int c = m_struChanInfo.channelIndex;
  if (d < 0 || c < 0) return FALSE;
  if (m_lPlayHandle < 0) return TRUE;
  StopSound();
  if (m_bRecord) StopLocalRecord();
  // The window's own handle is always stopped: a stream left running would keep feeding a
  // decoder that is about to close.
  const LONG handle = m_lPlayHandle;
  BOOL ok = MVNET_StopRealPlay(handle);
  WindowLog(this, ok ? 1 : 2, "MVNET_StopRealPlay");
  if (!LOCAL_SETTINGS.streamOnly && !g_bSdkDecode) closeDecoder();
  // A snapshot asked of this preview and not yet served goes with it, not to the next one.
  if (m_iWndIndex >= 0 && m_iWndIndex < MAX_OUTPUT_WINDOWS && g_PreviewCaptureFlags[m_iWndIndex].load())
    g_PreviewCaptureFlags[m_iWndIndex] = 0;
  if (ValidChannel(d, c)) {
    CHANNEL_RECORD& entry = g_DeviceTable[d].channels[c];
    if (entry.previewHandle == handle) entry.previewHandle = -1;
  }
  CMirovarDlg* main = mainDlg();
  if (main && main->netDelayCombo().GetSafeHwnd()) main->netDelayCombo().EnableWindow(TRUE);
  DrawOutputBorder();
  if (main) main->PostMessage(WM_CHANNEL_STATE, static_cast<WPARAM>(d), static_cast<LPARAM>(c));
  resetChannel();
  // The device's preview flag goes with its last preview: the next double click on the device
  // starts its channels again instead of clearing a flag that nothing shows.
  if (ValidChannel(d, c) && !PreviewsDevice(d)) g_DeviceTable[d].devicePreviewOn = 0;
  m_bPaused = 0;
  m_bCardPath = false;
  m_bSoundOnHeader = false;
  // The sound went with the preview, whether or not closing it succeeded (shared mode marks a
  // preview's sound on without opening anything): an idle window offers to open sound, never to
  // close one.
  m_bSound = 0;
  if (m_hPlayWnd) gdi::clearWindowPicture(m_hPlayWnd);
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}

bool CDlgOutput::PreviewsDevice(int deviceIndex) {
  for (const CDlgOutput& w : g_OutputWindows)
    if (w.IsPreviewing() && w.m_struChanInfo.deviceIndex == deviceIndex) return true;
  return false;
}

// GUI thread, after the stream has stopped: no callback touches the decoder any more.
void CDlgOutput::closeDecoder() {
  const LONG cs = m_lCardStream.exchange(-1);
  if (cs != -1) {
    if (int r = HW_Stop(cs)) WindowLog(this, 4, "HW_Stop err[%d]", r);
    if (int r = HW_CloseStream(cs)) WindowLog(this, 4, "HW_CloseStream err[%d]", r);
  }
  const LONG port = m_lPort.exchange(-1);
  if (port >= 0) {
    if (Movik_Stop(port))
      WindowLog(this, 3, "Movik_Stop");
    else
      WindowLog(this, 4, "Movik_Stop err[%d]", static_cast<int>(Movik_GetLastError(port)));
    if (Movik_CloseStream(port))
      WindowLog(this, 3, "Movik_CloseStream");
    else
      WindowLog(this, 4, "Movik_CloseStream err[%d]", static_cast<int>(Movik_GetLastError(port)));
    if (Movik_FreePort(port))
      WindowLog(this, 3, "Movik_FreePort");
    else
      WindowLog(this, 4, "Movik_FreePort err[%d]", static_cast<int>(Movik_GetLastError(port)));
  }
}

// ---------------------------------------------------------------------------------------------
// The stream callbacks (the network library's stream thread)

void CDlgOutput::openPlayerStream(BYTE* header, DWORD length) {
  // A second header (the library reconnected): the old port is closed fully before a new one.
  const LONG old = m_lPort.exchange(-1);
  if (old >= 0) {
    Movik_Stop(old);
    Movik_CloseStream(old);
    Movik_FreePort(old);
  }
  LONG port = -1;
  if (!Movik_GetPort(&port)) {
    WindowLog(this, 4, "Movik_GetPort");
    return;
  }
  WindowLog(this, 3, "Movik_GetPort");
  m_lPort = port;
  if (length == 0) return;
  auto err = [port] { return static_cast<int>(Movik_GetLastError(port)); };
  if (!Movik_SetStreamOpenMode(port, 0)) WindowLog(this, 4, "Movik_SetStreamOpenMode err[%d]", err());
  if (!Movik_OpenStream(port, header, length, kPreviewStreamPool)) {
    WindowLog(this, 4, "Movik_OpenStream err[%d]", err());
    m_lPort = -1;
    Movik_FreePort(port);
    return;
  }
  if (g_PreviewCaptureFlags[m_iWndIndex].load()) SetPreviewDisplayCallback(m_iWndIndex, port);
  if (!Movik_Play(port, m_hPlayWnd)) {
    WindowLog(this, 4, "Movik_Play err[%d]", err());
    m_lPort = -1;
    Movik_Stop(port);
    Movik_CloseStream(port);
    Movik_FreePort(port);
    return;
  }
  const int frames = m_iNetDelayBufNum;
  if (!Movik_SetDisplayBuf(port, static_cast<DWORD>(frames)))
    WindowLog(this, 4, "Movik_SetDisplayBuf [%d] err[%d]", frames, err());
  if (!Movik_SetOverlayMode(port, FALSE, 0)) WindowLog(this, 4, "Movik_SetOverlayMode err[%d]", err());
  const int n = LOCAL_SETTINGS.throwBFrames;
  if (n > 0 && !Movik_ThrowBFrameNum(port, static_cast<DWORD>(n)))
    WindowLog(this, 4, "Movik_ThrowBFrameNum err[%d]", err());
}

void CDlgOutput::openCardStream(BYTE* header, DWORD length) {
  std::lock_guard place(m_cardPlaceLock);
  // A second header: the old card stream is stopped and closed before the channel is reopened.
  const LONG old = m_lCardStream.exchange(-1);
  if (old != -1) {
    HW_Stop(old);
    HW_CloseStream(old);
  }
  LONG cs = -1;
  if (int r = HW_ChannelOpen(m_iWndIndex, &cs)) WindowLog(this, 4, "HW_ChannelOpen err[%x]", r);
  const ULONG mode = client::cardStreamOpenMode(m_iNetDelayBufNum);
  // A stream that cannot play is closed again, so that its decode channel stays free.
  auto fail = [&](const char* text, int r) {
    WindowLog(this, 4, text, r);
    if (cs != -1) HW_CloseStream(cs);
  };
  if (int r = HW_SetStreamOpenMode(cs, mode)) return fail("HW_SetStreamOpenMode err[%x]", r);
  if (int r = HW_OpenStream(cs, header, length)) return fail("HW_OpenStream err[%x]", r);
  WindowLog(this, 3, "HW_OpenStream buf[%d]", static_cast<int>(mode));
  DISPLAY_PARA p{m_iCardToScreen, 1, m_iDispLeft, m_iDispTop, m_iDispWidth, m_iDispHeight};
  if (int r = HW_SetDisplayPara(cs, &p)) return fail("HW_SetDisplayPara err[%x]", r);
  if (int r = HW_Play(cs)) return fail("HW_Play err[%x]", r);
  m_lCardStream = cs;
}

// The card draws a client-decoded stream where its own display record says; a preview started
// by MVNET_RealPlay_V30 is no card preview of the network library, which refuses to move it.
void CDlgOutput::PlaceOnCard(const CARD_DISPLAY_PARA& para) {
  int streamResult = 0;
  BOOL libraryResult = TRUE;
  {
    std::lock_guard place(m_cardPlaceLock);
    m_iCardToScreen = para.showOnScreen;
    if (const LONG cs = m_lCardStream.load(); cs != -1) {
      DISPLAY_PARA p{para.showOnScreen, para.toVideoOutput, para.left, para.top, para.width, para.height};
      streamResult = HW_SetDisplayPara(cs, &p);
    } else if (g_bSdkDecode && IsPreviewing()) {
      CARD_DISPLAY_PARA copy = para;
      libraryResult = grid_card::resetPara(m_lPlayHandle, &copy);
    }
  }
  if (streamResult) WindowLog(this, 4, "HW_SetDisplayPara err[%x]", streamResult);
  if (!libraryResult) WindowLog(this, 2, "MVNET_ResetPara_Card");
}

void PreviewDataCallback(LONG realHandle, DWORD dataType, BYTE* buffer, DWORD size, void* user) {
  if (!user) return;
  const int index = *static_cast<const int*>(user);
  if (index < 0 || index >= MAX_OUTPUT_WINDOWS) return;
  CDlgOutput& w = g_OutputWindows[index];
  if (LOCAL_SETTINGS.streamOnly) {
    if (dataType == MVNET_SYSHEAD) {
      unsigned b[4] = {};
      for (DWORD i = 0; i < 4 && buffer && i < size; ++i) b[i] = buffer[i];
      std::fprintf(stderr, "!!!!!!realhandle %d size %d wndindex%d %x%x%x%x\r\n",
                   static_cast<int>(realHandle), static_cast<int>(size), index, b[0], b[1], b[2],
                   b[3]);
    }
    return;
  }
  // The decoder of the path the preview was started on, whatever the settings say now.
  const bool card = w.m_bCardPath;
  switch (dataType) {
    case 1:
      client::copyStreamHeader(w.m_byStreamHeader, sizeof(w.m_byStreamHeader), buffer,
                               buffer ? size : 0);
      if (card)
        w.openCardStream(buffer, buffer ? size : 0);
      else
        w.openPlayerStream(buffer, buffer ? size : 0);
      if (w.m_bSoundOnHeader.exchange(false)) PostMessage(w.m_hPlayWnd, WM_OUTPUT_SOUND, 0, 0);
      break;
    case 2:
    case 4:
    case 5:
    case 3: {
      if (size == 0 || !buffer) return;
      const bool video = dataType == 3;
      if (card) {
        const LONG cs = w.m_lCardStream;
        if (cs == -1) return;
        if (video) {
          if (HW_InputVideoData(cs, buffer, size) != 0) WindowLog(&w, 4, "HW_InputVideoData");
        } else if (int r = HW_InputData(cs, buffer, size); r <= 0) {
          WindowLog(&w, 4, "HW_InputData err[%d]", r);
        }
      } else {
        const LONG port = w.m_lPort;
        if (port < 0) return;
        if (video) {
          if (!Movik_InputVideoData(port, buffer, size))
            WindowLog(&w, 4, "Movik_InputVideoData err[%d]", static_cast<int>(Movik_GetLastError(port)));
        } else if (!Movik_InputData(port, buffer, size)) {
          WindowLog(&w, 4, "Movik_InputData err[%d]", static_cast<int>(Movik_GetLastError(port)));
        }
      }
      break;
    }
    default:
      break;
  }
}

void StandardDataCallback(LONG realHandle, DWORD dataType, BYTE* buffer, DWORD size, DWORD user) {
  if (!g_bStdDataCallback) return;
  int index = static_cast<int>(user);
  PreviewDataCallback(realHandle, dataType, buffer, size, &index);
}

// ---------------------------------------------------------------------------------------------
// Log lines

void WindowLog(CDlgOutput* window, int level, const char* format, ...) {
  CMirovarDlg* main = mainDlg();
  if (!main || !window) return;
  char text[128];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  int d = window->m_struChanInfo.deviceIndex;
  int c = window->m_struChanInfo.channelIndex;
  const char* name = window->m_struChanInfo.name;
  if (d == -1) {
    d = main->GetCurDeviceIndex();
    c = main->GetCurChanIndex();
    name = ValidChannel(d, c) ? g_DeviceTable[d].channels[c].name : "";
  }
  if (c >= 0 && window->IsPreviewing())
    main->AddLog(d, level, "%s %s winindex[%d] ", text, name, window->m_iWndIndex);
  else
    main->AddLog(d, level, "winindex[%d] %s", window->m_iWndIndex, text);
}

// ---------------------------------------------------------------------------------------------
// Selection, border and painting

void CDlgOutput::SelectWindow() {
  CMirovarDlg* main = mainDlg();
  if (!main || m_iWndIndex < 0 || m_iWndIndex >= MAX_OUTPUT_WINDOWS) return;
  if (main->GetCurWndIndex() != m_iWndIndex && !g_bPlayAll) WindowLog(this, 1, "win change");
  main->SetCurWndIndex(m_iWndIndex);
  if (!LOCAL_SETTINGS.useDecodeCard) {
    VIDEO_PARAMS v;  // 6 each for a window that does not preview
    if (IsPreviewing()) {
      v = VIDEO_PARAMS{0, 0, 0, 0};
      if (!preview_sdk::getVideoEffect(m_lPlayHandle, &v)) WindowLog(this, 2, "MVNET_ClientGetVideoEffect");
    }
    LOCAL_SETTINGS.videoParams[m_iWndIndex] = v;
  }
  preview_sdk::showVideoParams(*main, m_iWndIndex);
  for (CDlgOutput& o : g_OutputWindows) o.DrawOutputBorder();
  if (main->netDelayCombo().GetSafeHwnd()) {
    main->netDelayCombo().SetCurSel(client::netDelayPosition(m_iNetDelayBufNum));
    main->netDelayCombo().EnableWindow(!IsPreviewing());
  }
}

void CDlgOutput::DrawOutputBorder() { drawBorder(false); }

void CDlgOutput::drawBorder(bool onlyWhenChanged) {
  if (!GetSafeHwnd() || !IsWindowVisible()) return;
  CWnd* area = videoArea();
  if (!area) return;
  RECT r;
  GetWindowRect(&r);
  area->ScreenToClient(&r);
  const bool selected = g_pMainDlg && g_pMainDlg->GetCurWndIndex() == m_iWndIndex;
  const bool labelled = LOCAL_SETTINGS.streamOnly && !LOCAL_SETTINGS.useDecodeCard;
  const int label = labelled ? (IsPreviewing() ? 1 : 2) : 0;
  // The area keeps what is drawn on it until it is invalidated. Drawing the same border again on
  // every paint of this window would repaint the area, and with it every window on it, whose
  // paints draw their borders again: the grid would never stop repainting.
  const DrawnBorder& d = m_drawnBorder;
  if (onlyWhenChanged && d.area == area->GetSafeHwnd() && d.wipes == mfc::canvasWipes(area) &&
      d.selected == selected && d.label == label && d.rect.left == r.left && d.rect.top == r.top &&
      d.rect.right == r.right && d.rect.bottom == r.bottom)
    return;
  {
    // The 2-pixel frame lies around the window, in the gap to its neighbours, where it is seen: the
    // window itself covers what the area draws under it.
    CClientDC dc(area);
    const COLORREF colour = selected ? RGB(0, 255, 0) : RGB(125, 125, 116);
    constexpr int b = kBorderWidth;
    const int w = r.right - r.left, h = r.bottom - r.top;
    dc.FillSolidRect(r.left - b, r.top - b, w + 2 * b, b, colour);
    dc.FillSolidRect(r.left - b, r.bottom, w + 2 * b, b, colour);
    dc.FillSolidRect(r.left - b, r.top, b, h, colour);
    dc.FillSolidRect(r.right, r.top, b, h, colour);
  }
  m_drawnBorder = DrawnBorder{area->GetSafeHwnd(), mfc::canvasWipes(area), r, selected, label};
  // The "play" / "stop" of the no-display test is written on the window itself, where it is seen.
  if (label != m_iPaintedLabel) Invalidate();
}

void CDlgOutput::OnPaint() {
  CPaintDC dc(this);
  if (LOCAL_SETTINGS.useDecodeCard) preview_sdk::restoreSurfaceCard();
  const bool labelled = LOCAL_SETTINGS.streamOnly && !LOCAL_SETTINGS.useDecodeCard;
  m_iPaintedLabel = labelled ? (IsPreviewing() ? 1 : 2) : 0;
  if (m_iPaintedLabel != 0) {
    RECT t;
    GetClientRect(&t);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_iPaintedLabel == 1 ? "play" : "stop", &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  drawBorder(true);
}

HBRUSH CDlgOutput::OnCtlColor(CDC*, CWnd*, UINT) {
  CMirovarDlg* main = mainDlg();
  if (!main) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  CBrush& b = main->windowBrush(cardMode());
  if (!b.GetSafeHandle()) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  return static_cast<HBRUSH>(b.GetSafeHandle());
}

// ---------------------------------------------------------------------------------------------
// Mouse and menu

void CDlgOutput::OnLButtonDown(UINT flags, CPoint point) {
  SelectWindow();
  if (!(flags & MK_CONTROL)) return;
  // 3D zoom: the rectangle is drawn over the picture while the drag runs.
  m_iZoomDrawSide = 0;
  if (g_bSdkDecode && IsPreviewing()) {
    if (preview_sdk::registerDrawFun(m_lPlayHandle, true)) m_iZoomDrawSide = 1;
  } else if (const LONG port = m_lPort; port >= 0) {
    if (Movik_RigisterDrawFun(port, ZoomRectDrawCallback, 0)) m_iZoomDrawSide = 2;
  }
  const LONG x = point.x < 0 ? 0 : point.x;
  const LONG y = point.y < 0 ? 0 : point.y;
  g_ZoomStartPoint = POINT{x, y};
  setZoomRect(RECT{x, y, x, y});
  m_bZoomDrag = true;
  WindowLog(this, 1, "x%d-y%d x%d-y%d x%d-y%d x%d-y%d", static_cast<int>(x), static_cast<int>(y),
            0, 0, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x),
            static_cast<int>(y));
}

void CDlgOutput::OnMouseMove(UINT flags, CPoint point) {
  if (!(flags & MK_CONTROL) || !(flags & MK_LBUTTON) || !IsPreviewing() || !m_bZoomDrag) return;
  RECT r = g_ZoomRect;
  r.right = point.x;
  r.bottom = point.y;
  setZoomRect(r);
}

void CDlgOutput::OnLButtonUp(UINT flags, CPoint point) {
  if (!IsPreviewing()) {
    m_bZoomDrag = false;
    return;
  }
  // Only a drag that began with Ctrl held zooms: a Ctrl-release alone has no start point.
  if ((flags & MK_CONTROL) && m_bZoomDrag) {
    RECT r = g_ZoomRect;
    r.right = point.x;
    r.bottom = point.y;
    setZoomRect(r);
    RECT client;
    GetClientRect(&client);
    SEL_ZOOM_FRAME frame = client::makeSelZoomFrame(g_ZoomStartPoint, point, client.right,
                                                    client.bottom);
    BOOL ok = FALSE;
    if (g_bSdkDecode) {
      ok = preview_sdk::selZoomIn(m_lPlayHandle, &frame);
    } else if (ValidChannel(m_struChanInfo.deviceIndex, m_struChanInfo.channelIndex)) {
      const DEVICE_RECORD& dev = g_DeviceTable[m_struChanInfo.deviceIndex];
      if (dev.loginId >= 0)
        ok = preview_sdk::selZoomInEx(dev.loginId, dev.startChannel + m_struChanInfo.channelIndex,
                                      &frame);
    }
    if (ok) {
      WindowLog(this, 1, "MVNET_PTZSelZoomIn[%d][%d][%d][%d]count[%d]", frame.startX, frame.startY,
                frame.endX, frame.endY, frame.counter);
    } else {
      WindowLog(this, 2, "MVNET_PTZSelZoomIn");
      client::langBox("区域缩放失败！", "Select Zoomin Failed", this);
    }
  }
  g_ZoomStartPoint = POINT{0, 0};
  setZoomRect(RECT{0, 0, 0, 0});
  m_bZoomDrag = false;
  if (m_iZoomDrawSide == 1)
    preview_sdk::registerDrawFun(m_lPlayHandle, false);
  else if (m_iZoomDrawSide == 2 && m_lPort >= 0)
    Movik_RigisterDrawFun(m_lPort, nullptr, 0);
  m_iZoomDrawSide = 0;
}

void ZoomRectDrawCallback(LONG, HDC dc, LONG) {
  RECT r;
  {
    std::lock_guard lock(gZoomLock);
    r = gZoomDrawRect;
  }
  if (!dc) return;
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
}

void CDlgOutput::OnLButtonDblClk(UINT, CPoint) {
  SelectWindow();
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  const client::DblClickLayout what = client::dblClickLayout(
      IsPreviewing(), LOCAL_SETTINGS.singleWindow != 0, LOCAL_SETTINGS.gridFullScreen != 0,
      LOCAL_SETTINGS.windowFullScreen != 0, main->windowCount());
  CWnd* area = videoArea();
  switch (what) {
    case client::DblClickLayout::None:
      break;
    case client::DblClickLayout::OneWindow:
      LOCAL_SETTINGS.singleWindow = 1;
      preview_sdk::arrangeOutputs(*main, 1);
      break;
    case client::DblClickLayout::WindowFullScreen:
      LOCAL_SETTINGS.windowFullScreen = 1;
      if (area) area->Invalidate();
      preview_sdk::fullScreen(*main, TRUE);
      break;
    case client::DblClickLayout::Restore:
      LOCAL_SETTINGS.singleWindow = 0;
      LOCAL_SETTINGS.gridFullScreen = 0;
      LOCAL_SETTINGS.windowFullScreen = 0;
      preview_sdk::fullScreen(*main, FALSE);
      preview_sdk::arrangeOutputs(*main, main->windowCount());
      if (area) area->Invalidate();
      break;
  }
}

void CDlgOutput::OnRButtonDown(UINT, CPoint) {
  SelectWindow();
  if (LOCAL_SETTINGS.gridFullScreen || LOCAL_SETTINGS.windowFullScreen) return;
  CMenu menu;
  if (!menu.LoadMenu(IDR_MENU_OUTPUT)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  for (UINT id : {ID_MENU_CYCLE_PAUSE, ID_MENU_NEXT_PAGE, ID_MENU_PREV_PAGE, ID_MENU_CLOSE_PREVIEW})
    popup->DeleteMenu(id, MF_BYCOMMAND);
  if (IsPreviewing()) {
    char text[64];
    if (m_bSound)
      SelectLangText(text, "关闭声音", "Close Sound");
    else
      SelectLangText(text, "打开声音", "Open Sound");
    popup->ModifyMenu(1, MF_BYPOSITION | MF_STRING, ID_MENU_SOUND, text);
  }
  POINT at;
  GetCursorPos(&at);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CDlgOutput::OnMenuSound() {
  if (m_bSound)
    StopSound();
  else
    StartSound(kSoundVolume);
}

void CDlgOutput::OnMenuMultiFullScreen() {
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  LOCAL_SETTINGS.gridFullScreen = 1;
  if (CWnd* area = videoArea()) area->Invalidate();
  preview_sdk::fullScreen(*main, TRUE);
  preview_sdk::arrangeOutputs(*main, main->windowCount());
}

// ---------------------------------------------------------------------------------------------
// Sound and pause

LRESULT CDlgOutput::OnSoundOnHeader(WPARAM, LPARAM) {
  if (IsPreviewing() && !m_bSound) StartSound(kSoundVolume);
  return 0;
}

void CDlgOutput::StartSound(WORD volume) {
  const int d = m_struChanInfo.deviceIndex;
  CMirovarDlg* main = mainDlg();
  const LONG port = m_lPort;
  // Exclusive sound belongs to one window: the one that has it closes it on its own path (a
  // card stream's sound is that stream's, and a flag cleared alone would leave it playing, out of
  // reach of 关闭声音) before this one opens. When it cannot close, it keeps the sound.
  if (!g_bSoundShare)
    for (CDlgOutput& o : g_OutputWindows)
      if (&o != this && o.m_bSound) {
        o.StopSound();
        if (o.m_bSound) return;
      }
  // A running preview's sound is on the path it was started on.
  if (IsPreviewing() ? m_bCardPath.load() : cardMode()) {
    if (!preview_sdk::startCardSound(*this, volume)) return;
  } else if (!g_bSdkDecode && port >= 0) {
    const bool share = g_bSoundShare;
    if (!(share ? Movik_PlaySoundShare(port) : Movik_PlaySound(port))) {
      if (main)
        main->AddLog(d, 4, share ? "Movik_PlaySoundShare err[%d]" : "Movik_PlaySound err[%d]",
                     static_cast<int>(Movik_GetLastError(port)));
      return;
    }
    if (!Movik_SetVolume(port, volume) && main)
      main->AddLog(d, 4, "Movik_SetVolume err[%d]", static_cast<int>(Movik_GetLastError(port)));
  } else if (!LOCAL_SETTINGS.streamOnly) {
    if (!preview_sdk::openSound(*this, volume)) return;
  }
  WindowLog(this, 1, "StartSound");
  m_bSound = 1;
}

void CDlgOutput::StopSound() {
  const LONG port = m_lPort;
  if (IsPreviewing() ? m_bCardPath.load() : cardMode()) {
    if (!preview_sdk::stopCardSound(*this)) return;
  } else if (LOCAL_SETTINGS.streamOnly) {
    // Nothing was opened.
  } else if (!g_bSdkDecode && port >= 0) {
    BOOL ok = TRUE;
    if (m_bSound) ok = g_bSoundShare ? Movik_StopSoundShare(port) : Movik_StopSound();
    if (!ok) {
      WindowLog(this, 4, "Movik_StopSound err[%d]", static_cast<int>(Movik_GetLastError(port)));
      return;
    }
  } else {
    if (!preview_sdk::closeSound(*this)) return;
  }
  WindowLog(this, 1, "StopSound");
  m_bSound = 0;
}

void CDlgOutput::PauseRestartPreview() {
  if (!g_bSdkDecode || !IsPreviewing()) return;
  if (m_bPaused) {
    BOOL ok = preview_sdk::realPlayRestart(m_lPlayHandle, m_hPlayWnd);
    WindowLog(this, ok ? 1 : 2, "MVNET_RealPlayRestart");
  } else {
    BOOL ok = preview_sdk::realPlayPause(m_lPlayHandle);
    WindowLog(this, ok ? 1 : 2, "MVNET_RealPlayPause");
  }
  m_bPaused = !m_bPaused;
}
