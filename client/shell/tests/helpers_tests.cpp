/*
 * Exercises the shell's helpers for address text, Base64, language choice, folder fields, the
 * alarm output list and local folders, largely by running small tables of inputs against expected
 * results. The address, Base64 and text tests work on local data alone. The folder field, alarm
 * output and folder creation tests go through the global client records, so each calls
 * ResetClientRecords first and does not depend on what ran before it.
 */
#include <shell/client_helpers.h>
#include <shell/client_records.h>

#include <win/files.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

TEST(ClientHelpers, CheckIPString) {
  const struct {
    const char* text;
    BOOL valid;
  } cases[] = {
      {"", TRUE},
      {"192.168.1.64", TRUE},
      {"0.0.0.0", TRUE},
      {"255.255.255.255", TRUE},
      {"1. 2.3.4", TRUE},  // a blank after a dot
      {"1.2.3", FALSE},
      {"1.2.3.256", FALSE},
      {"1.2.3.4.5", FALSE},
      {"1.2.3.a", FALSE},
      {"-1.2.3.4", FALSE},
      {"1..2.3", FALSE},
      {"001.002.003.004", TRUE},
      {"0001.002.003.0004", TRUE},  // 17 characters, numbers still in range
      {"00001.0002.0003.0004", FALSE},  // 20 characters
      {"host.example.com", FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckIPString(c.text), c.valid) << '"' << c.text << '"';
}

TEST(ClientHelpers, IPStringAndIntRoundTrip) {
  const struct {
    const char* text;
    uint32_t value;
    const char* back;
  } cases[] = {
      {"1.2.3.4", 0x01020304u, "1.2.3.4"},
      {"192.168.1.64", 0xC0A80140u, "192.168.1.64"},
      {"255.255.255.255", 0xFFFFFFFFu, "255.255.255.255"},
      {"0.0.0.0", 0u, "0.0.0.0"},
      {"10.x.3.4", 0x0A000304u, "10.0.3.4"},  // not a number counts as 0
      {"1.2", 0x01020000u, "1.2.0.0"},
      {"", 0u, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    int32_t v = IPStringToInt(c.text);
    EXPECT_EQ(static_cast<uint32_t>(v), c.value) << c.text;
    EXPECT_EQ(IPIntToString(v), c.back) << c.text;
  }
}

TEST(ClientHelpers, Base64Decode) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YQ==", "a"},
      {"YWJjZA", "abcd"},
      {"YWJjZ", "abc"},  // a single leftover symbol gives nothing
      {"OTQ2MTc=", "94617"},
      {"YW\r\nJj", "abc"},
      {"Y\xC3\xA9WJj", "abc"},  // bytes from 0x80 up are skipped
      {"!!!===", ""},
  };
  for (const auto& c : cases) {
    unsigned char buf[64] = {};
    int32_t n = Base64Decode(c.in.data(), static_cast<int32_t>(c.in.size()), buf, sizeof(buf));
    // The string is built from the returned count, so a wrong count fails even when the bytes are
    // right. For "YWJjZA", six symbols carry 36 bits, which gives four bytes and drops the last
    // four bits.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), c.out) << c.in;
    // Encodes the decoded text, not the input, since an input such as "YWJjZA" may lack its
    // padding.
    EXPECT_EQ(Base64Encode(c.out).size() % 4, 0u);
  }
  unsigned char buf[8] = {};
  EXPECT_EQ(Base64Decode(nullptr, 4, buf, 8), 0);
  EXPECT_EQ(Base64Decode("YWJj", 0, buf, 8), 0);
  EXPECT_EQ(Base64Decode("YWJj", 4, nullptr, 8), 0);
  EXPECT_EQ(Base64Encode("94617"), "OTQ2MTc=");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
}

TEST(ClientHelpers, Base64DecodeNeverWritesPastItsCapacity) {
  // 100 bytes encode to 136 characters, far more than the capacity of 10 given below. Three full
  // groups fill 9 bytes, so the decoder has to stop inside the fourth group. The last six bytes of
  // the buffer keep 0xEE as guards.
  std::string in = Base64Encode(std::string(100, 'x'));
  unsigned char buf[16];
  std::memset(buf, 0xEE, sizeof(buf));
  EXPECT_EQ(Base64Decode(in.data(), static_cast<int32_t>(in.size()), buf, 10), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], 'x');
  for (int i = 10; i < 16; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
}

TEST(ClientHelpers, SelectLangTextTakesTheChineseTextWithinTheBuffer) {
  char big[128];
  SelectLangText(big, "监听失败！", "Listen Failed");
  EXPECT_STREQ(big, "监听失败！");
  char small[4];
  // No size is passed, so the limit has to come from the array's type: four bytes leave room for
  // three characters and the terminator.
  SelectLangText(small, "abcdef", "x");
  EXPECT_STREQ(small, "abc");
  char pct[32];
  SelectLangText(pct, "%s%d", "x");  // copied as text, not used as a format
  EXPECT_STREQ(pct, "%s%d");
}

TEST(ClientHelpers, FolderFieldsRefuseLongPaths) {
  ResetClientRecords();
  EXPECT_TRUE(SetFolderField(LOCAL_SETTINGS.pictureDir, "D:\\Pictures"));
  EXPECT_STREQ(LOCAL_SETTINGS.pictureDir, "D:\\Pictures");
  EXPECT_TRUE(SetFolderField(LOCAL_SETTINGS.pictureDir, std::string(99, 'a')));
  EXPECT_FALSE(SetFolderField(LOCAL_SETTINGS.pictureDir, std::string(100, 'b')));
  // A refused path leaves the field as it was, neither cut short nor emptied.
  EXPECT_EQ(std::string(LOCAL_SETTINGS.pictureDir), std::string(99, 'a'));
}

TEST(ClientHelpers, AlarmOutTreeItems) {
  ResetClientRecords();
  DEVICE_RECORD& d = g_DeviceTable[3];
  d.deviceIndex = 3;
  d.channelCount = 4;
  d.alarmOutCount = 4;
  d.ipAlarmOutCfg.outputs[0].ipDeviceNumber = 1;
  d.ipAlarmOutCfg.outputs[5].ipDeviceNumber = 2;
  int32_t states[96] = {};
  states[1] = 1;
  // IP output i has its state at 32 + i and its item data at 1032 + i, so outputs[5] reads
  // states[37] and gives 1037. The 7 shows that a state other than 1 also counts as checked.
  states[37] = 7;
  auto items = AlarmOutTreeItems(3, states);
  const struct {
    const char* text;
    int32_t data;
    bool checked;
  } want[] = {
      {"AlarmOut1", 0, false},   {"AlarmOut2", 1, true},     {"AlarmOut3", 2, false},
      {"AlarmOut4", 3, false},   {"IPAlarmOut1", 1032, false}, {"IPAlarmOut6", 1037, true},
  };
  ASSERT_EQ(items.size(), std::size(want));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, want[i].text) << i;
    EXPECT_EQ(items[i].itemData, want[i].data) << i;
    EXPECT_EQ(items[i].checked, want[i].checked) << i;
  }
  EXPECT_TRUE(AlarmOutTreeItems(-1, states).empty());
  // Analog outputs above 32 hide the IP entries of the same index.
  d.alarmOutCount = 40;
  // With 40 analog outputs, the IP entries at 32 and 37 fall below 40 and vanish. outputs[9]
  // stands at 41 and stays, making 41 items.
  d.ipAlarmOutCfg.outputs[9].ipDeviceNumber = 1;
  items = AlarmOutTreeItems(3, states);
  EXPECT_EQ(items.size(), 41u);
  EXPECT_EQ(items[39].text, "AlarmOut40");
  EXPECT_EQ(items[40].text, "IPAlarmOut10");
  EXPECT_EQ(items[40].itemData, 1041);
}

TEST(ClientHelpers, CreateLocalDirsThroughTheDriveTable) {
  ResetClientRecords();
  auto root = std::filesystem::temp_directory_path() / ("mv_dirs_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // Paths on C: now resolve below the temporary root, so the folders are made there.
  win::drives::set('C', root.string());
  std::filesystem::create_directories(root / "Picture");
  CreateLocalDirs();
  EXPECT_TRUE(std::filesystem::is_directory(root / "DownLoad"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "Picture"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "SaveRemoteCfgFile"));
  // One level only: a folder whose parent is missing is not made.
  SetFolderField(LOCAL_SETTINGS.downloadDir, "C:\\a\\b");
  CreateLocalDirs();
  EXPECT_FALSE(std::filesystem::exists(root / "a"));
  // The checks above are EXPECT, not ASSERT, so a failed one still reaches this cleanup.
  win::drives::reload();
  std::filesystem::remove_all(root);
}

TEST(ClientHelpers, ModuleDirIsTheProgramFolder) {
  char dir[MAX_PATH];
  GetModuleDir(dir);
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(std::string(dir), exe.parent_path().string());
}

}  // namespace
