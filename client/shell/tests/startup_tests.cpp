#include <shell/client_helpers.h>
#include <shell/startup.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Passed already encoded, because ParseCommandLine hands the default on unchanged, in the same
// form as a password given on the line.
const std::string kDefaultPw = Base64Encode("94617");

TEST(CommandLine, ValuesDefaultsAndResolution) {
  const struct {
    const char* line;
    const char* address, *name, *password, *port, *flag;
    // Null and the empty string differ here: null means the resolver must not be called, while ""
    // means it is called once with an empty name, as happens for an empty line.
    const char* resolved;  // name handed to the resolver, null = none
  } cases[] = {
      {"192.168.1.64 Front", "192.168.1.64", "Front", "OTQ2MTc=", "8000", "1", nullptr},
      {"10.0.0.1 n cGFzcw== 8001 0", "10.0.0.1", "n", "cGFzcw==", "8001", "0", nullptr},
      // Two blanks: an empty name takes its default and the next word is the password.
      {"10.0.0.1  cGFzcw==", "10.0.0.1", "网吧", "cGFzcw==", "8000", "1", nullptr},
      // The flag is everything after the fourth blank, trimmed.
      {"10.0.0.1 n p 80 0 extra ", "10.0.0.1", "n", "p", "80", "0 extra", nullptr},
      {"10.0.0.1 n p 80  ", "10.0.0.1", "n", "p", "80", "1", nullptr},
      {"1.2.3.256 x", "203.0.113.9", "x", "OTQ2MTc=", "8000", "1", "1.2.3.256"},
      {"dvr.local x", "203.0.113.9", "x", "OTQ2MTc=", "8000", "1", "dvr.local"},
      {"nohost x", "0.0.0.0", "x", "OTQ2MTc=", "8000", "1", "nohost"},
      {"", "203.0.113.9", "网吧", "OTQ2MTc=", "8000", "1", ""},
      {"1.2.3.4\t x", "1.2.3.4", "x", "OTQ2MTc=", "8000", "1", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // An empty answer stands for a failed lookup, for which the parser falls back to 0.0.0.0. The
    // other names get one fixed address, which shows that the result came from here.
    auto resolver = [&](const std::string& n) {
      asked.push_back(n);
      return n == "nohost" ? std::string() : std::string("203.0.113.9");
    };
    COMMAND_LINE_VALUES v = ParseCommandLine(c.line, kDefaultPw, resolver);
    EXPECT_EQ(v.address, c.address) << c.line;
    EXPECT_EQ(v.name, c.name) << c.line;
    EXPECT_EQ(v.password, c.password) << c.line;
    EXPECT_EQ(v.port, c.port) << c.line;
    EXPECT_EQ(v.flag, c.flag) << c.line;
    if (c.resolved) {
      ASSERT_EQ(asked.size(), 1u) << c.line;
      EXPECT_EQ(asked[0], c.resolved) << c.line;
    } else {
      EXPECT_TRUE(asked.empty()) << c.line;
    }
  }
}

TEST(CommandLine, DottedAddressPattern) {
  const struct {
    const char* text;
    bool dotted;
  } cases[] = {
      {"1.2.3.4", true},     {"255.255.255.255", true}, {"1.2.3.4 ", true},
      {"1.2.3.4x", false},   {"1.2.3", false},          {"256.1.1.1", false},
      {"1234.1.1.1", false}, {"a.b.c.d", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDottedAddress(c.text), c.dotted) << c.text;
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test runs at the same time out of each other's folders. A
    // leftover folder of the same name is removed first, since some tests begin by expecting no
    // file.
    dir_ = std::filesystem::temp_directory_path() /
           ("mv_startup_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Replaces the file's former content. The stream is a temporary that closes at the end of the
  // statement, so the text is on file before the next read.
  void write(const char* name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::filesystem::path dir_;
};

TEST_F(FolderTest, DVRInfoReadsUserAndPassword) {
  EXPECT_EQ(ReadDVRInfo(dir_.string()).user, "");  // no file: empty, silently
  write("DVRInfo", "[DVRInfo]\nUser = admin\nPassword=MTIzNDU=\n");
  DVR_INFO info = ReadDVRInfo(dir_.string());
  // The blanks around the equals sign are dropped. The password is returned still in Base64,
  // unlike the plain one in MV08.ini.
  EXPECT_EQ(info.user, "admin");
  EXPECT_EQ(info.passwordBase64, "MTIzNDU=");
  // The same key under another section must not be picked up.
  write("DVRInfo", "[Other]\nUser=x\n");
  EXPECT_EQ(ReadDVRInfo(dir_.string()).user, "");
}

TEST_F(FolderTest, DefaultPasswordIsASetting) {
  EXPECT_EQ(client::loadClientSettings(dir_.string()).defaultDevicePassword, "");
  write("MV08.ini", "[Client]\nDefaultDevicePassword=94617\nDefaultDeviceAddress=127.0.0.2\n");
  auto s = client::loadClientSettings(dir_.string());
  EXPECT_EQ(s.defaultDevicePassword, "94617");
  EXPECT_EQ(s.defaultDeviceAddress, "127.0.0.2");
}

// Reads the real folder named by the build, so changing the default in that file means changing
// this test as well.
TEST(ClientSettingsFile, ShippedFileHoldsTheDefaultPassword) {
  auto s = client::loadClientSettings(MV_CLIENT_SHELL_DIR);
  EXPECT_EQ(s.defaultDevicePassword, "94617");
}

}  // namespace
