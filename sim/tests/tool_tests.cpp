// The front panel, configuration files and firmware upgrade: the network library against the
// simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvdevsim/tool_files.h>
#include <mvnet/channel_records.h>
#include <mvnet/proto_dev.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Every test gets three freshly started simulated devices and drive C: mapped to a temporary
// folder, so a file the library knows as C:\rec.cfg is the one read or written here through dir_.
// A test logs in with login(), acts through the MVNET_ calls, then asks the simulator for its
// records, counters and events, so an effect is checked on the device and not just by a return
// value. The simulator counts devices from 0, while the library works with the handles that logins
// return. Expected failures read MVNET_GetLastError straight after the call that failed, before
// another library call.
std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Device 0 ("rec") has an IP channel and reports type 3, device 1 ("nvr") is made with type 90,
// and device 2 ("small") has a layout that does not match device 0's. The tests rely on these
// differences, so changing one here changes what they prove.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mv_tool_tests_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would bring stale files into tests that
    // look at the folder's whole content.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win::drives::set('C', dir_.string());
    auto a = testsupport::simDevice("rec", 4);
    a.ipChannels = 1;
    auto b = testsupport::simDevice("nvr", 4, 90);
    b.address = "127.0.0.2";
    auto c = testsupport::simDevice("small", 2);
    c.address = "127.0.0.3";
    // The guest comes after the administrator, so it is entry 1 of the user table and the
    // administrator entry 0; takeRight() and the password cases count on that order.
    for (auto* d : {&a, &b, &c}) d->users.push_back({"guest", "54321"});
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{a, b, c}});
    ASSERT_TRUE(sim_->start());
    // A short restart keeps the tests that reboot a device well inside their 5000 ms waits.
    for (size_t i = 0; i < 3; ++i) sim_->setRestartDelayMs(i, 50);
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    // Tests leave logins open, so the library is shut down while the devices are still there, and
    // only then the simulator.
    MVNET_Cleanup();
    sim_->stop();
    win::drives::reload();
    fs::remove_all(dir_);
  }
  // Returns the library's handle, negative on failure; callers check it because some tests log in
  // expecting a changed password or reduced rights to count. The address comes from the device's
  // configuration, since each has its own loopback address.
  LONG login(size_t dev, const char* user = "admin", const char* password = "12345") {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30(sim_->device(dev).address.c_str(), sim_->port(dev), user, password, &info);
  }
  // A user entry's right byte switched off on the device.
  void takeRight(size_t dev, int entry, size_t right) {
    // The table is read, changed in one byte and stored whole, so the other users and rights stay
    // as they were. It goes through the simulator and needs no login.
    auto table = sim_->record(dev, MVNET_GET_USERCFG_V30, 0);
    table[mvnet::chanrec::userEntry(entry) + right] = 0;
    ASSERT_TRUE(sim_->setRecord(dev, MVNET_GET_USERCFG_V30, 0, table));
  }
  // Polls an upgrade until it ends; its last state and progress.
  std::pair<int, int> finish(LONG handle) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int state = MVNET_GetUpgradeState(handle);
    // State 2 means still running. If the ten seconds pass, 2 is returned, which no caller
    // expects, so a stuck upgrade fails its test instead of hanging it.
    while (state == 2 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      state = MVNET_GetUpgradeState(handle);
    }
    return {state, MVNET_GetUpgradeProgress(handle)};
  }
  // Reads the device's own record, so the answer does not depend on a login that a restart may
  // have ended.
  uint32_t softwareVersion(size_t dev) {
    auto rec = sim_->record(dev, MVNET_GET_DEVICECFG, 0);
    MVNET_DEVICECFG d{};
    std::memcpy(&d, rec.data(), sizeof(d));
    return d.softwareVersion;
  }
  // The same arguments give the same bytes, which lets a test build a pack again to work out the
  // hash it expects.
  std::vector<uint8_t> pack(uint32_t type, uint32_t version, uint32_t language = mvdevsim::kLanguageChinese,
                            size_t payload = 20000) {
    mvdevsim::FirmwarePack p;
    p.deviceType = type;
    p.version = version;
    p.language = language;
    p.buildDate = *mvdevsim::parseBuildDate("20260615");
    // The cast keeps the low byte: i = 37 gives 259, stored as 3. The pattern repeats every 256
    // bytes.
    for (size_t i = 0; i < payload; ++i) p.payload.push_back(static_cast<uint8_t>(i * 7));
    return mvdevsim::writeFirmwarePack(p);
  }
  fs::path dir_;
  std::unique_ptr<mvdevsim::Simulator> sim_;
};

TEST_F(ToolTest, KeysGoToTheDevicesLogAndThePanelLocks) {
  LONG id = login(0);
  ASSERT_GE(id, 0);
  for (int code : {1, 44, 24, 13}) EXPECT_TRUE(MVNET_ClickKey(id, code));
  EXPECT_FALSE(MVNET_ClickKey(id, 0));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  // Only the four accepted keys are logged, in the order sent; the refused 0 never got that far.
  EXPECT_EQ(sim_->keyLog(0), (std::vector<int>{1, 44, 24, 13}));
  EXPECT_TRUE(MVNET_LockPanel(id));
  EXPECT_TRUE(sim_->panelLocked(0));
  EXPECT_TRUE(MVNET_UnLockPanel(id));
  EXPECT_FALSE(sim_->panelLocked(0));
  // A handle no login returned, so the refusal is about the handle and not the key, which was
  // accepted above.
  EXPECT_FALSE(MVNET_ClickKey(id + 100, 1));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

TEST_F(ToolTest, AnExportedFileBringsAChangedRecordBackAndIsTheOwnersOnly) {
  LONG id = login(0);
  ASSERT_GE(id, 0);
  char name[] = "C:\\rec.cfg";
  ASSERT_TRUE(MVNET_GetConfigFile(id, name)) << MVNET_GetLastError();
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "rec.cfg").c_str(), &st), 0);
  // The mask leaves the permission bits: read and write for the owner, nothing for group or
  // others. The file carries the user table with its passwords.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Any other name here, such as a leftover temporary file, fails the test.
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "rec.cfg");
  auto file = mvdevsim::readConfigFile(readAll(dir_ / "rec.cfg"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->layout.deviceType, 3u);
  EXPECT_EQ(file->layout.ipChannels, 1u);

  const auto before = sim_->record(0, MVNET_GET_PICCFG_V30, 2);
  auto changed = before;
  // XOR with a non-zero value alters the byte whatever it held, so the import has a real
  // difference to undo.
  changed[100] ^= 0x5a;
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_PICCFG_V30, 2, changed));
  ASSERT_TRUE(MVNET_SetConfigFile(id, name)) << MVNET_GetLastError();
  EXPECT_EQ(sim_->record(0, MVNET_GET_PICCFG_V30, 2), before);
  EXPECT_EQ(sim_->configImports(0), 1);
  EXPECT_EQ(sim_->reboots(0), 0);
  EXPECT_TRUE(sim_->isUp(0));
}

TEST_F(ToolTest, AnImportIsCheckedWholeBeforeAnyRecordChanges) {
  LONG rec = login(0), small = login(2);
  ASSERT_GE(rec, 0);
  ASSERT_GE(small, 0);
  char name[] = "C:\\rec.cfg";
  ASSERT_TRUE(MVNET_GetConfigFile(rec, name));
  const auto good = readAll(dir_ / "rec.cfg");
  auto parsed = *mvdevsim::readConfigFile(good);
  // Taken after the export, so the comparison at the end counts only what the refused imports
  // wrote.
  const auto writesBefore = sim_->configWrites(0).size();
  auto unknownLast = parsed;  // the first records are good, the last names a channel not there
  unknownLast.records.push_back(unknownLast.records.front());
  // The file is encoded anew from the altered records, so it is well formed and only its last
  // record is wrong. A device that applied records as it read them would already have written the
  // earlier ones.
  unknownLast.records.back().channel = 60;
  auto cut = good;
  cut.resize(cut.size() - 40);
  auto flipped = good;
  flipped[200] ^= 1;
  // Each row is a file, the login it is sent through and the error due. The last row sends the
  // unaltered export to the small device, so there the fault lies in the pairing and not in the
  // bytes.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    LONG login;
    DWORD error;
  } cases[] = {
      {"unknown record", mvdevsim::writeConfigFile(unknownLast), rec, MVNET_CONFIG_FILE_BAD},
      {"cut", cut, rec, MVNET_CONFIG_FILE_BAD},
      {"one bit", flipped, rec, MVNET_CONFIG_FILE_BAD},
      {"other layout", good, small, MVNET_CONFIG_FILE_MISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(dir_ / "bad.cfg", c.bytes);
    char bad[] = "C:\\bad.cfg";
    EXPECT_FALSE(MVNET_SetConfigFile(c.login, bad));
    EXPECT_EQ(MVNET_GetLastError(), c.error);
  }
  EXPECT_EQ(sim_->configWrites(0).size(), writesBefore);
  EXPECT_EQ(sim_->configImports(0) + sim_->configImports(2), 0);
  char missing[] = "C:\\none.cfg";
  EXPECT_FALSE(MVNET_SetConfigFile(rec, missing));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_FILE_ERROR);
}

TEST_F(ToolTest, ImportNeedsTheSetParametersRightAndType90Restarts) {
  LONG nvr = login(1);
  ASSERT_GE(nvr, 0);
  char name[] = "C:\\nvr.cfg";
  ASSERT_TRUE(MVNET_GetConfigFile(nvr, name));
  // Entry 1 is the guest and 83 the set-parameters right. It is taken before the guest logs in, so
  // that login starts without it.
  takeRight(1, 1, 83);
  LONG guest = login(1, "guest", "54321");
  ASSERT_GE(guest, 0);
  EXPECT_FALSE(MVNET_SetConfigFile(guest, name));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  EXPECT_TRUE(MVNET_SetConfigFile(nvr, name));
  EXPECT_TRUE(sim_->waitUntilUp(1, 5000));
  EXPECT_EQ(sim_->configImports(1), 1);
  // One restart for the one accepted import; the guest's refused attempt caused none. The type 3
  // device takes a plain import without restarting.
  EXPECT_EQ(sim_->reboots(1), 1);
}

// Each record of an import is written as its own write would be, by the importing user: one
// record the user may not write refuses the whole file, and nothing changes.
TEST_F(ToolTest, AnImportIsRefusedWholeWhenTheUserMayNotWriteOneOfItsRecords) {
  using namespace mvnet::chanrec;
  LONG admin = login(0);
  ASSERT_GE(admin, 0);
  char name[] = "C:\\rec.cfg";
  ASSERT_TRUE(MVNET_GetConfigFile(admin, name));
  const auto exported = *mvdevsim::readConfigFile(readAll(dir_ / "rec.cfg"));
  // Both records are kept as they were, and every case starts from these copies, so no case builds
  // on another's changes.
  const auto users = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  const auto picture = sim_->record(0, MVNET_GET_PICCFG_V30, 2);
  const struct {
    const char* what;
    bool onlySetParameters;  // the guest keeps right 83 alone of the remote rights
    int passwordOf;          // the user entry whose password the file changes
    DWORD error;             // 0: imported
  } cases[] = {
      {"right 83 only, the administrator's password", true, 0, MVNET_NO_RIGHT},
      {"right 83 only, its own password (the IP channels need 92)", true, 1, MVNET_NO_RIGHT},
      {"every right, the administrator's password", false, 0, MVNET_NO_RIGHT},
      {"every right, its own password", false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = users;
    // Clears rights 80 to 93 except 83, which is 13 of the 14 bytes.
    if (c.onlySetParameters)
      for (size_t right = 80; right < 94; ++right)
        if (right != kRightSetParameters) table[userEntry(1) + right] = 0;
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_USERCFG_V30, 0, table));
    ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_PICCFG_V30, 2, picture));
    auto file = exported;
    // Built from the table the device now holds, so the password is the only difference the import
    // finds in the user record.
    auto wanted = table;
    // The whole field is zeroed first: the eight characters are copied without a terminator, and
    // nothing of the old password may remain behind them.
    std::fill_n(wanted.begin() + static_cast<std::ptrdiff_t>(userEntry(c.passwordOf) + kUserPassword),
                kUserPasswordSize, uint8_t{0});
    std::memcpy(wanted.data() + userEntry(c.passwordOf) + kUserPassword, "changed1", 8);
    for (auto& r : file.records) {
      if (r.command == MVNET_GET_USERCFG_V30) r.bytes = wanted;
      // A second change, unrelated to passwords. When the file is refused it must be missing too,
      // which shows that nothing was applied in part.
      if (r.command == MVNET_GET_PICCFG_V30 && r.channel == 2) r.bytes[100] ^= 0x5a;
    }
    writeAll(dir_ / "users.cfg", mvdevsim::writeConfigFile(file));
    LONG guest = login(0, "guest", "54321");
    ASSERT_GE(guest, 0);
    char users_cfg[] = "C:\\users.cfg";
    EXPECT_EQ(MVNET_SetConfigFile(guest, users_cfg), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(MVNET_GetLastError(), c.error);
      EXPECT_EQ(sim_->record(0, MVNET_GET_USERCFG_V30, 0), table);
      EXPECT_EQ(sim_->record(0, MVNET_GET_PICCFG_V30, 2), picture);
    } else {
      EXPECT_EQ(sim_->record(0, MVNET_GET_USERCFG_V30, 0), wanted);
      EXPECT_NE(sim_->record(0, MVNET_GET_PICCFG_V30, 2), picture);
      // Logging in with the new password shows the imported table is in force, not merely stored.
      EXPECT_GE(login(0, "guest", "changed1"), 0);
    }
    MVNET_Logout(guest);
  }
  // Four files were sent and one was accepted.
  EXPECT_EQ(sim_->configImports(0), 1);
}

// An imported IP-channel record marks its channels online and restarts the device for changed
// analogue enables, and a position record moves the dome, as their writes do.
TEST_F(ToolTest, AnImportedRecordHasTheEffectsOfItsWrite) {
  LONG admin = login(0);
  ASSERT_GE(admin, 0);
  char name[] = "C:\\rec.cfg";
  ASSERT_TRUE(MVNET_GetConfigFile(admin, name));
  auto file = *mvdevsim::readConfigFile(readAll(dir_ / "rec.cfg"));
  MVNET_IPPARACFG_V31 ip{};
  // Points into file.records and is used again for the second import, so no record may be added to
  // or removed from the vector in between.
  std::vector<uint8_t>* ipBytes = nullptr;
  for (auto& r : file.records) {
    if (r.command == MVNET_GET_IPPARACFG_V31) ipBytes = &r.bytes;
    if (r.command == MVNET_GET_PTZPOS && r.channel == 1) {
      const MVNET_PTZPOS go{1, 900, 300, 4};
      std::memcpy(r.bytes.data(), &go, sizeof(go));
    }
  }
  ASSERT_NE(ipBytes, nullptr);
  ASSERT_EQ(ipBytes->size(), sizeof(ip));
  // Starting from the exported values leaves the analogue enables unchanged, which is why the
  // first import must not restart the device.
  std::memcpy(&ip, ipBytes->data(), sizeof(ip));
  // The only IP channel comes from the simulated "nvr", its channel 3.
  std::memset(&ip.devices[0], 0, sizeof(ip.devices[0]));
  ip.devices[0].inUse = 1;
  std::strcpy(ip.devices[0].ipAddress, sim_->device(1).address.c_str());
  ip.devices[0].port = sim_->port(1);
  // The first byte is sent as 0 and expected back as 1 below: the device sets it once the channel
  // is online.
  ip.channels[0] = {0, 1, 3, {}};
  std::memcpy(ipBytes->data(), &ip, sizeof(ip));
  writeAll(dir_ / "ip.cfg", mvdevsim::writeConfigFile(file));
  char ipCfg[] = "C:\\ip.cfg";
  ASSERT_TRUE(MVNET_SetConfigFile(admin, ipCfg)) << MVNET_GetLastError();
  EXPECT_EQ(sim_->record(0, MVNET_GET_IPPARACFG_V31, 0)[offsetof(MVNET_IPPARACFG_V31, channels)], 1);
  MVNET_PTZPOS at{};
  ASSERT_TRUE(MVNET_GetDVRConfig(admin, MVNET_GET_PTZPOS, 1, &at, sizeof(at), nullptr));
  EXPECT_EQ(at.pan, 900);
  EXPECT_EQ(at.tilt, 300);
  EXPECT_EQ(at.zoom, 4);
  EXPECT_EQ(sim_->reboots(0), 0);

  // Switches off the third analogue channel, the one change from the file just imported, so the
  // single restart can only come from it.
  ip.analogEnable[2] = 0;
  std::memcpy(ipBytes->data(), &ip, sizeof(ip));
  writeAll(dir_ / "ip.cfg", mvdevsim::writeConfigFile(file));
  ASSERT_TRUE(MVNET_SetConfigFile(admin, ipCfg)) << MVNET_GetLastError();
  EXPECT_TRUE(sim_->waitUntilUp(0, 5000));
  EXPECT_EQ(sim_->reboots(0), 1);
  EXPECT_EQ(sim_->record(0, MVNET_GET_IPPARACFG_V31, 0)[offsetof(MVNET_IPPARACFG_V31, analogEnable) + 2], 0);
}

TEST_F(ToolTest, UpgradeEndStatesAndTheVersionAfterTheRestart) {
  sim_->setUpgradeStepMs(0, 5);
  LONG id = login(0);
  ASSERT_GE(id, 0);
  const uint32_t oldVersion = softwareVersion(0);
  // Major version in the upper 16 bits, minor in the lower: 3.7 is 196615.
  const uint32_t newVersion = 3 << 16 | 7;
  auto corrupt = pack(3, newVersion);
  // The payload runs to the end of the pack, so this damages payload and leaves the header whole.
  corrupt[corrupt.size() - 3] ^= 0x10;
  // The good pack comes last because it raises the version; the rows before it expect the old one.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int state;
    uint32_t version;
  } cases[] = {
      {"corrupted", corrupt, 3, oldVersion},
      {"other device type", pack(40, newVersion), 3, oldVersion},
      {"other language", pack(3, newVersion, mvdevsim::kLanguageEnglish), 5, oldVersion},
      {"good", pack(3, newVersion), 1, newVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(dir_ / "fw.pack", c.bytes);
    char name[] = "C:\\fw.pack";
    LONG h = MVNET_Upgrade(id, name);
    // A pack the device will reject still gets a handle; the verdict arrives later as the
    // upgrade's state.
    ASSERT_GE(h, 0) << MVNET_GetLastError();
    auto [state, progress] = finish(h);
    EXPECT_EQ(state, c.state);
    if (c.state == 1) EXPECT_EQ(progress, 100);
    EXPECT_TRUE(MVNET_CloseUpgradeHandle(h));
    EXPECT_EQ(MVNET_GetUpgradeState(h), -1);
    ASSERT_TRUE(sim_->waitUntilUp(0, 5000));
    EXPECT_EQ(softwareVersion(0), c.version);
  }
  const auto fw = sim_->firmware(0);
  EXPECT_EQ(fw.installs, 1);
  // One install and one restart over all four packs, so the rejected ones caused neither.
  EXPECT_EQ(sim_->reboots(0), 1);
  EXPECT_EQ(fw.payloadBytes, 20000u);
  const auto good = pack(3, newVersion);
  EXPECT_EQ(fw.payloadSha256, mvdevsim::sha256(std::span(good).subspan(mvdevsim::kFirmwareHeaderSize)));
}

TEST_F(ToolTest, AnUpgradeWhoseLinkDropsEndsInState4AndABusyOneIsNotClosed) {
  // Slow steps keep the upgrade running through the busy checks and until the link is dropped.
  sim_->setUpgradeStepMs(0, 200);
  LONG id = login(0);
  ASSERT_GE(id, 0);
  writeAll(dir_ / "fw.pack", pack(3, 3 << 16));
  char name[] = "C:\\fw.pack";
  LONG h = MVNET_Upgrade(id, name);
  ASSERT_GE(h, 0);
  EXPECT_EQ(MVNET_Upgrade(id, name), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_UPGRADE_BUSY);
  EXPECT_FALSE(MVNET_CloseUpgradeHandle(h));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_UPGRADE_BUSY);
  // Dropped once the device is upgrading.
  const auto started = [&] {
    auto ev = sim_->events(0);
    return std::any_of(ev.begin(), ev.end(), [](const mvdevsim::Event& e) {
      return e.kind == mvdevsim::Event::DeviceRequest &&
             e.command == static_cast<uint32_t>(mvnet::proto::DeviceOp::StartUpgrade) && e.status == 0;
    });
  };
  // At most 500 waits of 10 ms, about five seconds; the assertion after it tells a timeout from
  // success.
  for (int i = 0; i < 500 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(started());
  sim_->dropLinks(0);
  EXPECT_EQ(finish(h).first, 4);
  EXPECT_TRUE(MVNET_CloseUpgradeHandle(h));
  EXPECT_EQ(sim_->firmware(0).installs, 0);
}

TEST_F(ToolTest, UpgradeNeedsItsRightAndAFileWithBytes) {
  writeAll(dir_ / "empty.pack", {});
  char empty[] = "C:\\empty.pack", missing[] = "C:\\none.pack", good[] = "C:\\fw.pack";
  writeAll(dir_ / "fw.pack", pack(3, 3 << 16));
  LONG id = login(0);
  // An empty file and a missing one both fail before a handle exists, each with its own error.
  EXPECT_EQ(MVNET_Upgrade(id, empty), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  EXPECT_EQ(MVNET_Upgrade(id, missing), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_FILE_ERROR);
  takeRight(0, 1, 85);
  LONG guest = login(0, "guest", "54321");
  ASSERT_GE(guest, 0);
  // The missing right does not stop the call itself: a handle comes back and the refusal shows as
  // state 3, as for a rejected pack.
  LONG h = MVNET_Upgrade(guest, good);
  ASSERT_GE(h, 0);
  EXPECT_EQ(finish(h).first, 3);
  EXPECT_EQ(sim_->firmware(0).installs, 0);
  EXPECT_TRUE(MVNET_SetNetworkEnvironment(1));
  EXPECT_FALSE(MVNET_SetNetworkEnvironment(2));
  EXPECT_TRUE(MVNET_SetNetworkEnvironment(0));
}

TEST_F(ToolTest, MkfwpackMakesPacksTheDeviceTakes) {
  writeAll(dir_ / "payload.bin", std::vector<uint8_t>(5000, 0x3c));
  // MKFWPACK is a macro from the build that holds the path of the tool to run.
  const std::string tool = MKFWPACK;
  auto run = [&](const std::string& args) {
    // Zero means the tool ran and exited with 0. Its error output is dropped, as the first three
    // runs are meant to fail.
    return std::system((tool + " " + args + " 2>/dev/null").c_str());
  };
  const std::string in = (dir_ / "payload.bin").string(), out = (dir_ / "made.pack").string();
  EXPECT_NE(run("--version 2.0 " + in + " " + out), 0);  // no type
  EXPECT_NE(run("--type 3 --version x " + in + " " + out), 0);
  EXPECT_NE(run("--type 3 --version 2.0 --language de " + in + " " + out), 0);
  // The tool checks its arguments before it opens the output, so the refused runs leave no file.
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(run("--type 3 --version 5.4 --date 20261231 --language cn " + in + " " + out), 0);
  auto pack = mvdevsim::readFirmwarePack(readAll(out));
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->deviceType, 3u);
  EXPECT_EQ(pack->version, 5u << 16 | 4);
  // Year since 2000, month and day in falling bytes: 2026-12-31 gives 26, 12 and 31.
  EXPECT_EQ(pack->buildDate, 26u << 16 | 12 << 8 | 31);
  sim_->setUpgradeStepMs(0, 0);
  LONG id = login(0);
  char name[] = "C:\\made.pack";
  LONG h = MVNET_Upgrade(id, name);
  ASSERT_GE(h, 0);
  EXPECT_EQ(finish(h).first, 1);
  // Hashing the original bytes shows the payload went through tool, library and device unchanged.
  EXPECT_EQ(sim_->firmware(0).payloadSha256, mvdevsim::sha256(std::vector<uint8_t>(5000, 0x3c)));
  ASSERT_TRUE(sim_->waitUntilUp(0, 5000));
  EXPECT_EQ(softwareVersion(0), 5u << 16 | 4);
}

TEST_F(ToolTest, ArmingNeedsTheAlarmUploadRight) {
  // Right 88 is the one arming asks for; only the guest loses it, so the administrator can still
  // arm below.
  takeRight(0, 1, 88);
  LONG guest = login(0, "guest", "54321");
  ASSERT_GE(guest, 0);
  EXPECT_EQ(MVNET_SetupAlarmChan_V30(guest), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  LONG admin = login(0);
  LONG arm = MVNET_SetupAlarmChan_V30(admin);
  EXPECT_GE(arm, 0);
  EXPECT_TRUE(MVNET_CloseAlarmChan_V30(arm));
}

}  // namespace
