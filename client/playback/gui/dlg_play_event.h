// Page 3 of the playback pane: searches a device's recordings by the events that caused them
// (motion, alarm inputs, behaviour analysis) on a worker thread, lists them, and plays the
// chosen event's span, widened by a few seconds on both sides, by time.
#pragma once

#include <playback/search_worker.h>
#include <shell/client_records.h>

#include <memory>

#include "page_full_screen.h"
#include "play_page.h"
#include "playback_page.h"
#include "play_time_event_resource.h"

class CDlgPlayEvent : public CPlaybackPage, public PlayPage {
 public:
  CDlgPlayEvent();
  ~CDlgPlayEvent() override;

  // --- the page interface ---
  BOOL RefreshPage() override;
  void StopPlay() override;
  LONG PlaybackHandle() const override { return m_lPlayHandle; }
  bool InFullScreen() const override { return m_bFullScreen != FALSE; }
  bool FlipFullScreen() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // --- commands ---
  void OnSelChangeMajor();
  void OnClickChannelList(NMHDR* nm, LRESULT* result);
  void OnChannelCheckChanged(NMHDR* nm, LRESULT* result);
  void OnClickEventList(NMHDR* nm, LRESULT* result);
  void OnDblClickEventList(NMHDR* nm, LRESULT* result);
  void OnEventRowChanged(NMHDR* nm, LRESULT* result);
  void OnReturnEventList(NMHDR* nm, LRESULT* result);
  void OnBtnSearch();
  void OnBtnStop();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  LRESULT OnSearchResults(WPARAM, LPARAM);

  // --- controls ---
  CComboBox m_comboMajor, m_comboMinor, m_comboRule;
  CDateTimeCtrl m_dateStart, m_timeStart, m_dateStop, m_timeStop;
  CListCtrl m_listChannels, m_listEvents;
  CButton m_btnStop, m_btnSlow, m_btnFast, m_btnStep, m_btnCapture;

  // --- state ---
  int m_iPrePostSeconds = 5;
  int m_iMajorType = 0;
  BOOL m_bSearching = FALSE;
  int m_iRowCount = 0;
  EVENT_SEARCH_COND m_struEventCond{};
  // What the user ticked, kept per kind across changes of the major type (the condition holds the
  // kind of its type): channels (motion and behaviour) and alarm inputs.
  uint8_t m_chanTicks[64]{};
  uint8_t m_alarmTicks[160]{};
  int m_iChosenRow = -1;
  BOOL m_bListsFilled = FALSE;  // the channel list filled for this device
  DEVICE_TIME m_struEventStart{}, m_struEventStop{};
  CTime m_ctDateStart, m_ctTimeStart, m_ctDateStop, m_ctTimeStop;
  BOOL m_bFullScreen = FALSE;
  HWND m_hPlayWnd = nullptr;
  PageFullScreen m_fullScreen;

  DECLARE_MESSAGE_MAP()

 private:
  void setPlayControls(PlayControls state) override;
  HWND playWindow() const override { return m_hPlayWnd; }
  // Plays the chosen row's span, widened by the seconds before and after.
  void startPlayback() override;
  int selectedEvent() const;
  // Takes a row's span as the event to play (the play button then usable); false when the row
  // holds no span.
  bool chooseEvent(int row);
  void fillMinorList();
  void fillChannelList();
  // Drops the ticks of the items `d` does not list, of both kinds (another device was taken).
  void keepListedTicks(const DEVICE_RECORD& d);
  void setEntry(int entry, BOOL on);
  // The ticks of the kind the condition's major type lists, and their count.
  uint8_t* ticks(size_t* count);
  // The condition's selection := the ticks of its major type's kind (nothing else).
  void copyTicksIntoCondition();
  void applyChannelCheck(int row, BOOL on);
  void stopSearch();
  void endSearch(client::playback::EventSearch::Result::Kind kind);

  std::unique_ptr<client::playback::EventSearch> m_search;
};

// The page, for whoever must reach it without a pointer of its own (set by its initialisation).
extern CDlgPlayEvent* g_pDlgPlayEvent;
