/*
 * Runs the tab page that searches a device's recordings by event and plays the event the user
 * picks. The type, rule, times and ticked channels or alarm inputs are gathered into
 * m_struEventCond, which starts a find; the rows found come back by a posted message and fill the
 * event list. Choosing a row parses its times back out of the list text, and playback uses them,
 * widened by the seconds in the edit, on the channel selected in the tree. Ticks are kept per
 * kind, channels and alarm inputs, outside the condition, and majorType decides which kind is in
 * use, so it has to be set before the ticks are copied in. m_lPlayHandle and m_bSearching tell the
 * other methods what is running, and RefreshPage ends both when the tree channel changes.
 */
#include "dlg_play_event.h"

#include <mfc/check_boxes.h>
#include <playback/event_rows.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "play_page_text.h"
#include "playback_actions.h"

using client::langBox;
using client::playback::deviceTime;
using client::playback::EventSearch;
using client::playback::lang;
using client::playback::PlayPress;
using client::playback::setText;

CDlgPlayEvent* g_pDlgPlayEvent = nullptr;

namespace {

// The side column starts at 575 because the video begins at x = 5 and is 560 wide, which leaves a
// gap of 10 pixels.
constexpr int kEventVideoW = 560, kEventVideoH = 420;
constexpr int kEventSideX = 575;
// Item data that marks the "All" row of the channel list. Real entries are indexes of at most 159,
// so they can't be mistaken for it.
constexpr DWORD_PTR kAllItems = 0xFFFF;

// The rule label and combo start hidden; fillMinorList shows them for major type 2 only. The
// searching text is likewise hidden until a search runs.
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAY_EVENT, "", 933, 530, mfc::Units::Pixels, mfc::kChildDialog, {
    {IDC_PE_LABEL_MAJOR, mfc::Kind::Static, "主类型", kEventSideX, 8, 60, 20, 0},
    {IDC_PE_COMBO_MAJOR, mfc::Kind::DropList, "", kEventSideX + 65, 5, 140, 200, 0},
    {IDC_PE_LABEL_MINOR, mfc::Kind::Static, "次类型", kEventSideX, 38, 60, 20, 0},
    {IDC_PE_COMBO_MINOR, mfc::Kind::DropList, "", kEventSideX + 65, 35, 140, 300, 0},
    {IDC_PE_LABEL_RULE, mfc::Kind::Static, "规则ID", kEventSideX + 210, 8, 50, 20, mfc::kHidden},
    {IDC_PE_COMBO_RULE, mfc::Kind::DropList, "", kEventSideX + 260, 5, 80, 200, mfc::kHidden},
    {IDC_PE_LABEL_START, mfc::Kind::Static, "开始时间", kEventSideX, 68, 60, 20, 0},
    {IDC_PE_DATE_START, mfc::Kind::Date, "", kEventSideX + 65, 65, 110, 24, 0},
    {IDC_PE_TIME_START, mfc::Kind::Time, "", kEventSideX + 180, 65, 90, 24, 0},
    {IDC_PE_LABEL_STOP, mfc::Kind::Static, "结束时间", kEventSideX, 98, 60, 20, 0},
    {IDC_PE_DATE_STOP, mfc::Kind::Date, "", kEventSideX + 65, 95, 110, 24, 0},
    {IDC_PE_TIME_STOP, mfc::Kind::Time, "", kEventSideX + 180, 95, 90, 24, 0},
    {IDC_PE_LIST_CHANNELS, mfc::Kind::Report, "", kEventSideX, 125, 150, 160, mfc::kCheckBoxes},
    {IDC_PE_BTN_SEARCH, mfc::Kind::Button, "查找", kEventSideX + 160, 125, 80, 26, 0},
    {IDC_PE_STATIC_SEARCHING, mfc::Kind::Static, "正在查找文件...", kEventSideX + 160, 160, 150, 20, mfc::kHidden},
    {IDC_PE_LIST_EVENTS, mfc::Kind::Report, "", kEventSideX, 290, 350, 235, mfc::kShowSelAlways},
    {IDC_PE_STATIC_VIDEO, mfc::Kind::Frame, "", 5, 5, kEventVideoW, kEventVideoH, mfc::kBorder},
    {IDC_PE_BTN_PLAY, mfc::Kind::Button, "播放", 5, 432, 54, 26, 0},
    {IDC_PE_BTN_STOP, mfc::Kind::Button, "停止", 62, 432, 54, 26, 0},
    {IDC_PE_BTN_SLOW, mfc::Kind::Button, "慢放", 119, 432, 54, 26, 0},
    {IDC_PE_BTN_FAST, mfc::Kind::Button, "快放", 176, 432, 54, 26, 0},
    {IDC_PE_BTN_STEP, mfc::Kind::Button, ">", 233, 432, 30, 26, 0},
    {IDC_PE_BTN_CAPTURE, mfc::Kind::Button, "抓图", 266, 432, 54, 26, 0},
    {IDC_PE_BTN_SOUND, mfc::Kind::Button, "声音", 323, 432, 54, 26, 0},
    {IDC_PE_SLIDER_VOLUME, mfc::Kind::Slider, "", 380, 432, 120, 24, mfc::kNoTickMarks},
    {IDC_PE_BTN_SAVE, mfc::Kind::Button, "保存", 5, 465, 70, 26, 0},
    {IDC_PE_BTN_STOP_SAVE, mfc::Kind::Button, "停止保存", 80, 465, 80, 26, 0},
    {IDC_PE_LABEL_PREPOST, mfc::Kind::Static, "回放提前及延时时间", 170, 469, 140, 20, 0},
    {IDC_PE_EDIT_PREPOST, mfc::Kind::Edit, "", 315, 465, 50, 24, mfc::kNumber},
    {IDC_PE_STATIC_DOWNLOADING, mfc::Kind::Static, "正在下载文件...", 375, 469, 150, 20, mfc::kHidden},
}});

// Every control but the video area: nothing but the picture shows in full screen.
const std::vector<UINT> kEventHiddenInFullScreen = {
    IDC_PE_BTN_PLAY,      IDC_PE_BTN_STOP,       IDC_PE_BTN_SLOW,      IDC_PE_BTN_FAST,
    IDC_PE_BTN_STEP,      IDC_PE_BTN_CAPTURE,    IDC_PE_BTN_SOUND,     IDC_PE_SLIDER_VOLUME,
    IDC_PE_BTN_SAVE,      IDC_PE_BTN_STOP_SAVE,  IDC_PE_LABEL_PREPOST, IDC_PE_EDIT_PREPOST,
    IDC_PE_STATIC_DOWNLOADING, IDC_PE_LABEL_MAJOR, IDC_PE_COMBO_MAJOR,  IDC_PE_LABEL_MINOR,
    IDC_PE_COMBO_MINOR,   IDC_PE_LABEL_RULE,     IDC_PE_COMBO_RULE,    IDC_PE_LABEL_START,
    IDC_PE_DATE_START,    IDC_PE_TIME_START,     IDC_PE_LABEL_STOP,    IDC_PE_DATE_STOP,
    IDC_PE_TIME_STOP,     IDC_PE_LIST_CHANNELS,  IDC_PE_BTN_SEARCH,    IDC_PE_STATIC_SEARCHING,
    IDC_PE_LIST_EVENTS};

// The order matters: the combo's index is written to majorType as it stands, and the code tests
// for 1 (alarm inputs) and 2 (behaviours). A new entry in between would shift those meanings.
const char* kMajors[][2] = {{"移动侦测", "Motion Detect"}, {"报警输入", "Alarm In"}, {"行为分析", "Behavior Analysis"}};
// The data column is what goes into minorType. It doesn't follow the position (the last entry
// carries 20), so the search reads the item data and not the combo's index.
const struct {
  const char* cn;
  const char* en;
  DWORD_PTR data;
} kBehaviours[] = {{"全部", "All", 0xFFFF},          {"穿越警戒面", "Traverse Plane", 0},
                   {"进入区域", "Enter Area", 1},     {"离开区域", "Exit Area", 2},
                   {"入侵", "Intrusion", 3},          {"徘徊", "Loiter", 4},
                   {"丢包捡包", "Left and Take", 5}, {"停车", "Parking", 6},
                   {"奔跑", "Running", 7},            {"人员密度", "Staff Density", 8},
                   {"异物粘贴", "Object Detect", 20}};


}  // namespace

BEGIN_MESSAGE_MAP(CDlgPlayEvent, CPlaybackPage)
  ON_CBN_SELCHANGE(IDC_PE_COMBO_MAJOR, OnSelChangeMajor)
  ON_NOTIFY(NM_CLICK, IDC_PE_LIST_CHANNELS, OnClickChannelList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_PE_LIST_CHANNELS, OnChannelCheckChanged)
  ON_NOTIFY(NM_CLICK, IDC_PE_LIST_EVENTS, OnClickEventList)
  ON_NOTIFY(NM_DBLCLK, IDC_PE_LIST_EVENTS, OnDblClickEventList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_PE_LIST_EVENTS, OnEventRowChanged)
  ON_NOTIFY(NM_RETURN, IDC_PE_LIST_EVENTS, OnReturnEventList)
  ON_BN_CLICKED(IDC_PE_BTN_SEARCH, OnBtnSearch)
  ON_BN_CLICKED(IDC_PE_BTN_PLAY, OnBtnPlay)
  ON_BN_CLICKED(IDC_PE_BTN_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_PE_BTN_SLOW, OnBtnSlow)
  ON_BN_CLICKED(IDC_PE_BTN_FAST, OnBtnFast)
  ON_BN_CLICKED(IDC_PE_BTN_STEP, OnBtnStep)
  ON_BN_CLICKED(IDC_PE_BTN_CAPTURE, OnBtnCapture)
  ON_BN_CLICKED(IDC_PE_BTN_SOUND, OnBtnSound)
  ON_BN_CLICKED(IDC_PE_BTN_SAVE, OnBtnSave)
  ON_BN_CLICKED(IDC_PE_BTN_STOP_SAVE, OnBtnStopSave)
  ON_WM_HSCROLL()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_EVENT_RESULTS, OnSearchResults)
END_MESSAGE_MAP()

CDlgPlayEvent::CDlgPlayEvent() : CPlaybackPage(IDD_DLG_PLAY_EVENT) {}

CDlgPlayEvent::~CDlgPlayEvent() {
  m_search.reset();  // joins (or leaves behind, bounded) the worker before the window goes
  // Cleared only while it still points here, so that destroying one page doesn't wipe the pointer
  // to another that has opened since.
  if (g_pDlgPlayEvent == this) g_pDlgPlayEvent = nullptr;
}

void CDlgPlayEvent::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_PE_COMBO_MAJOR, m_comboMajor);
  DDX_Control(dx, IDC_PE_COMBO_MINOR, m_comboMinor);
  DDX_Control(dx, IDC_PE_COMBO_RULE, m_comboRule);
  DDX_Control(dx, IDC_PE_DATE_START, m_dateStart);
  DDX_Control(dx, IDC_PE_TIME_START, m_timeStart);
  DDX_Control(dx, IDC_PE_DATE_STOP, m_dateStop);
  DDX_Control(dx, IDC_PE_TIME_STOP, m_timeStop);
  DDX_Control(dx, IDC_PE_LIST_CHANNELS, m_listChannels);
  DDX_Control(dx, IDC_PE_LIST_EVENTS, m_listEvents);
  DDX_Control(dx, IDC_PE_SLIDER_VOLUME, m_sliderVolume);
  DDX_Control(dx, IDC_PE_BTN_PLAY, m_btnPlay);
  DDX_Control(dx, IDC_PE_BTN_STOP, m_btnStop);
  DDX_Control(dx, IDC_PE_BTN_SLOW, m_btnSlow);
  DDX_Control(dx, IDC_PE_BTN_FAST, m_btnFast);
  DDX_Control(dx, IDC_PE_BTN_STEP, m_btnStep);
  DDX_Control(dx, IDC_PE_BTN_SOUND, m_btnSound);
  DDX_Control(dx, IDC_PE_BTN_CAPTURE, m_btnCapture);
  DDX_DateTimeCtrl(dx, IDC_PE_DATE_START, m_ctDateStart);
  DDX_DateTimeCtrl(dx, IDC_PE_TIME_START, m_ctTimeStart);
  DDX_DateTimeCtrl(dx, IDC_PE_DATE_STOP, m_ctDateStop);
  DDX_DateTimeCtrl(dx, IDC_PE_TIME_STOP, m_ctTimeStop);
  DDX_Text(dx, IDC_PE_EDIT_PREPOST, m_iPrePostSeconds);
  // Has to follow the DDX_Text of the same edit, as a failed check acts on the control exchanged
  // last. With 61 typed, UpdateData(TRUE) returns FALSE, and both the search and the playback give
  // up there.
  DDV_MinMaxInt(dx, m_iPrePostSeconds, 0, 60);
}

BOOL CDlgPlayEvent::OnInitDialog() {
  // Runs the first data exchange, which attaches the control members to their windows; they can't
  // be used before this call.
  CDialog::OnInitDialog();
  setPlayControls(PlayControls::First);
  const client::playback::ListColumn columns[] = {{"主类型", "Major Type", 120},
                                                  {"开始时间", "Start time", 120},
                                                  {"结束时间", "Stop Time", 120},
                                                  {"高级参数", "Senior Param", 60},
                                                  {"触发通道", "Invoke Chan", 60}};  // titles read whole
  client::playback::insertColumns(m_listEvents, columns);
  m_listEvents.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_listChannels.InsertColumn(0, "", LVCFMT_LEFT, 130);
  m_listChannels.SetExtendedStyle(LVS_EX_CHECKBOXES);
  // Sets only the CTime members. The pickers show them once UpdateData(FALSE) has run below.
  client::playback::setToday(m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop);
  m_hPlayWnd = GetDlgItem(IDC_PE_STATIC_VIDEO)->GetSafeHwnd();
  m_fullScreen.init(*this, IDC_PE_STATIC_VIDEO);
  m_sliderVolume.SetRange(0, 100);
  m_sliderVolume.SetPos(50);
  g_pDlgPlayEvent = this;
  m_comboRule.ResetContent();
  // Since "All" takes index 0, rule 3 sits at index 4; the item data holds the real value, with
  // 0xFF for all rules.
  m_comboRule.SetItemData(m_comboRule.AddString(lang("全部", "All").c_str()), 0xFF);
  for (int i = 0; i < 8; ++i) m_comboRule.SetItemData(m_comboRule.AddString(std::to_string(i).c_str()), i);
  m_comboRule.SetCurSel(0);
  for (const auto& m : kMajors) m_comboMajor.AddString(lang(m[0], m[1]).c_str());
  // The callback captures the window handle alone and posts a message, so the list is filled by
  // OnSearchResults in the window's own message loop and not by whoever calls back.
  m_search = std::make_unique<EventSearch>([hwnd = GetSafeHwnd()] {
    ::PostMessage(hwnd, WM_EVENT_RESULTS, 0, 0);
  });
  UpdateData(FALSE);  // the seconds' edit holds its value before the refresh reads it
  RefreshPage();
  fillMinorList();
  m_comboMajor.SetCurSel(0);
  m_comboMinor.SetCurSel(0);
  UpdateData(FALSE);
  return TRUE;
}

// Brings the page in line with the device and channel chosen in the main window. Returns FALSE
// when there is no device or it isn't logged in, TRUE once the channel list stands for it.
BOOL CDlgPlayEvent::RefreshPage() {
  int channel = 0;
  bool newDevice = false;
  const DEVICE_RECORD* d = takeDevice(&channel, &newDevice);
  if (!d) return FALSE;
  // Another tree channel ends what depends on it: the search, the rows and what plays. The
  // types, the rule and the ticks the user chose stay (the condition is rebuilt from them), also
  // over another device, which keeps the ticks of the items it lists too.
  if (channel != m_iChanIndex) {
    m_iChanIndex = channel;
    m_iChanNum = m_iStartChannel + channel;
    // Both stops come before the resets below: StopPlay leaves full screen only while
    // m_lPlayHandle is still valid, so clearing the handle first would skip that.
    if (m_bSearching) stopSearch();
    if (m_lPlayHandle >= 0) StopPlay();
    m_bSearching = m_bPaused = m_bStepping = m_bSaving = m_bFullScreen = FALSE;
    m_iRowCount = 0;
    m_lPlayHandle = -1;
    m_bSound = TRUE;
    m_listEvents.DeleteAllItems();
    m_iChosenRow = -1;
    // Emptying the condition also zeroes majorType, by which ticks() picks its array. It is
    // therefore restored before the ticks are copied back, or alarm input ticks would be replaced
    // by channel ticks.
    m_struEventCond = {};
    m_struEventCond.majorType = static_cast<uint16_t>(m_iMajorType);
    copyTicksIntoCondition();
  }
  if (newDevice) {
    m_bListsFilled = FALSE;
    m_listChannels.DeleteAllItems();  // not the last device's items while this one is not reached
  }
  // Leaves m_bListsFilled as it is, so for a new device the list is filled by a later refresh that
  // finds it logged in.
  if (m_lLoginID < 0) {
    UpdateData(FALSE);
    return FALSE;
  }
  // Shown again for the same device (after another tab or channel): the list keeps its ticks.
  if (m_bListsFilled) {
    UpdateData(FALSE);
    return TRUE;
  }
  m_bListsFilled = TRUE;
  // Order matters: ticks of items this device doesn't list are dropped first, then the condition
  // and the list boxes are both built from what is left. Otherwise a tick with no row to show it
  // would still be searched.
  keepListedTicks(*d);
  copyTicksIntoCondition();
  fillChannelList();
  UpdateData(FALSE);
  return TRUE;
}

// --- condition ----------------------------------------------------------------------------

void CDlgPlayEvent::fillMinorList() {
  // Only major type 2 has minor types to choose from. The others get a single "All" entry with
  // 0xFFFF, so the search can read the item data the same way for every type.
  m_comboMinor.ResetContent();
  if (m_iMajorType == 2) {
    for (const auto& b : kBehaviours) m_comboMinor.SetItemData(m_comboMinor.AddString(lang(b.cn, b.en).c_str()), b.data);
  } else {
    m_comboMinor.SetItemData(m_comboMinor.AddString(lang("全部", "All").c_str()), 0xFFFF);
  }
  m_comboMinor.SetCurSel(0);
  const int show = m_iMajorType == 2 ? SW_SHOW : SW_HIDE;
  m_comboRule.ShowWindow(show);
  GetDlgItem(IDC_PE_LABEL_RULE)->ShowWindow(show);
}

namespace {

// The items list 1151 shows of a device for a kind, in order: text and entry index.
void forEachListed(const DEVICE_RECORD& d, bool alarmInputs, const std::function<void(const char*, int)>& take) {
  // The buffer is reused for each item, so take must copy the text if it needs it after returning.
  char text[32];
  if (alarmInputs) {
    // The inputs are read as raw bytes: an entry counts as present when its first byte is not 0,
    // and the entry size is the stride from one to the next.
    const auto* ipInputs = reinterpret_cast<const uint8_t*>(d.ipAlarmInCfg.inputs);
    const size_t ipInputSize = sizeof(d.ipAlarmInCfg.inputs[0]);
    // Entries 0 to 31 are the device's own inputs and the 128 from 32 on are IP inputs. With
    // alarmInCount 4, entries 0 to 3 give AlarmIn1 to AlarmIn4, 4 to 31 are skipped, and entry 32,
    // if present, gives IPAlarmIn1 (32 - 31).
    for (int i = 0; i < 160; ++i) {
      if (i < d.alarmInCount) {
        std::snprintf(text, sizeof(text), "AlarmIn%d", i + 1);
      } else if (i >= 32 && i - 32 < 128 && ipInputs[(i - 32) * ipInputSize] != 0) {
        std::snprintf(text, sizeof(text), "IPAlarmIn%d", i - 31);
      } else {
        continue;
      }
      take(text, i);
    }
    return;
  }
  // channelCount includes the IP channels, so they are taken off to get the analogue ones; a
  // negative IP count is treated as none. With channelCount 18, 2 IP channels and startChannel 1,
  // entries 0 to 15 are Camera1 to Camera16, and entries 32 and 33 are IPCamera1 and IPCamera2.
  const int ip = std::max(d.ipChannelCount, 0);
  const int analogue = d.channelCount - ip;
  for (int i = 0; i < 64; ++i) {
    if (i < analogue) {
      std::snprintf(text, sizeof(text), "Camera%d", d.startChannel + i);
    } else if (i >= 32 && i < 32 + ip) {
      std::snprintf(text, sizeof(text), "IPCamera%d", d.startChannel + i - 32);
    } else {
      continue;
    }
    take(text, i);
  }
}

}  // namespace

// Rebuilds the rows from the kept ticks of the kind in use, so it has to run after majorType has
// been set.
void CDlgPlayEvent::fillChannelList() {
  m_listChannels.DeleteAllItems();
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!d) return;
  size_t count = 0;
  const uint8_t* ticked = ticks(&count);
  auto add = [&](const char* text, DWORD_PTR data) {
    const int row = m_listChannels.InsertItem(m_listChannels.GetItemCount(), text);
    // The data is set before the tick because a changed tick sends LVN_ITEMCHANGED, whose handler
    // looks up the row's data to find the entry.
    m_listChannels.SetItemData(row, data);
    // The "All" row has no entry of its own and starts unticked, even when every item below it is
    // ticked.
    if (data != kAllItems) m_listChannels.SetCheck(row, data < count && ticked[data] != 0);
  };
  const bool alarmInputs = m_struEventCond.majorType == 1;
  add(alarmInputs ? "All AlarmIn" : "All Chans", kAllItems);
  forEachListed(*d, alarmInputs, [&](const char* text, int i) { add(text, static_cast<DWORD_PTR>(i)); });
}

// Clears the ticks of entries the device doesn't list, for both kinds whatever the major type is,
// by the same rule that builds the list. If entry 10 was ticked and the new device has 4 analogue
// channels, that tick goes.
void CDlgPlayEvent::keepListedTicks(const DEVICE_RECORD& d) {
  auto keep = [&](uint8_t* ticked, size_t count, bool alarmInputs) {
    std::vector<uint8_t> listed(count, 0);
    forEachListed(d, alarmInputs, [&](const char*, int i) {
      if (i >= 0 && static_cast<size_t>(i) < count) listed[i] = 1;
    });
    for (size_t i = 0; i < count; ++i)
      if (!listed[i]) ticked[i] = 0;
  };
  keep(m_chanTicks, sizeof(m_chanTicks), false);
  keep(m_alarmTicks, sizeof(m_alarmTicks), true);
}

void CDlgPlayEvent::OnSelChangeMajor() {
  // Takes in what the user has set in the other controls, because the UpdateData(FALSE) at the end
  // writes the members back over them.
  UpdateData(TRUE);
  const int chosen = m_comboMajor.GetCurSel();
  // Choosing the same type again changes nothing, so the minor type and the rows stay as they are.
  if (chosen >= 0 && chosen != m_iMajorType) {
    m_iMajorType = chosen;
    m_struEventCond.majorType = static_cast<uint16_t>(chosen);
    // Channels and alarm inputs share the condition's bytes, so each kind keeps its own ticks:
    // those of the type now chosen come back (motion and behaviour share the channels).
    copyTicksIntoCondition();
    fillMinorList();
    fillChannelList();
  }
  UpdateData(FALSE);
}

// Goes by the condition's majorType and not by m_iMajorType, so the two must be set together. The
// pointer leads to the member array itself, and writing through it changes the kept ticks.
uint8_t* CDlgPlayEvent::ticks(size_t* count) {
  if (m_struEventCond.majorType == 1) {
    *count = sizeof(m_alarmTicks);
    return m_alarmTicks;
  }
  *count = sizeof(m_chanTicks);
  return m_chanTicks;
}

void CDlgPlayEvent::copyTicksIntoCondition() {
  size_t count = 0;
  const uint8_t* ticked = ticks(&count);
  static_assert(sizeof(m_alarmTicks) <= sizeof(m_struEventCond.selection));
  // The whole selection is cleared first because the array copied in may be shorter, and bytes
  // beyond its end would otherwise survive from the other kind.
  std::memset(m_struEventCond.selection, 0, sizeof(m_struEventCond.selection));
  std::memcpy(m_struEventCond.selection, ticked, count);
}

// Writes the kept tick and the condition's byte together, so that the two agree without another
// copy. An entry outside the current kind's array is ignored.
void CDlgPlayEvent::setEntry(int entry, BOOL on) {
  size_t count = 0;
  uint8_t* ticked = ticks(&count);
  if (entry < 0 || static_cast<size_t>(entry) >= count) return;
  ticked[entry] = on ? 1 : 0;
  m_struEventCond.selection[entry] = ticked[entry];
}

// A click on an item's text ticks or unticks it here; its box (clicked, or Space on the current
// item) the list toggles itself and reports as a state change.
void CDlgPlayEvent::OnClickChannelList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(nm);
  if (!item || item->iItem < 0 || item->iItem >= m_listChannels.GetItemCount()) return;
  UINT hit = 0;
  m_listChannels.HitTest(CPoint(item->ptAction), &hit);
  // The list toggles the box by itself for this click; toggling it here as well would put it back.
  if ((hit & LVHT_ONITEMSTATEICON) != 0) return;
  const BOOL now = !m_listChannels.GetCheck(item->iItem);
  m_listChannels.SetCheck(item->iItem, now);
  // SetCheck has already reported the change through OnChannelCheckChanged, so this may be the
  // second run for the same row; it writes the same values again.
  applyChannelCheck(item->iItem, now);
}

void CDlgPlayEvent::OnChannelCheckChanged(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(nm);
  if (!change || change->iItem < 0 || change->iItem >= m_listChannels.GetItemCount()) return;
  // State image 1 is an unticked box and 2 a ticked one. A change of selection or focus leaves
  // both values equal, and 0 before means the row is only just getting its box, so neither counts
  // as a tick.
  const UINT before = change->uOldState & LVIS_STATEIMAGEMASK, after = change->uNewState & LVIS_STATEIMAGEMASK;
  if (before == after || before == 0 || after == 0) return;  // not a tick of the box
  applyChannelCheck(change->iItem, after == INDEXTOSTATEIMAGEMASK(2));
}

// The search condition follows the box: the "All" item carries every listed item with it.
void CDlgPlayEvent::applyChannelCheck(int row, BOOL on) {
  if (m_listChannels.GetItemData(row) == kAllItems) {
    for (int i = 0; i < m_listChannels.GetItemCount(); ++i) {
      // Each changed box comes back here through OnChannelCheckChanged. That doesn't loop, because
      // the "All" row already has this state and setting it again reports no change.
      m_listChannels.SetCheck(i, on);
      // The entry is written even where the box already had the wanted state and so sent no
      // notification.
      const DWORD_PTR data = m_listChannels.GetItemData(i);
      if (data != kAllItems) setEntry(static_cast<int>(data), on);
    }
    return;
  }
  // A single item leaves the "All" box alone, so that box can stay ticked after one item has been
  // unticked.
  setEntry(static_cast<int>(m_listChannels.GetItemData(row)), on);
}

// --- search -------------------------------------------------------------------------------

void CDlgPlayEvent::OnBtnSearch() {
  // The same button starts and stops: a press during a search only ends it.
  if (m_bSearching) {
    stopSearch();
    return;
  }
  if (!UpdateData(TRUE)) return;
  // GetCurSel gives -1 when nothing is selected, which is taken as type 0; a missing minor type
  // below becomes 0xFFFF, the "All" value.
  m_iMajorType = std::max(m_comboMajor.GetCurSel(), 0);
  m_struEventCond.majorType = static_cast<uint16_t>(m_iMajorType);
  copyTicksIntoCondition();  // the ticks of this type's kind, no byte of the other's
  const int minor = m_comboMinor.GetCurSel();
  m_struEventCond.minorType = static_cast<uint16_t>(minor >= 0 ? m_comboMinor.GetItemData(minor) : 0xFFFF);
  m_struEventCond.startTime = deviceTime(m_ctDateStart, m_ctTimeStart);
  m_struEventCond.stopTime = deviceTime(m_ctDateStop, m_ctTimeStop);
  if (const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex)) m_iDeviceType = d->deviceType;
  if (m_iMajorType == 2) {
    const int rule = m_comboRule.GetCurSel();
    // The rule is written as a single byte at a fixed offset inside the condition, and only for
    // major type 2. No selection counts as 0xFF, the same as "All".
    reinterpret_cast<uint8_t*>(&m_struEventCond)[kEventRuleIdOffset] =
        static_cast<uint8_t>(rule >= 0 ? m_comboRule.GetItemData(rule) : 0xFF);
  }
  const LONG find = MVNET_FindFileByEvent(m_lLoginID, &m_struEventCond);
  // Returning before the list is emptied keeps the rows of the last search on screen when the
  // device refuses this one.
  if (find < 0) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 2, "MVNET_FindFileByEvent");
    langBox("获取文件列表失败!", "Fail to get file list", this);
    return;
  }
  m_listEvents.DeleteAllItems();
  m_iRowCount = 0;
  // The old rows are gone, so a row number kept from them would point at some other event or at
  // none.
  m_iChosenRow = -1;
  if (m_search->start(find) == 0) {
    langBox("打开查找线程失败!", "Fail to open finding thread!", this);
    return;
  }
  client::playback::showSearching(*this, IDC_PE_BTN_SEARCH, IDC_PE_STATIC_SEARCHING, true);
  m_bSearching = TRUE;
}

// Ends a search on request, without the closing message box. Rows already listed stay; only the
// counter goes back to 0, and the next search empties the list.
void CDlgPlayEvent::stopSearch() {
  m_search->stop();  // the worker has ended (or is left behind) before the find is closed
  client::playback::showSearching(*this, IDC_PE_BTN_SEARCH, IDC_PE_STATIC_SEARCHING, false);
  m_bSearching = FALSE;
  m_iRowCount = 0;
}

LRESULT CDlgPlayEvent::OnSearchResults(WPARAM, LPARAM) {
  if (!m_search) return 0;
  // One message can bring several results. They are handled in order, and the first that isn't a
  // row ends the search and the loop.
  for (const auto& r : m_search->take()) {
    if (r.kind != EventSearch::Result::Row) {
      endSearch(r.kind);
      break;
    }
    const client::playback::EventRow row = client::playback::eventRowOf(r.row);
    // m_iRowCount is the position to insert at, so rows keep the order they arrive in. It grows
    // only after an insert that worked, which keeps it equal to the number of rows listed.
    const int at = m_listEvents.InsertItem(m_iRowCount, row.major.c_str());
    if (at < 0) continue;
    m_listEvents.SetItemText(at, 1, row.start.c_str());
    m_listEvents.SetItemText(at, 2, row.stop.c_str());
    m_listEvents.SetItemText(at, 3, row.param.c_str());
    m_listEvents.SetItemText(at, 4, row.channels.c_str());
    ++m_iRowCount;
  }
  return 0;
}

void CDlgPlayEvent::endSearch(EventSearch::Result::Kind kind) {
  // The caption it had before the search, as the other pages do (not the English word).
  setText(*GetDlgItem(IDC_PE_BTN_SEARCH), "查找", "Search");
  m_bSearching = FALSE;
  GetDlgItem(IDC_PE_STATIC_SEARCHING)->ShowWindow(SW_HIDE);
  // Copied before the reset because the log line and the choice of message below still need the
  // count.
  const int rows = m_iRowCount;
  m_iRowCount = 0;
  // While something plays, its controls are left alone. Otherwise the Play button is set after
  // setPlayControls, which also handles that button, so that it is enabled only if a row is
  // selected.
  if (m_lPlayHandle < 0) {
    setPlayControls(PlayControls::Stopped);
    m_btnPlay.EnableWindow(selectedEvent() >= 0);  // until a row is chosen
  }
  if (kind == EventSearch::Result::Failed) {
    langBox("Abnormal termination of access file list, because server is busy, or network failure,",
            "Since the server is busy, or network failure, abnormal termination of access file list",
            this);
  } else if (rows > 0) {
    g_pMainDlg->AddLog(m_iDeviceIndex, 1, "MVNET_FindNextFile_V30 file num[%d]", rows);
    langBox("Finish to get file list, and documents have all been listed",
            "Finish to get file list, and documents have all been listed", this);
  } else {
    langBox("Finish to get file list, but There is no record file",
            "Finish to get file list, and There is no record file", this);
  }
}

// --- rows ---------------------------------------------------------------------------------

int CDlgPlayEvent::selectedEvent() const {
  // Gives the first selected row, or -1 when there is none; callers rely on the negative value.
  POSITION pos = m_listEvents.GetFirstSelectedItemPosition();
  return pos ? m_listEvents.GetNextSelectedItem(pos) : -1;
}

void CDlgPlayEvent::OnClickEventList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  // Works from the selection and not from the row in the notification. A click that leaves nothing
  // selected passes -1, and the earlier choice stands.
  chooseEvent(selectedEvent());
}

// A row chosen by the keys (arrows, Home/End, a typed letter) is taken as a click takes it.
void CDlgPlayEvent::OnEventRowChanged(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(nm);
  // Moving the selection reports both the row that loses it and the row that gains it; only the
  // gain matters.
  if (change != nullptr && (change->uNewState & LVIS_SELECTED) != 0) chooseEvent(selectedEvent());
}

// Enter on a row plays it as a double click does.
void CDlgPlayEvent::OnReturnEventList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  if (selectedEvent() >= 0) OnDblClickEventList(nm, result);
}

// Takes the event's times from the text in columns 1 and 2, so what eventRowOf writes there must
// stay readable by parseRowTime. Both are parsed before anything is stored: if either fails, the
// previous choice stays whole and false is returned.
bool CDlgPlayEvent::chooseEvent(int row) {
  if (row < 0) return false;
  const auto start = client::playback::parseRowTime(m_listEvents.GetItemText(row, 1).GetString());
  const auto stop = client::playback::parseRowTime(m_listEvents.GetItemText(row, 2).GetString());
  if (!start || !stop) return false;
  // Nothing the controls show changed: the seconds typed before and after stay as typed.
  m_iChosenRow = row;
  m_struEventStart = *start;
  m_struEventStop = *stop;
  // A chosen row can be played with the play button, not only by a double click.
  if (m_lPlayHandle < 0) m_btnPlay.EnableWindow(TRUE);
  return true;
}

void CDlgPlayEvent::OnDblClickEventList(NMHDR* nm, LRESULT* result) {
  OnClickEventList(nm, result);
  // What plays is stopped before Play is pressed, so that the press is meant for the row just
  // chosen.
  StopPlay();
  OnBtnPlay();
}

// --- playback -----------------------------------------------------------------------------

void CDlgPlayEvent::setPlayControls(PlayControls state) {
  // The three states become two flags: First gives true and false, Playing gives false and true,
  // and Stopped gives false for both.
  client::playback::showSpanControls(state == PlayControls::First, state == PlayControls::Playing, m_bSound,
                                     {&m_btnStop, &m_btnFast, &m_btnSlow, &m_btnStep, &m_btnCapture,
                                      GetDlgItem(IDC_PE_BTN_SAVE), GetDlgItem(IDC_PE_BTN_STOP_SAVE)},
                                     m_btnPlay, m_btnSound, m_sliderVolume);
}

void CDlgPlayEvent::startPlayback() {
  // Also brings the seconds from the edit into m_iPrePostSeconds, which widens the span below.
  if (!UpdateData(TRUE)) return;  // the range box for the seconds told the operator
  // The event highlighted, however it was chosen.
  if (!chooseEvent(selectedEvent())) m_iChosenRow = -1;
  if (m_iChosenRow < 0 || m_iChosenRow >= m_listEvents.GetItemCount()) {
    langBox("请选择要播放的文件!", "Please select the file to play", this);
    return;
  }
  // The channel comes from the tree selection and not from the row's trigger column: with start
  // channel 1 and index 3, channel 4 is played.
  m_iChanNum = m_iStartChannel + m_iChanIndex;
  auto [start, stop] = client::playback::widenedSpan(m_struEventStart, m_struEventStop, m_iPrePostSeconds);
  m_lPlayHandle = client::playback::startPlayByTime(*this, m_lLoginID, m_iDeviceIndex, m_iChanNum, start,
                                                   stop, m_hPlayWnd, m_sliderVolume, &m_bSound);
  // A negative handle means playback didn't start, and the controls then stay as they were.
  if (m_lPlayHandle >= 0) setPlayControls(PlayControls::Playing);
}

void CDlgPlayEvent::OnBtnStop() { StopPlay(); }

// The volume is sent when the user lets go of the slider: after a drag, a click or the keys.
void CDlgPlayEvent::OnHScroll(UINT code, UINT, CScrollBar* bar) {
  // A slider's WM_HSCROLL carries the slider itself in place of a scroll bar, so the pointer is
  // cast only to compare which control sent it.
  if (code == TB_ENDTRACK && reinterpret_cast<CWnd*>(bar) == &m_sliderVolume) OnReleaseVolume(nullptr, nullptr);
}

void CDlgPlayEvent::OnLButtonDblClk(UINT, CPoint point) {
  // In full screen the video area covers the screen, so any double click there leaves it.
  if (m_lPlayHandle >= 0)
    m_fullScreen.doubleClick(*this, point, m_hContainer, m_hTab, kEventHiddenInFullScreen, m_bFullScreen);
}

bool CDlgPlayEvent::FlipFullScreen() {
  // Full screen needs a picture, so with nothing playing the call does nothing and says so with
  // false.
  if (m_lPlayHandle < 0) return false;
  m_fullScreen.flip(*this, m_hContainer, m_hTab, kEventHiddenInFullScreen, m_bFullScreen);
  return true;
}

void CDlgPlayEvent::StopPlay() {
  // Full screen is left while the handle still shows that something plays; once stopPlayback has
  // run, this test could no longer tell.
  if (m_lPlayHandle >= 0) m_fullScreen.stop(*this, m_hContainer, m_hTab, m_bFullScreen);
  stopPlayback(kByTimePlayTimer);
}

void CDlgPlayEvent::OnTimer(UINT_PTR id) {
  // A tick can still be waiting in the queue after playback has stopped, hence the check of the
  // handle. The callback ends playback through StopPlay, so full screen is left then too.
  if (id == kByTimePlayTimer && m_lPlayHandle >= 0)
    client::playback::tickPlayByTime(*this, m_lPlayHandle, m_iDeviceIndex, [this] { StopPlay(); });
}

void CDlgPlayEvent::OnDestroy() {
  // Done here because killing the timer needs the window, which still exists at this point. The
  // search is stopped as well, since its callback posts to this window's handle; the object itself
  // lives on until the destructor.
  KillTimer(kByTimePlayTimer);
  if (m_search) m_search->stop();
}
