// The remote-file page in the main window against the simulator: the channel the operator picks
// in the page's list is the channel the page holds from its search on; the same channel chosen
// again in the tree keeps what the search listed, another channel clears it.
#include "main_window_fixture.h"

#include <dlg_playback.h>
#include <playback_resource.h>

#include <ctime>

namespace {

namespace sim = mfc::simulate;

class RemoteSearch : public mwtest::SimMainWindowTest {};

TEST_F(RemoteSearch, TheSearchedChannelIsThePagesChannel) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  auto recording = [&](int32_t channel) {
    mvdevsim::Recording r;
    r.channel = channel;
    r.start = DEVICE_TIME{static_cast<uint32_t>(today.tm_year + 1900), static_cast<uint32_t>(today.tm_mon + 1),
                          static_cast<uint32_t>(today.tm_mday), 8, 0, 0};
    r.seconds = 2;
    return r;
  };
  auto dev = mwtest::simDevice("rs", 4);
  dev.recordings = {recording(1), recording(3)};
  start({dev});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    dlg.LoginDeviceSync(0, dlg.FindDeviceItem(0));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    // The playback pages take the window's whole width, over the tree: the channel is chosen in
    // the tree first, then the playback page is opened.
    mw.m_treeDevice.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    mfc::processEvents(20);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 0)));
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_PLAYBACK));
    CDlgPlayRemoteFile& p = mw.m_pDlgPlayBack->m_dlgPlayRemoteFile;
    mwtest::waitFor([&] { return p.IsWindowVisible() && p.m_comboChannel.GetCount() == 4; }, 3000);
    ASSERT_TRUE(p.IsWindowVisible());
    ASSERT_EQ(p.m_comboChannel.GetCount(), 4);
    ASSERT_TRUE(sim::chooseComboItem(&p.m_comboChannel, 2));
    CWnd* search = p.GetDlgItem(IDC_PB_BTN_SEARCH);
    sim::click(search, POINT{10, 10});
    ASSERT_TRUE(mwtest::waitFor([&] { return !p.m_bSearching && p.m_listFile.GetItemCount() > 0; }));
    EXPECT_EQ(std::string(p.m_listFile.GetItemText(0, 0).GetString()).rfind("ch03_", 0), 0u);
    // Camera1 again in the tree (on the configuration page, where the tree is open to clicks):
    // the page opens again with its rows; Camera2 there: the channel 3 rows go.
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 0)));
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_PLAYBACK));
    mfc::processEvents(20);
    EXPECT_GT(p.m_listFile.GetItemCount(), 0);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 1)));
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_PLAYBACK));
    mfc::processEvents(20);
    EXPECT_EQ(p.m_listFile.GetItemCount(), 0);
    // The next search there lists channel 1's file.
    ASSERT_TRUE(sim::chooseComboItem(&p.m_comboChannel, 0));
    sim::click(search, POINT{10, 10});
    ASSERT_TRUE(mwtest::waitFor([&] { return !p.m_bSearching && p.m_listFile.GetItemCount() > 0; }));
    EXPECT_EQ(std::string(p.m_listFile.GetItemText(0, 0).GetString()).rfind("ch01_", 0), 0u);
  });
}

}  // namespace
