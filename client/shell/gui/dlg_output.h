// One preview window of the grid (dialog 132): live preview of one device channel, decoded by the
// client through the player library (or onto the decoder card), or by the network library itself;
// its local recording and snapshots; and what the operator does on it with the mouse.
//
// Threads: everything runs on the main window's thread except PreviewDataCallback and
// StandardDataCallback (the network library's stream threads), PreviewDisplayCallback and
// ZoomRectDrawCallback (the player's or network library's display threads). The fields those
// callbacks read or write are atomics; the callbacks reach the main window only by posts.
#pragma once

#include <mfc/mfc.h>

#include <shell/client_records.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "resource.h"

// Commands of the window's context menu (menu 294).
constexpr unsigned IDR_MENU_OUTPUT = 294;
constexpr unsigned ID_MENU_SOUND = 32803;
constexpr unsigned ID_MENU_MULTI_FULLSCREEN = 32804;
constexpr unsigned ID_MENU_NEXT_PAGE = 32796;
constexpr unsigned ID_MENU_PREV_PAGE = 32802;
constexpr unsigned ID_MENU_CYCLE_PAUSE = 32806;
constexpr unsigned ID_MENU_CLOSE_PREVIEW = 32807;

constexpr int kStreamHeaderBytes = 40;
constexpr DWORD kPreviewStreamPool = 1048576;  // the player's stream pool of a live port

// What MVNET_RealPlay_V30 is given (16 bytes on the device library's 32-bit ABI).
using PREVIEW_CLIENT_INFO = MVNET_CLIENTINFO;

// MVNET_RealPlay_Card's record (library decode onto the decoder card): channel, link mode,
// multicast address, to screen 1, to the video output 1, the window's place.
using CARD_PREVIEW_INFO = MVNET_CARDINFO;

// HW_SetDisplayPara's record (client decode onto the decoder card): to screen, to the video
// output, the window's place.
struct CARD_DISPLAY_PARA {
  int32_t showOnScreen;
  int32_t toVideoOutput;
  int32_t left, top, width, height;
};
static_assert(sizeof(CARD_DISPLAY_PARA) == 24);

class CDlgOutput : public CDialog {
 public:
  enum { IDD = IDD_DLG_OUTPUT };
  CDlgOutput();
  ~CDlgOutput() override;
  BOOL DestroyWindow() override;

  // --- live preview ---
  // Starts live preview of `channel` (an entry of g_DeviceTable) in this window; returns the
  // real-play handle, negative on failure (the window is then idle). GUI thread.
  LONG StartPreview(CHANNEL_RECORD* channel, HTREEITEM treeItem);
  // Stops whatever the window shows: 0 when it holds no channel, else 1. GUI thread.
  BOOL StopPreview();
  // True while the window holds a live handle.
  bool IsPreviewing() const { return m_lPlayHandle.load() >= 0; }
  // Whether some preview window shows a channel of the device.
  static bool PreviewsDevice(int deviceIndex);

  // --- local recording and snapshots (GUI thread) ---
  // The volume sound opens with, from the window menu or again after a restart.
  static constexpr WORD kSoundVolume = 32750;
  void StartLocalRecord();
  void StopLocalRecord();
  void SplitLocalRecord();
  void CardSnapshot();

  // --- interaction (GUI thread) ---
  // Makes this window the selected one.
  void SelectWindow();
  // Opens and closes this window's preview sound; volume is 16-bit.
  void StartSound(WORD volume);
  void StopSound();
  // Pauses or resumes a preview decoded by the network library.
  void PauseRestartPreview();
  // Draws this window's border on the video area: green when selected.
  void DrawOutputBorder();
  // Puts the window's picture at `para` on the decoder card: its card stream's display record
  // when the client decodes onto the card, the network library's card preview when the library
  // decodes; an idle window keeps the on-screen flag for the stream it opens later. A failure is
  // logged. Every layout change calls it, since the card keeps drawing where it was last told.
  void PlaceOnCard(const CARD_DISPLAY_PARA& para);

  // --- the window's record, in order ---
  int m_iWndIndex = -1;             // position in g_OutputWindows, set once by the main window
  HWND m_hPlayWnd = nullptr;        // copy of this dialog's window handle (OnInitDialog)
  CHANNEL_RECORD m_struChanInfo;    // copy of the channel shown; its previewHandle is not kept
  HTREEITEM m_hChanItem = nullptr;  // the channel's item in the device tree
  std::atomic<int> m_iNetDelayBufNum{15};  // display buffer in frames: 1, 6, 15, 30 or 45
  int m_bSound = 0;                        // preview sound is open for this window
  std::atomic<LONG> m_lPlayHandle{-1};     // the network library's real-play handle
  int m_bRecord = 0;                       // local recording runs
  std::atomic<LONG> m_lCardStream{-1};     // the decoder card's stream handle
  int m_bPaused = 0;
  // The window's place in the video area, written by the grid layout.
  std::atomic<int> m_iDispLeft{0};
  std::atomic<int> m_iDispTop{0};
  std::atomic<int> m_iDispWidth{0};
  std::atomic<int> m_iDispHeight{0};
  // Whether the layout shows the window, as a card stream opened later takes it (1 until a
  // layout on the card says otherwise).
  std::atomic<int> m_iCardToScreen{1};
  std::atomic<LONG> m_lPort{-1};   // the player library's port
  // The path the running preview was started on (the card's decoder and sound, or the player's):
  // the local settings may change under it until the preview starts again.
  std::atomic<bool> m_bCardPath{false};
  // Sound to open once the started preview's decoder is open (its stream header has come).
  std::atomic<bool> m_bSoundOnHeader{false};
  time_t m_lSplitTime = 0;         // when the current record file is closed
  // First bytes of the last stream header; written only on the stream thread.
  BYTE m_byStreamHeader[kStreamHeaderBytes] = {};

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnPaint();
  LRESULT OnSoundOnHeader(WPARAM, LPARAM);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMenuSound();
  void OnMenuMultiFullScreen();
  DECLARE_MESSAGE_MAP()

 private:
  friend void PreviewDataCallback(LONG, DWORD, BYTE*, DWORD, void*);
  void resetChannel();
  void openPlayerStream(BYTE* header, DWORD length);
  void openCardStream(BYTE* header, DWORD length);
  void closeDecoder();
  bool cardMode() const;
  // Held while a card stream opens or its display record changes: a layout change meeting a new
  // stream header leaves the stream at the new place, whichever comes first.
  std::mutex m_cardPlaceLock;
  // Which side the zoom drag registered its draw callback on: 0 none, 1 network, 2 player.
  int m_iZoomDrawSide = 0;
  bool m_bZoomDrag = false;  // a Ctrl-drag began on this window
  // The border last drawn on the video area, and the area's canvas state right after it: a paint
  // draws the border again only when it would differ or has been wiped.
  struct DrawnBorder {
    HWND area = nullptr;
    uint64_t wipes = 0;
    RECT rect{};
    bool selected = false;
    int label = 0;  // 0 none, 1 "play", 2 "stop"
  };
  DrawnBorder m_drawnBorder;
  int m_iPaintedLabel = -1;  // the label the last paint wrote on the window
  static constexpr int kBorderWidth = 2;
  void drawBorder(bool onlyWhenChanged);
};

// The client's 512 preview windows, constructed at program start without a parent.
extern CDlgOutput g_OutputWindows[MAX_OUTPUT_WINDOWS];
// A window's snapshot request: the next picture the player shows there is saved. Only while one
// waits has the window's port the display callback (raised here, or when the window opens a
// stream), since the player hands over every picture of a port that has one. Any thread.
class PreviewCaptureRequest {
 public:
  PreviewCaptureRequest& operator=(int32_t raised) {
    store(raised);
    return *this;
  }
  void store(int32_t raised);
  int32_t load() const { return raised_.load(); }

 private:
  std::atomic<int32_t> raised_{0};
};
extern PreviewCaptureRequest g_PreviewCaptureFlags[MAX_OUTPUT_WINDOWS];
// The 3D-zoom drag: start point and rectangle in window client coordinates (0 when none).
extern POINT g_ZoomStartPoint;
extern RECT g_ZoomRect;

// The live data callback of MVNET_RealPlay_V30; user points to the window's index. Stream thread.
void PreviewDataCallback(LONG realHandle, DWORD dataType, BYTE* buffer, DWORD size, void* user);
// The callback of MVNET_SetStandardDataCallBack; user is the window index. While
// g_bStdDataCallback is set it feeds PreviewDataCallback; otherwise it does nothing.
void StandardDataCallback(LONG realHandle, DWORD dataType, BYTE* buffer, DWORD size, DWORD user);
// The display callback of a client-decoded preview port while a snapshot waits (player thread).
// Registers it on `port` for window `index` when its request is raised, else removes it.
void SetPreviewDisplayCallback(int index, LONG port);
// Serves the snapshot.
void PreviewDisplayCallback(LONG port, char* picture, LONG size, LONG width, LONG height,
                            LONG stamp, LONG type, LONG reserved);
// Draws the zoom rectangle over the shown picture (drawing thread).
void ZoomRectDrawCallback(LONG handle, HDC dc, LONG user);
// A log line about a window through the main window's AddLog. Any thread.
void WindowLog(CDlgOutput* window, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
