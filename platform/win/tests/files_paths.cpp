// Drive table, Windows-path mapping, drive strings and disk space.
#include <sys/statvfs.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <win/win.h>

#include "files_fixture.h"

namespace {

using wintest::ScopedEnv;
using wintest::TempDir;
using wintest::writeFile;

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::drives::clear();
    win::drives::set('c', dir / "c");
    win::drives::set('D', dir / "d");
  }
  void TearDown() override { win::drives::clear(); }
  TempDir dir;
};

TEST_F(DrivesTest, PathMapping) {
  std::filesystem::create_directories(dir / "c/Picture");
  writeFile(dir / "c/Picture/a.bmp", "x");
  const std::string c = dir / "c", d = dir / "d";
  struct Case {
    const char* in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"C:\\Picture\\a.bmp", c + "/Picture/a.bmp"},
      {"c:/Picture/a.bmp", c + "/Picture/a.bmp"},
      {"C:\\PICTURE\\A.BMP", c + "/Picture/a.bmp"},  // existing names are found without case
      {"C:\\Picture\\New.bmp", c + "/Picture/New.bmp"},
      {"d:\\mpeg4record\\2024-01-02\\", d + "/mpeg4record/2024-01-02"},
      {"C:\\a\\.\\b\\\\c", c + "/a/b/c"},
      {"C:\\a\\..\\b", c + "/b"},
      {"C:\\", c},
      {"C:", c},
      {"\\x\\y", c + "/x/y"},  // root of the current drive
      {"C:\\..", std::nullopt},
      {"C:\\a\\..\\..\\etc\\passwd", std::nullopt},
      {"D:/../c/x", std::nullopt},
      {"E:\\x", std::nullopt},  // not in the table
      {"\\\\server\\share\\f", std::nullopt},
      {"", std::nullopt},
      {"/abs/host\\path", "/abs/host\\path"},  // host paths are used as they are
      {"rel\\dir\\f.txt", "rel/dir/f.txt"},
      {"f.txt", "f.txt"},
  };
  for (const Case& k : cases) EXPECT_EQ(win::toHostPath(k.in), k.want) << k.in;
  EXPECT_EQ(win::toHostPath(std::string_view("C:\\a\0b", 6)), std::nullopt);
}

// A host folder on a drive in the drive's form, the drive holding it most closely when drive
// folders nest; outside every drive, none.
TEST_F(DrivesTest, HostFoldersOnADriveComeBackInDriveForm) {
  const std::string c = dir / "c", d = dir / "d";
  win::drives::set('E', dir / "c/nested");
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {c + "/DL2", "C:\\DL2"},
      {c + "/DL2/day 1/", "C:\\DL2\\day 1"},
      {c, "C:\\"},
      {c + "/", "C:\\"},
      {d + "/x/../y", "D:\\y"},
      {c + "/nested/cam", "E:\\cam"},  // the closer drive
      {c + "2/x", std::nullopt},         // a neighbour of the drive's folder, not inside it
      {c + "/../elsewhere", std::nullopt},
      {"/", std::nullopt},
      {"rel/dir", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(win::toDrivePath(k.in), k.want) << k.in;
}

TEST_F(DrivesTest, OpenFileGoesThroughTheMapping) {
  FILE* f = win::openFile("C:\\note.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("hi", f);
  std::fclose(f);
  EXPECT_EQ(wintest::readFile(dir / "c/note.txt"), "hi");
  errno = 0;
  EXPECT_EQ(win::openFile("C:\\..\\escape.txt", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.txt"));
}

// A file open for writing cannot be deleted or renamed, by any path form of it, until it is
// closed; a file open only for reading, or after its close, can.
TEST_F(DrivesTest, AFileOpenForWritingIsNotDeletedOrMovedUntilClosed) {
  for (const char* mode : {"wb", "ab", "rb+"}) {
    SCOPED_TRACE(mode);
    writeFile(dir / "d/old.mp4", "o");
    writeFile(dir / "c/rec.mp4", "r");
    FILE* f = win::openFile("C:\\rec.mp4", mode);
    ASSERT_NE(f, nullptr);
    FILE* again = win::openFile((dir / "c/rec.mp4").c_str(), "ab");  // a second writer, by host path
    ASSERT_NE(again, nullptr);
    const std::string hostPath = dir / "c/rec.mp4";
    for (const char* path : {"C:\\rec.mp4", "c:\\.\\REC.mp4", hostPath.c_str()}) {
      SetLastError(0);
      EXPECT_FALSE(DeleteFile(path)) << path;
      EXPECT_EQ(GetLastError(), 32u) << path;
      SetLastError(0);
      EXPECT_FALSE(MoveFile(path, "D:\\moved.mp4")) << path;
      EXPECT_EQ(GetLastError(), 32u) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "c/rec.mp4"));
    EXPECT_TRUE(DeleteFile("D:\\old.mp4"));  // a file not held is free
    std::fclose(f);
    EXPECT_FALSE(DeleteFile("C:\\rec.mp4"));  // still held by the second writer
    std::fclose(again);
    EXPECT_TRUE(MoveFile("C:\\rec.mp4", "C:\\moved.mp4"));
    EXPECT_TRUE(DeleteFile("C:\\moved.mp4"));
  }
  writeFile(dir / "c/read.mp4", "r");
  FILE* r = win::openFile("C:\\read.mp4", "rb");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(DeleteFile("C:\\read.mp4"));
  std::fclose(r);
}

TEST_F(DrivesTest, LogicalDriveStrings) {
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetLogicalDriveStrings(8, buf), 9u);  // too small: the size needed, nothing written
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(GetLogicalDriveStrings(9, buf), 8u);
  EXPECT_EQ(std::string(buf, 10), std::string("C:\\\0D:\\\0\0x", 10));
  win::drives::remove('c');
  EXPECT_EQ(GetLogicalDriveStrings(sizeof buf, buf), 4u);
  EXPECT_EQ(std::string(buf, 5), std::string("D:\\\0\0", 5));
}

TEST_F(DrivesTest, DriveTypes) {
  EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveType("d:"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveType("C:\\Picture"), DRIVE_NO_ROOT_DIR);
}

TEST_F(DrivesTest, FreeSpaceWithACapacityCountsFilesUnderTheFolder) {
  win::drives::set('F', dir / "f", 10000);
  writeFile(dir / "f/mpeg4record/day/a.mp4", std::string(3000, 'a'));
  writeFile(dir / "f/b.bin", std::string(500, 'b'));
  ULARGE_INTEGER avail{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceEx("F:\\", &avail, &total, &free));
  EXPECT_EQ(total.QuadPart, 10000u);
  EXPECT_EQ(avail.QuadPart, 6500u);
  EXPECT_EQ(free.QuadPart, 6500u);
  ASSERT_TRUE(GetDiskFreeSpaceEx("f:\\mpeg4record\\", &avail, nullptr, nullptr));  // any folder of the drive
  EXPECT_EQ(avail.QuadPart, 6500u);
  writeFile(dir / "f/big.bin", std::string(7000, 'c'));  // over the capacity: full, not wrapped
  ASSERT_TRUE(GetDiskFreeSpaceEx("F:\\", &avail, &total, &free));
  EXPECT_EQ(avail.QuadPart, 0u);
}

// Files written through openFile fill a drive with a capacity like a disk: the write past its
// room fails and leaves what fitted; reading back and appending still work.
TEST_F(DrivesTest, WritesPastACapacityFailAsOnAFullDisk) {
  win::drives::set('F', dir / "f", 5000);
  writeFile(dir / "f/old.bin", std::string(1000, 'o'));
  FILE* f = win::openFile("F:\\rec.mp4", "wb");
  ASSERT_NE(f, nullptr);
  const std::string block(1500, 'x');
  EXPECT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
  EXPECT_EQ(std::fflush(f), 0);
  EXPECT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
  EXPECT_EQ(std::fflush(f), 0);
  std::fwrite(block.data(), 1, block.size(), f);
  EXPECT_NE(std::fflush(f), 0);
  std::fclose(f);
  EXPECT_EQ(std::filesystem::file_size(dir / "f/rec.mp4"), 4000u);  // 5000 less the 1000 already there
  FILE* r = win::openFile("F:\\rec.mp4", "rb");
  ASSERT_NE(r, nullptr);
  char first[4] = {};
  EXPECT_EQ(std::fread(first, 1, 4, r), 4u);
  EXPECT_EQ(std::string(first, 4), "xxxx");
  std::fclose(r);
  std::filesystem::remove(dir / "f/rec.mp4");
  FILE* a = win::openFile("F:\\old.bin", "ab");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::fwrite("yz", 1, 2, a), 2u);
  std::fclose(a);
  EXPECT_EQ(std::filesystem::file_size(dir / "f/old.bin"), 1002u);
}

TEST_F(DrivesTest, FreeSpaceWithoutCapacityIsTheFileSystems) {
  ULARGE_INTEGER avail{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", &avail, &total, &free));
  struct statvfs vfs;
  ASSERT_EQ(statvfs((dir / "c").c_str(), &vfs), 0);
  EXPECT_EQ(total.QuadPart, static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, free.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  for (const char* bad : {"Q:\\", "C:\\missing\\", "C:\\..\\"}) {
    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceEx(bad, &avail, &total, &free)) << bad;
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << bad;
  }
}

TEST(DriveTable, FromTheEnvironment) {
  TempDir dir;
  const std::string list = dir / "drives.txt";
  writeFile(list, "# drives\nC=" + (dir / "fc") + "\n d = " + (dir / "with space") +
                      " capacity=4096 \nnot a drive line\n");
  {
    ScopedEnv file("MV_DRIVES_FILE", list.c_str());
    ScopedEnv inline_("MV_DRIVES", ("E=" + (dir / "ignored")).c_str());  // the file wins
    win::drives::reload();
    EXPECT_EQ(win::drives::hostFolder('c'), dir / "fc");
    EXPECT_EQ(win::drives::hostFolder('D'), dir / "with space");
    EXPECT_EQ(win::drives::hostFolder('E'), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "with space"));  // roots are created
    ULARGE_INTEGER total{};
    ASSERT_TRUE(GetDiskFreeSpaceEx("D:\\", nullptr, &total, nullptr));
    EXPECT_EQ(total.QuadPart, 4096u);
  }
  {
    ScopedEnv file("MV_DRIVES_FILE", nullptr);
    ScopedEnv inline_("MV_DRIVES", ("C=" + (dir / "a") + ";d=" + (dir / "b/") + ";").c_str());
    win::drives::reload();
    EXPECT_EQ(win::drives::hostFolder('C'), dir / "a");
    EXPECT_EQ(win::drives::hostFolder('D'), dir / "b");
  }
  {
    ScopedEnv file("MV_DRIVES_FILE", nullptr);
    ScopedEnv inline_("MV_DRIVES", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
    win::drives::reload();
    EXPECT_EQ(win::drives::hostFolder('C'), dir / "xdg/mv/drives/C");
    EXPECT_EQ(win::drives::hostFolder('D'), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "xdg/mv/drives/C"));
  }
  win::drives::clear();
}

}  // namespace
