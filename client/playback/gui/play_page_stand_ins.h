// The by-time and event pages of the playback container: for now empty pages with the page
// interface, built, kept hidden and stopped like the real ones.
#pragma once

#include "play_page.h"
#include "playback_resource.h"

class CPlayPageStandIn : public CDialog, public PlayPage {
 public:
  explicit CPlayPageStandIn(UINT templateId) : CDialog(templateId) {}
  void SetParentWindows(HWND container, HWND tab) override {
    m_hContainer = container;
    m_hTab = tab;
  }
  BOOL RefreshPage() override {
    ++refreshes;
    return FALSE;
  }
  void StopPlay() override { ++stops; }
  LONG PlaybackHandle() const override { return -1; }

  HWND m_hContainer = nullptr;
  HWND m_hTab = nullptr;
  int refreshes = 0;
  int stops = 0;
};

class CDlgPlayRemoteTime : public CPlayPageStandIn {
 public:
  CDlgPlayRemoteTime() : CPlayPageStandIn(IDD_DLG_PLAY_REMOTE_TIME) {}
};
class CDlgPlayEvent : public CPlayPageStandIn {
 public:
  CDlgPlayEvent() : CPlayPageStandIn(IDD_DLG_PLAY_EVENT) {}
};
