// Configuration files and firmware upgrade against the simulator.
#include <dlg_config_file.h>
#include <dlg_upgrade.h>
#include <tools_resource.h>

#include <mvdevsim/tool_files.h>
#include <mvnet/proto_dev.h>
#include <win/clock.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tools_fixture.h"

namespace {

using namespace tools_tests;
namespace sim = mfc::simulate;

// The stream is closed when the function returns, so the file is complete for the next reader. An
// empty vector leaves an empty file.
void writeAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Files : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // dir_ stands for drive C: in these tests, so the client's C:\Cfg is this directory.
    fs::create_directories(dir_ / "Cfg");
    std::snprintf(LOCAL_SETTINGS.configFileDir, sizeof(LOCAL_SETTINGS.configFileDir), "C:\\Cfg");
  }
};

TEST_F(Files, ExportChangeImportBringsTheRecordBack) {
  // Kept to compare with the device's record after the import.
  const auto before = sim_->record(0, MVNET_GET_PICCFG_V30, 1);
  CDlgConfigFile dlg;
  run<CDlgConfigFile>(dlg, IDD_DLG_CONFIG_FILE, [&](CDlgConfigFile& d) {
    auto it = items(d.m_tree);
    ASSERT_EQ(it.size(), 4u);
    EXPECT_FALSE(enabled(d, IDC_CF_EXPORT));
    // A device not logged in names nothing and leaves export off.
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[3]));
    EXPECT_EQ(text(d, IDC_CF_EXPORT_NAME), "");
    EXPECT_FALSE(enabled(d, IDC_CF_EXPORT));
    EXPECT_EQ(checks(d.m_tree), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[1]));
    EXPECT_EQ(text(d, IDC_CF_DEVICE), "rec--127.0.0.1");
    EXPECT_EQ(text(d, IDC_CF_EXPORT_NAME), "C:\\Cfg\\rec.cfg");
    ASSERT_TRUE(enabled(d, IDC_CF_EXPORT));
    click(d, IDC_CF_EXPORT);
    EXPECT_EQ(boxes().back(), "获取成功!");
    // A successful export also fills in the import file, which is why the import below needs no
    // typing.
    EXPECT_EQ(text(d, IDC_CF_IMPORT_FILE), "C:\\Cfg\\rec.cfg");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "Cfg" / "rec.cfg").c_str(), &st), 0);
    // Only the owner may read or write the exported configuration.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly one entry: the export leaves no temporary file beside rec.cfg.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Cfg"), fs::directory_iterator()), 1);

    auto changed = before;
    // XOR with a nonzero value changes the byte whatever it held, so the import has a real
    // difference to undo.
    changed[64] ^= 0x33;
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_PICCFG_V30, 1, changed));
    click(d, IDC_CF_IMPORT);  // rec is checked (its label was clicked)
    EXPECT_EQ(boxes().back(), "导入成功!");
    EXPECT_EQ(sim_->record(0, MVNET_GET_PICCFG_V30, 1), before);
    // Nothing checked: nothing imported.
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[1]));
    click(d, IDC_CF_IMPORT);
    EXPECT_EQ(boxes().back(), "未成功导入!");
    // Still the one import from before: the attempt with nothing checked did not reach the device.
    EXPECT_EQ(sim_->configImports(0), 1);
  });
  EXPECT_TRUE(logged(1, "MVNET_GetConfigFile C:\\Cfg\\rec.cfg"));
  EXPECT_TRUE(logged(1, "MVNET_SetConfigFile"));
}

TEST_F(Files, AType90DeviceWarnsOfItsRestartAndBadInputChangesNothing) {
  char name[] = "C:\\Cfg\\nvr.cfg";
  // Exported through the library directly, so that a valid file for this device exists before the
  // dialog opens. The call takes a non-const char*, hence the array.
  ASSERT_TRUE(MVNET_GetConfigFile(g_DeviceTable[1].loginId, name));
  CDlgConfigFile dlg;
  run<CDlgConfigFile>(dlg, IDD_DLG_CONFIG_FILE, [&](CDlgConfigFile& d) {
    auto it = items(d.m_tree);
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[2], sim::Button::Left, true));
    ASSERT_EQ(checks(d.m_tree), (std::vector<int>{0, 0, 1, 0}));
    // No file yet: the warning first, then the box; nothing is sent.
    prompts_.boxAnswers.push_back(IDOK);
    click(d, IDC_CF_IMPORT);
    ASSERT_GE(boxes().size(), 2u);
    // The warning is second to last and the box about the missing file last, which proves their
    // order.
    EXPECT_EQ(boxes()[boxes().size() - 2], "导入配置参数后设备将自动重启!");
    EXPECT_EQ(prompts_.boxes[prompts_.boxes.size() - 2].caption, "Warning");
    EXPECT_EQ(boxes().back(), "选择一个文件!");
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_CF_IMPORT_FILE)), name);
    prompts_.boxAnswers.push_back(IDCANCEL);
    const size_t shown = boxes().size();
    click(d, IDC_CF_IMPORT);
    // Exactly one more box means that Cancel ended the import without any result box.
    EXPECT_EQ(boxes().size(), shown + 1);  // the warning only
    EXPECT_EQ(sim_->configImports(1), 0);
    prompts_.boxAnswers.push_back(IDOK);
    click(d, IDC_CF_IMPORT);
    EXPECT_EQ(boxes().back(), "导入成功!");
    EXPECT_EQ(sim_->configImports(1), 1);
    EXPECT_EQ(sim_->reboots(1), 1);
    // An export name too long for the library is refused with a box; nothing is written.
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[1]));
    // The prefix has 7 characters, so the whole name has 257.
    sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_CF_EXPORT_NAME)), ("C:\\Cfg\\" + std::string(250, 'x')).c_str());
    click(d, IDC_CF_EXPORT);
    EXPECT_EQ(boxes().back(), "文件路径过长!");
  });
  // The one file is nvr.cfg from the start of the test; the refused export created nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Cfg"), fs::directory_iterator()), 1);
}

// --- upgrade ---

class Upgrade : public ToolsTest {
 protected:
  static constexpr uint32_t kStartUpgrade = static_cast<uint32_t>(mvnet::proto::DeviceOp::StartUpgrade);
  void SetUp() override {
    ToolsTest::SetUp();
    // The dialog's timer follows this manual clock, while the library's transfer runs in real
    // time. tickUntilIdle has to move both along.
    win::clock::useManual(1000, 1772874302000LL);
    sim_->setUpgradeStepMs(0, 1);
  }
  // Writes a pack into the directory that the dialog sees as C:\. `corrupt` flips one bit in the
  // middle after the pack has been built, so its contents no longer match what was packed.
  void writePack(const std::string& name, uint32_t version, uint32_t language = mvdevsim::kLanguageChinese,
                 bool corrupt = false) {
    mvdevsim::FirmwarePack p;
    p.deviceType = 3;
    p.version = version;
    p.language = language;
    p.payload.assign(9000, 0xA5);
    auto bytes = mvdevsim::writeFirmwarePack(p);
    if (corrupt) bytes[bytes.size() / 2] ^= 1;
    writeAll(dir_ / name, bytes);
  }
  // Asks the simulated device and not the dialog, so it shows whether the firmware was really
  // installed.
  uint32_t version() {
    auto rec = sim_->record(0, MVNET_GET_DEVICECFG, 0);
    MVNET_DEVICECFG d{};
    std::memcpy(&d, rec.data(), sizeof(d));
    return d.softwareVersion;
  }
  // Ticks timer 6 until the dialog's upgrade has ended.
  static bool tickUntilIdle(CDlgUpgrade& d) {
    // Bounded at 400 rounds, which is 200 seconds of manual time but at least 2 seconds of real
    // time. False means that the upgrade was still running at the end.
    for (int i = 0; i < 400 && d.m_bUpgrading; ++i) {
      win::clock::advance(500);
      mfc::processEvents(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the library's thread works in real time
    }
    return !d.m_bUpgrading;
  }
  // True only when all three are enabled, so a false result proves just that at least one is off.
  static bool buttonsOn(CDialog& d) {
    return enabled(d, IDC_UG_UPGRADE) && enabled(d, IDC_UG_EXIT) && enabled(d, IDC_UG_BROWSE);
  }
};

TEST_F(Upgrade, EndStatesShowTheirTextsAndFreeTheButtons) {
  // The shift binds before the OR: 4 << 16 | 2 is 262144 + 2 = 262146.
  const uint32_t oldVersion = version(), newVersion = 4 << 16 | 2;
  writePack("good.pack", newVersion);
  writePack("bad.pack", newVersion, mvdevsim::kLanguageChinese, true);
  writePack("en.pack", newVersion, mvdevsim::kLanguageEnglish);
  // The order matters: only the last case installs, so the ones before it can expect oldVersion. A
  // bar of -1 means the progress position is not checked.
  const struct {
    const char* file;
    std::optional<int32_t> forced;  // the state the device reports instead of its own
    bool dropLink;
    const char* status;  // what the status line ends with; null: an upgrading text stays
    bool failureBox;
    int bar;
    uint32_t version;
  } cases[] = {
      {"C:\\bad.pack", std::nullopt, false, "状态：升级设备失败", false, -1, oldVersion},
      {"C:\\en.pack", std::nullopt, false, "状态：升级文件语言版本不匹配", false, -1, oldVersion},
      {"C:\\good.pack", 0, false, nullptr, false, -1, oldVersion},
      {"C:\\good.pack", -1, false, nullptr, true, -1, oldVersion},
      {"C:\\good.pack", std::nullopt, true, "状态：网络断开,状态未知", false, -1, oldVersion},
      {"C:\\good.pack", std::nullopt, false, "状态：升级设备成功", false, 100, newVersion},
  };
  for (const auto& c : cases) {
    // A case without a status text must have a forced state, since this line dereferences it.
    SCOPED_TRACE(std::string(c.file) + " " + (c.status ? c.status : std::to_string(*c.forced)));
    // Set in each case, so a nullopt also clears the state forced by the case before.
    sim_->setUpgradeOutcome(0, c.forced);
    // The long step keeps the device in the middle of its upgrade until the link is dropped.
    sim_->setUpgradeStepMs(0, c.dropLink ? 60000 : 1);
    const size_t boxesBefore = boxes().size();
    CDlgUpgrade dlg;
    dlg.m_iDeviceIndex = 0;
    dlg.m_lLoginID = g_DeviceTable[0].loginId;
    run<CDlgUpgrade>(dlg, IDD_DLG_UPGRADE, [&](CDlgUpgrade& d) {
      EXPECT_FALSE(d.GetDlgItem(IDC_UG_STATUS)->IsWindowVisible());
      EXPECT_EQ(text(d, IDC_UG_FILE), "c:\\fwpack");
      sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_UG_FILE)), c.file);
      // Requests add up over the cases, so the wait below looks for a count above this one and not
      // for any start.
      const size_t startsBefore = requests(0, kStartUpgrade);
      click(d, IDC_UG_UPGRADE);
      ASSERT_TRUE(d.m_bUpgrading);
      EXPECT_FALSE(buttonsOn(d));
      if (c.dropLink) {
        // Dropped once the device is upgrading.
        ASSERT_TRUE(mfc::pumpUntil([&] { return requests(0, kStartUpgrade) > startsBefore; }, 5000));
        sim_->dropLinks(0);
      }
      ASSERT_TRUE(tickUntilIdle(d));
      if (c.status)
        EXPECT_EQ(text(d, IDC_UG_STATUS), c.status);
      else
        EXPECT_EQ(text(d, IDC_UG_STATUS).rfind("状态：正在升级", 0), 0u) << text(d, IDC_UG_STATUS);
      // Each way of ending, failure included, must give the buttons back and clear the handle, or
      // the dialog could be neither used again nor closed.
      EXPECT_TRUE(buttonsOn(d));
      EXPECT_EQ(d.m_lUpgradeHandle, -1);
      if (c.bar >= 0) EXPECT_EQ(static_cast<CProgressCtrl*>(d.GetDlgItem(IDC_UG_PROGRESS))->GetPos(), c.bar);
      // Later ticks find nothing to do: no second box.
      win::clock::advance(1500);
      // The timer would be due again here; a dialog still handling the ended upgrade would add a
      // box and break the count below.
      mfc::processEvents(20);
    });
    const auto b = boxes();
    ASSERT_EQ(b.size(), boxesBefore + (c.failureBox ? 1 : 0));
    if (c.failureBox) EXPECT_EQ(b.back(), "升级失败");
    // A device that has installed new firmware restarts, so the version is read only once it is
    // up.
    ASSERT_TRUE(sim_->waitUntilUp(0, 5000));
    EXPECT_EQ(version(), c.version);
    // The login comes back after the device's restart or a dropped link.
    ASSERT_TRUE(mfc::pumpUntil([&] { return MVNET_ClickKey(g_DeviceTable[0].loginId, 1) != FALSE; }, 10000));
  }
  // Six upgrades were started, and only the good pack with no forced state and no dropped link was
  // installed.
  EXPECT_EQ(sim_->firmware(0).installs, 1);
}

TEST_F(Upgrade, BadFilesAndPathsGetTheirBoxesAndStartNothing) {
  writeAll(dir_ / "empty.pack", {});
  const struct {
    std::string path;
    const char* box;
  } cases[] = {
      {"C:\\none.pack", "打开文件失败或无此文件"},
      {"C:\\empty.pack", "升级文件为空"},
      {"C:\\" + std::string(97, 'p'), "文件路径过长!"},
  };
  // One dialog serves all three paths, so each refusal must leave it ready for the next. The last
  // path is 3 + 97 = 100 characters long.
  CDlgUpgrade dlg;
  dlg.m_iDeviceIndex = 0;
  dlg.m_lLoginID = g_DeviceTable[0].loginId;
  run<CDlgUpgrade>(dlg, IDD_DLG_UPGRADE, [&](CDlgUpgrade& d) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      sim::typeText(static_cast<CEdit*>(d.GetDlgItem(IDC_UG_FILE)), c.path.c_str());
      click(d, IDC_UG_UPGRADE);
      EXPECT_EQ(boxes().back(), c.box);
      EXPECT_FALSE(d.m_bUpgrading);
      EXPECT_TRUE(buttonsOn(d));
    }
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_UG_NET_ENV)), 1));
    click(d, IDC_UG_SET_ENV);
  });
  // The count is 0 for the whole test: each file was refused before any transfer to the device
  // began.
  EXPECT_EQ(requests(0, static_cast<uint32_t>(mvnet::proto::DeviceOp::PutBegin)), 0u);
  EXPECT_TRUE(logged(1, "MVNET_SetNetworkEnvironment[1]"));
  // The setting takes no login and belongs to the library as a whole, so it is put back for the
  // tests that run later in this process.
  MVNET_SetNetworkEnvironment(0);
}

}  // namespace
