// The local configuration's 浏览 for the picture folder, as the user goes: the folder chooser's
// answer comes back in drive form, and a snapshot taken afterwards is a file in that folder. A
// folder outside every drive is refused with a box and the chooser comes again.
#include <commands_resource.h>
#include <dlg_local_config.h>
#include <dlg_output.h>
#include <mirovar_dlg.h>

#include <mfc/simulate.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "record_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
namespace fs = std::filesystem;
using mwtest::waitFor;

class FolderChooser : public mwtest::SimMainWindowTest {};

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  return names;
}

TEST_F(FolderChooser, APictureFolderChosenOnADriveTakesTheSnapshots) {
  recordtest::TempRoot root;
  const fs::path c = root.path() / "C";
  win::drives::set('C', c.string());
  mwtest::useClientDirsOnC();
  fs::create_directories(c / "DL2");
  const fs::path outside = root.path() / "elsewhere";
  fs::create_directories(outside);
  start({testsupport::simDevice("d0", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_LOCAL));
    CDlgLocalConfig& pane = *mw.m_pDlgLocalConfig;
    ASSERT_TRUE(pane.IsWindowVisible());
    // First a folder outside the drives: refused; then C:\DL2 as the chooser shows it.
    prompts_.folderAnswers = {outside.string(), (c / "DL2").string()};
    ASSERT_TRUE(sim::clickControl(&pane, IDC_LC_BROWSE_PICTURE));
    ASSERT_EQ(prompts_.folderRequests.size(), 2u);
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_NE(prompts_.boxes[0].text.find("所选文件夹不在本机的磁盘上"), std::string::npos) << prompts_.boxes[0].text;
    CString shown;
    pane.GetDlgItemText(IDC_LC_PICTURE_DIR, shown);
    EXPECT_EQ(std::string(shown.GetString()), "C:\\DL2");
    ASSERT_TRUE(sim::clickControl(&pane, IDC_LC_OK));
    EXPECT_STREQ(LOCAL_SETTINGS.pictureDir, "C:\\DL2");

    // Back on the preview page, the device's channels playing (a double click on it logs it in),
    // window 0 selected, the capture button.
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    mw.m_iCurWndIndex = 0;
    ASSERT_GE(g_OutputWindows[0].m_lPlayHandle, 0);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CAPTURE));
    EXPECT_TRUE(waitFor([&] { return !filesIn(c / "DL2").empty(); }, 20000)) << "nothing in C:\\DL2";
    const auto shots = filesIn(c / "DL2");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].rfind("Preview_127.0.0.1_01_", 0), 0u) << shots[0];
    EXPECT_EQ(shots[0].find('\\'), std::string::npos) << shots[0];
    for (const std::string& name : filesIn(c)) EXPECT_EQ(name.find("Preview"), std::string::npos) << name;
    dlg.StopAllPreviews();
  });
  win::drives::remove('C');
}

}  // namespace
