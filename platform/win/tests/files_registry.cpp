// The read-only registry over a file.
#include <gtest/gtest.h>

#include <win/win.h>

#include "files_fixture.h"

namespace {

using wintest::TempDir;

// Device0 has no section of its own and exists only through Deep. device1 differs from Device1
// only in case, so it must not count as another subkey.
const char kRegistry[] =
    "; test registry\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\n"
    "\"DisableDialogBox\"=dword:00000001\n"
    "\"Title\"=\"say \\\"hi\\\" C:\\\\x\"\n"
    "\"~MHz\"=dword:00000BB8\n"
    "@=\"default\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\Device1]\n"
    "\"CacheOption\"=dword:1f\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\DLLpath]\n"
    "\"0\"=\"a.dll\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\Device0\\Deep]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\device1\\More]\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\Product]\n"
    "\"User\"=dword:00000002\n";

// The registry file is chosen for the whole process, not for one fixture, so SetUp sets it before
// each test and TearDown sets it again while dir still exists.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::writeFile(dir / "reg.txt", kRegistry);
    win::registry::setFile(dir / "reg.txt");
  }
  void TearDown() override { win::registry::setFile(""); }
  // A failed open is reported with its path but does not end the test. The caller closes the key.
  HKEY open(const char* path, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(root, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
    return key;
  }
  DWORD dword(HKEY key, const char* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    return value;
  }
  TempDir dir;
};

TEST_F(RegistryTest, ReadsDwordsAndStrings) {
  HKEY key = open("software\\VENDOR\\product");  // key paths without case
  EXPECT_EQ(dword(key, "DisableDialogBox"), 1u);
  // Value names ignore case as well, and the digits after dword: are hexadecimal: 00000BB8 is
  // 3000.
  EXPECT_EQ(dword(key, "~mhz"), 3000u);

  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueEx(key, "Title", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size only
  const std::string title = "say \"hi\" C:\\x";
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, title.size() + 1);  // with its NUL

  char small[4];
  size = sizeof small;
  // The text has 13 characters and needs 14 bytes. With room for 4 the call fails but still
  // reports the size needed, so a caller can retry with enough room.
  EXPECT_EQ(RegQueryValueEx(key, "Title", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, title.size() + 1);

  char buf[64];
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueEx(key, "Title", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, title.c_str());
  size = sizeof buf;
  // A null value name reads the default value, the one written with @ in the file.
  ASSERT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "default");

  size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(key, "Absent", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueEx(key, "CacheOption", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // a subkey's
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SubkeysOpenRelativeAndEnumerateInFileOrder) {
  HKEY key = open("SOFTWARE\\Vendor\\Product");
  std::vector<std::string> names;
  char name[32];
  // Only ERROR_NO_MORE_ITEMS ends the listing normally; on another error ASSERT_EQ leaves the
  // test, so the loop cannot run on for ever.
  for (DWORD i = 0;; ++i) {
    // The call overwrites size with the length of the name, so the full room has to be set again
    // in each round.
    DWORD size = sizeof name;
    LSTATUS st = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(st, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    names.emplace_back(name);
  }
  // Deep puts Device0 in the list at its place in the file, after DLLpath, and device1\More adds
  // nothing because Device1 is there already.
  EXPECT_EQ(names, (std::vector<std::string>{"Device1", "DLLpath", "Device0"}));
  // Device1 needs 8 bytes with its NUL, so 3 are too few.
  DWORD tiny = 3;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  HKEY dev = open("device1", key);
  EXPECT_EQ(dword(dev, "CacheOption"), 0x1fu);
  HKEY parentOnly = open("SOFTWARE\\Vendor");  // exists through its subkeys
  HKEY user = open("SOFTWARE\\Vendor\\Product", HKEY_CURRENT_USER);
  EXPECT_EQ(dword(user, "User"), 2u);
  for (HKEY k : {dev, parentOnly, user, key}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MissingKeysAndStaleHandles) {
  // Starts as a non-null value, so that the null check below proves a failed open clears the
  // handle.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // Prod is only the beginning of Product; a key has to match by whole path parts.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Prod", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  key = open("SOFTWARE\\Vendor\\Product");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "DisableDialogBox", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyEx(key, "Device1", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
}

// Found by the fuzzer: a key name with a NUL byte was listed under its parent but could never
// be opened by the name listed.
TEST(RegistryFile, ASectionNameWithANulByteNamesNoKey) {
  TempDir dir;
  // The NUL is joined on as a char because a string literal converted to std::string would end at
  // it.
  const std::string text = std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad") + '\0' + "Name]\n\"x\"=dword:1\n" +
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n\"x\"=dword:2\n";
  wintest::writeFile(dir / "reg.txt", text);
  win::registry::setFile(dir / "reg.txt");
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &root), ERROR_SUCCESS);
  char name[32];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyEx(root, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // Good at index 0 shows that the section with the NUL is left out and does not take up an index.
  EXPECT_STREQ(name, "Good");
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(root, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  HKEY bad = nullptr;
  EXPECT_EQ(RegOpenKeyEx(root, "Bad", 0, KEY_READ, &bad), ERROR_FILE_NOT_FOUND);
  RegCloseKey(root);
  win::registry::setFile("");
}

TEST(RegistryFile, FromTheEnvironmentOrEmpty) {
  TempDir dir;
  wintest::writeFile(dir / "env.txt", "[HKEY_LOCAL_MACHINE\\A]\n\"V\"=dword:00000005\n");
  win::registry::setFile("");
  HKEY key = nullptr;
  {
    wintest::ScopedEnv env("MV_REGISTRY_FILE", nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  }
  wintest::ScopedEnv env("MV_REGISTRY_FILE", (dir / "env.txt").c_str());
  // The variable takes effect without another setFile call, although an open has already failed
  // before it was set.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, reinterpret_cast<LPBYTE>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);
  RegCloseKey(key);
}

}  // namespace
