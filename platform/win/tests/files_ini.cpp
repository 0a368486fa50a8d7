// INI files: lookup rules, listings, integers and rewriting.
#include <gtest/gtest.h>

#include <win/win.h>

#include "files_fixture.h"

namespace {

using wintest::readFile;
using wintest::TempDir;
using wintest::writeFile;

// Holds one line for each rule tested below: padded names and values, a number with trailing
// letters, an empty value, quoted blanks, a line without an equals sign, and a second [general]
// whose key must not be found.
const char kSample[] =
    "; settings\n"
    "[General]\n"
    "  Name =  Camera One  \n"
    "Count=42\n"
    "Neg=-17\n"
    "Junk=12abc\n"
    "Word=abc\n"
    "Empty=\n"
    "Quoted=\"  spaced  \"\n"
    "no equals sign here\n"
    "[Other]\n"
    "Name=other\n"
    "[general]\n"
    "Late=ignored\n";

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(file, kSample); }
  TempDir dir;
  // Declared after dir because its initializer uses dir; members are initialized in declaration
  // order.
  std::string file = dir / "s.ini";
};

TEST_F(IniTest, StringLookupRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    // Buffer size passed to the call, NUL included. It must stay below the 80 bytes of out, as the
    // byte at this index is checked afterwards.
    DWORD size;
    std::string want;
  };
  const Case cases[] = {
      {"General", "Name", "d", 64, "Camera One"},  // both sides trimmed
      {"GENERAL", "nAmE", "d", 64, "Camera One"},  // names compare without case
      {" General ", "\tName ", "d", 64, "Camera One"},  // the caller's names are trimmed too
      {"Other", "Name", "d", 64, "other"},
      {"General", "Missing", "dflt", 64, "dflt"},
      {"Nowhere", "Name", "dflt  ", 64, "dflt"},   // default loses trailing blanks
      {"General", "Missing", nullptr, 64, ""},
      {"General", "Empty", "d", 64, ""},            // present but empty is not the default
      {"General", "Quoted", "d", 64, "  spaced  "},  // quotes kept the blanks
      {"General", "Late", "d", 64, "d"},             // only the first [General] counts
      {"General", "Name", "d", 5, "Came"},           // size - 1 characters and a NUL
      {"General", "Missing", "default", 4, "def"},
      {"General", "Name", "d", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
    char out[80];
    std::memset(out, 'x', sizeof out);
    DWORD n = GetPrivateProfileString(c.section, c.key, c.def, out, c.size, file.c_str());
    // The result counts the characters copied without the NUL: size 5 gives "Came" and 4, size 1
    // gives an empty string and 0.
    EXPECT_EQ(n, c.want.size());
    EXPECT_EQ(std::string(out), c.want);
    EXPECT_EQ(out[c.size], 'x');  // nothing written past the buffer
  }
}

TEST_F(IniTest, MissingFileGivesDefault) {
  char out[16];
  EXPECT_EQ(GetPrivateProfileString("General", "Name", "dflt", out, sizeof out, (dir / "none.ini").c_str()), 4u);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(GetPrivateProfileInt("General", "Count", 5, (dir / "none.ini").c_str()), 5u);
}

TEST_F(IniTest, IntegerParsing) {
  struct Case {
    const char* key;
    UINT want;
  };
  // Leading digits count and the rest is dropped, so 12abc gives 12. A value with no digits, an
  // empty one and a missing key give the default of 99. A negative number comes back wrapped into
  // UINT.
  const Case cases[] = {
      {"Count", 42}, {"Neg", static_cast<UINT>(-17)}, {"Junk", 12}, {"Word", 99}, {"Empty", 99}, {"Missing", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("general", c.key, 99, file.c_str()), c.want) << c.key;
}

// Takes the length explicitly because the listings contain NULs, at which a plain C string would
// end.
std::string listing(const char* buf, DWORD n) { return std::string(buf, n); }

TEST_F(IniTest, ListingsOfSectionsAndKeys) {
  char out[256];
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "d", out, sizeof out, file.c_str());
  // A null section asks for the section names. The result leaves out the last NUL: 8 bytes for
  // General and 6 for Other make n = 14, and n + 1 takes in the closing NUL. The repeated
  // [general] is not listed twice.
  EXPECT_EQ(listing(out, n + 1), std::string("General\0Other\0\0", 15));
  n = GetPrivateProfileString("general", nullptr, "d", out, sizeof out, file.c_str());
  // A null key asks for the keys of a section. The line without an equals sign gives no entry, and
  // Late is absent because it belongs to the second [general].
  EXPECT_EQ(listing(out, n + 1), std::string("Name\0Count\0Neg\0Junk\0Word\0Empty\0Quoted\0\0", 39));
  n = GetPrivateProfileString("Nowhere", nullptr, "d", out, sizeof out, file.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out[0], '\0');

  // Too small: cut so that the text still ends in two NULs; size - 2 is returned.
  std::memset(out, 'x', sizeof out);
  n = GetPrivateProfileString(nullptr, nullptr, "d", out, 12, file.c_str());
  EXPECT_EQ(n, 10u);
  // Size 12 leaves 10 bytes of text, "General", its NUL and "Ot", followed by two NULs. The
  // thirteenth byte still holds the filler, so nothing was written past the size.
  EXPECT_EQ(std::string(out, 13), std::string("General\0Ot\0\0x", 13));
}

// One rewrite: the file before, the call's arguments and the exact bytes expected after. A null
// value deletes the key, and a null key deletes the section.
struct WriteCase {
  const char* name;
  std::string before;  // empty: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

const std::string kBase = "; top\n[A]\nx=1\n; note\ny = 2\n\n[B]\nz=3\n";

TEST(IniWrite, CreatesReplacesAndDeletesKeepingOtherLines) {
  // A replaced line is written as key=value without blanks, in the file's own spelling: key X
  // changes the line of x. A new key goes before the blank line that ends its section. Deleting a
  // section takes its comments and blank lines with it but leaves text above the header. An added
  // line takes over the file's CRLF endings.
  const WriteCase cases[] = {
      {"replace", kBase, "a", "X", "9", "; top\n[A]\nx=9\n; note\ny = 2\n\n[B]\nz=3\n"},
      {"replace with blank-padded names", kBase, " A ", " y ", "5", "; top\n[A]\nx=1\n; note\ny=5\n\n[B]\nz=3\n"},
      {"add key after the section's last line", kBase, "A", "new", "v",
       "; top\n[A]\nx=1\n; note\ny = 2\nnew=v\n\n[B]\nz=3\n"},
      {"new section at the end", kBase, "C", "k", "v", kBase + "[C]\nk=v\n"},
      {"delete key", kBase, "A", "Y", nullptr, "; top\n[A]\nx=1\n; note\n\n[B]\nz=3\n"},
      {"delete missing key", kBase, "A", "q", nullptr, kBase},
      {"delete section", kBase, "a", nullptr, nullptr, "; top\n[B]\nz=3\n"},
      {"delete every copy of a section", "[A]\nx=1\n[B]\n[a]\ny=2\n", "A", nullptr, nullptr, "[B]\n"},
      {"new file", "", "S", "k", "v", "[S]\nk=v\n"},
      {"CRLF kept", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so the "new file" case really starts without one.
    TempDir dir;
    std::string file = dir / "w.ini";
    if (!c.before.empty()) writeFile(file, c.before);
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
    EXPECT_EQ(readFile(file), c.after);
  }
}

TEST(IniWrite, RefusesTextThatWouldBreakLines) {
  TempDir dir;
  std::string file = dir / "w.ini";
  writeFile(file, kBase);
  // Each entry would read back as something else: a line break starts a new line, a ] ends the
  // header early, and an = in the key moves the point where key and value split. A null section
  // names no place to write.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {{"A", "x", "1\n[B]\nz=evil"}, {"A", "x\r", "1"}, {"A\n", "x", "1"}, {"A]", "x", "1"}, {"A", "k=v", "1"},
             {nullptr, "x", "1"}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // A refused write must leave the file as it was, byte for byte.
  EXPECT_EQ(readFile(file), kBase);
}

TEST(IniWrite, WindowsPathsThroughTheDriveTable) {
  TempDir dir;
  win::drives::clear();
  win::drives::set('C', dir.path());
  std::filesystem::create_directory(dir / "Cfg");
  ASSERT_TRUE(WritePrivateProfileString("DVRInfo", "User", "admin", "C:\\Cfg\\Test.ini"));
  EXPECT_EQ(readFile(dir / "Cfg/Test.ini"), "[DVRInfo]\nUser=admin\n");
  char out[16];
  // Folder, file, section and key are all given in another case than they were written in, so both
  // the path mapping and the INI lookup must ignore case.
  EXPECT_EQ(GetPrivateProfileString("dvrinfo", "user", "", out, sizeof out, "c:/CFG/test.INI"), 5u);
  EXPECT_STREQ(out, "admin");
  SetLastError(0);
  // A missing file is created, but a missing folder is not.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "C:\\missing\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  win::drives::clear();
}

}  // namespace
