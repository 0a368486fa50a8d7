// The modes of the main window a walk goes through (the layout check and the keyboard check run in
// the same): every rule dialog of the analysers in each of its rule types, the transaction,
// channel and serial pages of each host in each of their views, every pane of the preview,
// configuration and playback pages as opened, and the by-event page in each event type.
#pragma once

#include <mirovar_dlg.h>

#include <analyser_resource.h>
#include <analysis_resource.h>
#include <atm_resource.h>
#include <commands_resource.h>
#include <config_resource.h>
#include <dlg_playback.h>
#include <dlg_remote_cfg.h>
#include <dome_resource.h>
#include <play_time_event_resource.h>
#include <mfc/simulate.h>

#include "dialog_walk.h"
#include "main_window_fixture.h"

namespace walk {

// The layout name of a dialog visited as its page opened it.
inline const std::string kAsOpened = "as opened";

// Devices whose pages and dialogs take modes of their own, entries 0-4 of the device table: a host
// with transaction input (with and without port support), a behaviour analyser, a dome and an
// analyser box.
inline std::vector<mvdevsim::DeviceConfig> modeDevices() {
  return {testsupport::simDevice("atm", 4), testsupport::simDevice("atm90", 4, 90), analyser("vca62", 62, 4, 2),
          analyser("dome40", 40, 2, 1), analyser("box", 64, 0, 2)};
}

// Logs device `device` in by a click on its tree item.
inline void login(CMirovarDlg& dlg, int device) {
  ASSERT_TRUE(sim::clickTreeItem(&mwtest::fields(dlg).m_treeDevice, dlg.FindDeviceItem(device)));
  ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[device].loginId >= 0; })) << device;
}

// The walk over the modes, in the main window with modeDevices() in the table; `visit` sees each
// dialog in each mode. The modal rule dialogs are left by their exit button.
inline void everyMode(CMirovarDlg& dlg, mfc::ScriptedPrompts& prompts, const Visit& visit) {
  QWidget* top = dlg.widget();
  auto mw = mwtest::fields(dlg);
  auto login = [&](int device) { walk::login(dlg, device); };
  // The rule dialogs: every analysis type, and in each every rule (event) type with the
  // controls it shows.
  auto rules = [&](int device, UINT id, std::vector<int> lists) {
    SCOPED_TRACE("dialog " + std::to_string(id) + " of device " + std::to_string(device));
    ASSERT_NO_FATAL_FAILURE(login(device));
    int opened = 0;
    prompts.onModal[id] = [&, lists](CDialog& d) {
      ++opened;
      walkLayouts(d, [&] { return clientRoom(d); }, lists, "device " + std::to_string(device), visit);
      if (!sim::clickControl(&d, IDCANCEL)) {
        ADD_FAILURE() << "the exit button of " << id << " is out of reach";
        d.EndDialog(IDCANCEL);
      }
    };
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_VCA));
    EXPECT_EQ(opened, 1);
    prompts.onModal.erase(id);
  };
  rules(2, IDD_DLG_VCA_BEHAVIOR_CFG, {IDC_CMB_EVENT_TYPE});
  rules(3, IDD_DLG_VCA_SCENE_CFG, {IDC_CMB_EVENT_TYPE});
  rules(4, IDD_DLG_VCA_ANALYZER_CFG, {IDC_CMB_VCA_TYPE, IDC_CMB_VORN_ATM_MODE, IDC_CMB_EVENT_TYPE});
  // The transaction page of each host in every input mode, in the room the remote
  // configuration gives it.
  for (int device : {0, 1}) {
    SCOPED_TRACE("transaction page of device " + std::to_string(device));
    ASSERT_NO_FATAL_FAILURE(login(device));
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    mfc::processEvents(50);
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_REMOTE));
    mfc::processEvents(50);
    CDlgRemoteCfg& host = *mw.m_pDlgRemoteCfg;
    ASSERT_TRUE(clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 6));
    CDialog& page = host.m_subDlgATMInfoCfg;
    ASSERT_TRUE(page.widget()->isVisible());
    auto room = [&] { return walk::liveRoom(top, page); };
    walkLayouts(page, room, {IDC_AT_INPUT_MODE}, "device " + std::to_string(device), visit);
    // 压缩参数类型 of the channel page: each stream's view (the event stream shows its own list).
    ASSERT_TRUE(clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 1));
    CDialog& channel = host.m_subDlgChanCfg;
    auto channelRoom = [&] { return walk::liveRoom(top, channel); };
    walkLayouts(channel, channelRoom, {IDC_CC_VIEW}, "device " + std::to_string(device), visit);
    // 解码器类型 of the serial page: every decoder type with its fields.
    ASSERT_TRUE(clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 2));
    CDialog& serial = host.m_subDlgSerialCfg;
    auto serialRoom = [&] { return walk::liveRoom(top, serial); };
    walkLayouts(serial, serialRoom, {IDC_SC_PROTOCOL}, "device " + std::to_string(device), visit);
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));  // back to the tree
    mfc::processEvents(50);
  }
  ASSERT_EQ(mw.m_iPage, 0) << "the configuration pane's 预览 did not go back";
  std::map<CDialog*, RECT> rooms;
  collectLiveDialogs(top, &rooms);  // the preview page
  ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_BTN_CONFIG));
  mfc::processEvents(50);
  ASSERT_EQ(mwtest::fields(dlg).m_iPage, 1) << "the configuration button did not open its page";
  collectLiveDialogs(top, &rooms);
  ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_BTN_PLAYBACK));
  mfc::processEvents(50);
  ASSERT_EQ(mwtest::fields(dlg).m_iPage, 2) << "the playback button did not open its page";
  collectLiveDialogs(top, &rooms);
  rooms[&dlg] = RECT{0, 0, 950, 700};
  for (auto& [d, room] : rooms) visit(*d, room, kAsOpened);
  // The by-event page of the playback pane in each event type, with the fields it shows.
  CDlgPlayBack& playback = *dlg.playBackPane();
  ASSERT_TRUE(clickTab(playback.m_tabPlayBack, 3));
  ASSERT_TRUE(playback.m_dlgPlayEvent.widget()->isVisible());
  const RECT eventRoom = rooms[&playback.m_dlgPlayEvent];
  walkLayouts(playback.m_dlgPlayEvent, [&] { return eventRoom; }, {IDC_PE_COMBO_MAJOR}, "playback", visit);
}

}  // namespace walk
