// File enumeration and single-file operations with their last errors.
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include <win/win.h>

#include "files_fixture.h"

namespace {

using wintest::readFile;
using wintest::TempDir;
using wintest::writeFile;

// Maps drive C to a fresh temporary folder with three files and a subfolder under rec. The names
// mix upper and lower case so that lookups in another case prove something. The drive table
// outlives a test, so it is cleared on both sides.
class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::drives::clear();
    win::drives::set('C', dir.path());
    writeFile(dir / "rec/a.TXT", std::string(5000, 'a'));
    writeFile(dir / "rec/b.txt", "b");
    writeFile(dir / "rec/c.log", "c");
    std::filesystem::create_directory(dir / "rec/Sub");
  }
  void TearDown() override { win::drives::clear(); }

  // Names listed for pattern, in order; empty when FindFirstFile fails (error in *error).
  std::vector<std::string> list(const char* pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATA fd;
    SetLastError(0);
    HANDLE h = FindFirstFile(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return names;
    }
    // FindFirstFile has already filled fd with the first match, so the name is taken before
    // FindNextFile overwrites it.
    do names.emplace_back(fd.cFileName);
    while (FindNextFile(h, &fd));
    // A false FindNextFile may mean the end or a failure, and only the last error tells them
    // apart; it is read before FindClose can change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }
  TempDir dir;
};

using Names = std::vector<std::string>;

TEST_F(FindTest, Patterns) {
  // The dot entries come first, then the names sorted without regard to case: byte order would put
  // Sub ahead of a.TXT.
  const Names all = {".", "..", "a.TXT", "b.txt", "c.log", "Sub"};
  struct Case {
    const char* pattern;
    Names want;
  };
  // *.* also lists Sub, which has no dot, and *b* matches at either end of a name. A pattern
  // without wildcards finds one entry and reports the name as stored on disk, not as typed.
  const Case cases[] = {
      {"C:\\rec\\*.*", all},
      {"c:/REC/*", all},
      {"C:\\rec\\*.txt", {"a.TXT", "b.txt"}},
      {"C:\\rec\\?.LOG", {"c.log"}},
      {"C:\\rec\\*b*", {"b.txt", "Sub"}},
      {"C:\\rec\\sub", {"Sub"}},
      {"C:\\rec\\a.txt", {"a.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.pattern), c.want) << c.pattern;

  // The error tells which part failed: an existing folder without a match gives
  // ERROR_FILE_NOT_FOUND, while a missing folder or a path above the drive root gives
  // ERROR_PATH_NOT_FOUND. A trailing backslash leaves no name to match and counts as the former.
  const struct {
    const char* pattern;
    DWORD error;
  } failing[] = {{"C:\\rec\\*.mp4", ERROR_FILE_NOT_FOUND},
                 {"C:\\nope\\*.*", ERROR_PATH_NOT_FOUND},
                 {"C:\\..\\*.*", ERROR_PATH_NOT_FOUND},
                 {"C:\\rec\\", ERROR_FILE_NOT_FOUND}};
  for (const auto& f : failing) {
    DWORD error = 0;
    EXPECT_TRUE(list(f.pattern, &error).empty()) << f.pattern;
    EXPECT_EQ(error, f.error) << f.pattern;
  }
}

TEST_F(FindTest, TimesSizesAndAttributes) {
  // 2020-01-02 03:04:05.5 UTC
  const timespec times[2] = {{1577934245, 500000000}, {1577934245, 500000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "rec/a.TXT").c_str(), times, 0), 0);
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile("C:\\rec\\a.txt", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 1577934245 s since 1970 plus the 11644473600 s between 1601 and 1970 is 13222407845 s, or
  // 132224078450000000 units of 100 ns. The half second adds 5000000, so a conversion that drops
  // fractions fails.
  const uint64_t want = 132224078450000000ull + 5000000;
  EXPECT_EQ((uint64_t{fd.ftLastWriteTime.dwHighDateTime} << 32) | fd.ftLastWriteTime.dwLowDateTime, want);
  EXPECT_EQ(fd.nFileSizeLow, 5000u);
  EXPECT_EQ(fd.nFileSizeHigh, 0u);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(FindClose(h));

  h = FindFirstFile("C:\\rec\\Sub", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(FindClose(h));
}

TEST_F(FindTest, HandlesAreCheckedAndNeverKernelLike) {
  WIN32_FIND_DATA fd;
  HANDLE a = FindFirstFile("C:\\rec\\*.*", &fd);
  // The same pattern is opened twice on purpose: each search must have its own handle and
  // position, so that closing one leaves the other usable.
  HANDLE b = FindFirstFile("C:\\rec\\*.*", &fd);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_NE(a, b);
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(event, a);
  // Cleared so that the ERROR_INVALID_HANDLE below must come from the call under test.
  SetLastError(0);
  EXPECT_FALSE(FindClose(event));  // another kind of handle is not a search
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
  EXPECT_TRUE(FindClose(a));
  SetLastError(0);
  EXPECT_FALSE(FindNextFile(a, &fd));  // closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(a));
  EXPECT_TRUE(FindNextFile(b, &fd));  // the other search is untouched
  EXPECT_TRUE(FindClose(b));
}

// Each step: the call's result and the last error it leaves (0: not checked, it succeeded).
TEST_F(FindTest, FolderAndFileOperations) {
  // The call is held as a function so that it runs in the loop, in table order, and not while the
  // table is being built.
  struct Step {
    const char* what;
    std::function<BOOL()> call;
    BOOL ok;
    DWORD error;
  };
  // The order matters, as steps build on earlier ones: C:\new is created, refused a second time
  // and later removed; b.txt is moved away, which makes the next move fail; the moved file then
  // serves as the target of both copies. A missing last name gives ERROR_FILE_NOT_FOUND, a missing
  // parent ERROR_PATH_NOT_FOUND.
  const Step steps[] = {
      {"create", [] { return CreateDirectory("C:\\new", nullptr); }, TRUE, 0},
      {"create again", [] { return CreateDirectory("c:\\NEW", nullptr); }, FALSE, ERROR_ALREADY_EXISTS},
      {"create in missing parent", [] { return CreateDirectory("C:\\x\\y", nullptr); }, FALSE, ERROR_PATH_NOT_FOUND},
      {"create above the root", [] { return CreateDirectory("C:\\..\\out", nullptr); }, FALSE, ERROR_PATH_NOT_FOUND},
      {"remove non-empty", [] { return RemoveDirectory("C:\\rec"); }, FALSE, ERROR_DIR_NOT_EMPTY},
      {"remove missing", [] { return RemoveDirectory("C:\\gone"); }, FALSE, ERROR_FILE_NOT_FOUND},
      {"remove a file", [] { return RemoveDirectory("C:\\rec\\b.txt"); }, FALSE, ERROR_DIRECTORY},
      {"remove the drive root", [] { return RemoveDirectory("C:\\"); }, FALSE, ERROR_ACCESS_DENIED},
      {"remove", [] { return RemoveDirectory("C:\\new"); }, TRUE, 0},
      {"delete missing", [] { return DeleteFile("C:\\rec\\none.txt"); }, FALSE, ERROR_FILE_NOT_FOUND},
      {"delete in missing folder", [] { return DeleteFile("C:\\none\\f.txt"); }, FALSE, ERROR_PATH_NOT_FOUND},
      {"delete a folder", [] { return DeleteFile("C:\\rec\\Sub"); }, FALSE, ERROR_ACCESS_DENIED},
      {"delete", [] { return DeleteFile("C:\\rec\\C.LOG"); }, TRUE, 0},
      {"move onto existing", [] { return MoveFile("C:\\rec\\b.txt", "C:\\rec\\a.TXT"); }, FALSE, ERROR_ALREADY_EXISTS},
      {"move", [] { return MoveFile("C:\\rec\\b.txt", "C:\\rec\\Sub\\moved.txt"); }, TRUE, 0},
      {"move missing", [] { return MoveFile("C:\\rec\\b.txt", "C:\\rec\\x.txt"); }, FALSE, ERROR_FILE_NOT_FOUND},
      {"copy onto existing", [] { return CopyFile("C:\\rec\\a.txt", "C:\\rec\\Sub\\moved.txt", TRUE); }, FALSE,
       ERROR_FILE_EXISTS},
      {"copy over", [] { return CopyFile("C:\\rec\\a.txt", "C:\\rec\\Sub\\moved.txt", FALSE); }, TRUE, 0},
  };
  for (const Step& s : steps) {
    // Without the reset, an error left by an earlier step could satisfy a later one that expects
    // the same code.
    SetLastError(0);
    EXPECT_EQ(s.call(), s.ok) << s.what;
    if (!s.ok) EXPECT_EQ(GetLastError(), s.error) << s.what;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir / "rec/c.log"));
  EXPECT_EQ(readFile(dir / "rec/a.TXT"), std::string(5000, 'a'));  // the refused move kept it
  // Held "b" after the move, so this content shows that the copy without the fail-if-exists flag
  // replaced it.
  EXPECT_EQ(readFile(dir / "rec/Sub/moved.txt"), std::string(5000, 'a'));
}

TEST_F(FindTest, Attributes) {
  EXPECT_EQ(GetFileAttributes("C:\\rec") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  DWORD file = GetFileAttributes("C:\\rec\\b.txt");
  // Must come before the bit test: INVALID_FILE_ATTRIBUTES has all bits set and would look like a
  // folder.
  ASSERT_NE(file, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(file & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A missing name in an existing folder differs from a missing folder, and a drive that is not in
  // the table counts as a missing path.
  for (const auto& [path, error] : {std::pair{"C:\\rec\\none", ERROR_FILE_NOT_FOUND},
                                    std::pair{"C:\\none\\x", ERROR_PATH_NOT_FOUND},
                                    std::pair{"Z:\\x", ERROR_PATH_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributes(path), INVALID_FILE_ATTRIBUTES) << path;
    EXPECT_EQ(GetLastError(), error) << path;
  }
}

}  // namespace
