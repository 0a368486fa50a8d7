// Output paths: the caller's memory with its capacity, and host files.
#include <gtest/gtest.h>

#include <jpeg/jpeg_encoder.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "test_pictures.h"

namespace jpegtest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, so a comparison with real JPEG bytes then
// fails.
std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A scratch directory that lives as long as the object. Process id and test name together keep
// tests running in parallel apart. Construct it inside a running test, since current_test_info()
// is null elsewhere.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("mv_jpeg_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(JpegMemory, FailsWithoutWritingPastTheCapacity) {
  // Noise at the finest level gives a JPEG of several 256 KiB buffers, so capacities fall both
  // inside the first buffer and in later flushes.
  const Picture p = noisePicture(704, 576, 5);
  const auto whole = encodeAtLevel(p, 9);
  ASSERT_GT(whole.size(), 3u * 262144);
  EXPECT_LE(whole.size(), jpeg::JpegWorstCaseSize(704, 576));

  constexpr uint8_t kGuard = 0xA7;
  const std::size_t n = whole.size();
  // The values 262143 and 262144 lie on either side of one full buffer, and n - 1 falls one byte
  // short of the complete file. At n and n + 1 encoding has to succeed.
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{600}, std::size_t{262143},
                               std::size_t{262144}, n / 2, n - 1, n, n + 1}) {
    SCOPED_TRACE(capacity);
    // The 64 spare bytes keep an overrun inside the vector, where the guard value reveals it, and
    // make room for the capacity n + 1.
    std::vector<uint8_t> buf(n + 64, kGuard);
    jpeg::JpegEncoder e;
    e.setLevel(9);
    const std::size_t got = e.encodeToMemory(buf.data(), capacity, p.yuv.data(), 704, 576);
    if (capacity < n) {
      EXPECT_EQ(got, 0u);
      // The check starts at capacity, not at 0: flushes that did fit have already been copied when
      // a later one is refused, so the bytes below may have changed although the result is 0.
      for (std::size_t i = capacity; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << i;
    } else {
      ASSERT_EQ(got, n);
      EXPECT_TRUE(std::equal(whole.begin(), whole.end(), buf.begin()));
      EXPECT_EQ(buf[n], kGuard);
    }
  }
}

TEST(JpegMemory, RefusesPicturesItCannotCode) {
  const Picture p = naturalPicture(64, 64, 6);
  std::vector<uint8_t> buf(jpeg::JpegWorstCaseSize(64, 64));
  struct Case {
    const uint8_t* picture;
    int width, height;
  };
  // 60 and 36 are not multiples of 8, and 65536 does not fit the 16-bit width field of the frame
  // header. The sample buffer holds just 64 * 64 * 3 / 2 = 6144 bytes, so the oversized picture
  // has to be refused before its samples are read.
  const Case cases[] = {{nullptr, 64, 64}, {p.yuv.data(), 0, 64}, {p.yuv.data(), 64, 0}, {p.yuv.data(), -8, 64},
                        {p.yuv.data(), 60, 64}, {p.yuv.data(), 64, 36}, {p.yuv.data(), 65536, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(jpeg::EncodeJpegMemory(buf.data(), buf.size(), c.picture, c.width, c.height, 50), 0u)
        << c.width << "x" << c.height;
  }
  EXPECT_EQ(jpeg::EncodeJpegMemory(nullptr, buf.size(), p.yuv.data(), 64, 64, 50), 0u);
  // The same buffer and picture succeed with valid arguments, which shows that the zeros above
  // come from the refused values.
  EXPECT_GT(jpeg::EncodeJpegMemory(buf.data(), buf.size(), p.yuv.data(), 64, 64, 50), 0u);
}

TEST(JpegFile, WritesTheSameBytesAsMemory) {
  TempDir dir;
  // The second case is noise at level 9, the kind of picture that fills several buffers, so the
  // file is put together from more than one flush.
  for (const auto& [w, h, level] : {std::tuple{352, 288, 7}, std::tuple{704, 576, 9}}) {
    const Picture p = w == 704 ? noisePicture(w, h, 7) : naturalPicture(w, h, 7);
    const fs::path file = dir.path() / ("pic" + std::to_string(w) + ".jpg");
    jpeg::JpegEncoder e;
    e.setLevel(level);
    ASSERT_TRUE(e.encodeToFile(file.c_str(), p.yuv.data(), w, h));
    EXPECT_EQ(readFile(file), encodeAtLevel(p, level));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masks out group and other bits. The owner may read and write but not execute, matching the
    // 0600 used at creation.
    EXPECT_EQ(st.st_mode & 0700, 0600);
  }
  // An existing file is truncated, not appended to.
  const fs::path file = dir.path() / "again.jpg";
  // The temporary stream closes at the end of this statement, so the 100000 bytes are on disk
  // before the encoder opens the file. Without truncation the tail of them would remain after the
  // small JPEG.
  std::ofstream(file) << std::string(100000, 'x');
  const Picture small = naturalPicture(16, 16, 8);
  ASSERT_EQ(jpeg::EncodeJpegFile(file.c_str(), small.yuv.data(), 16, 16, 0), 1);
  EXPECT_EQ(readFile(file), encode(small, 0));
}

TEST(JpegFile, ReportsFilesThatCannotBeCreatedOrWritten) {
  TempDir dir;
  const Picture p = naturalPicture(352, 288, 9);
  // Opening with O_CREAT makes a file but not its parent directory, so this fails at the open.
  const fs::path missing = dir.path() / "no_such_dir" / "pic.jpg";
  EXPECT_EQ(jpeg::EncodeJpegFile(missing.c_str(), p.yuv.data(), 352, 288, 50), 0);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(jpeg::EncodeJpegFile(dir.path().c_str(), p.yuv.data(), 352, 288, 50), 0);  // a folder
  EXPECT_EQ(jpeg::EncodeJpegFile("", p.yuv.data(), 352, 288, 50), 0);
  EXPECT_EQ(jpeg::EncodeJpegFile(nullptr, p.yuv.data(), 352, 288, 50), 0);
  // A bad picture creates no file.
  const fs::path bad = dir.path() / "bad.jpg";
  // 350 is not a multiple of 8. Since opening truncates, the picture has to be checked first, or a
  // refused call would already have emptied an existing file.
  EXPECT_EQ(jpeg::EncodeJpegFile(bad.c_str(), p.yuv.data(), 350, 288, 50), 0);
  EXPECT_FALSE(fs::exists(bad));
  // On Linux this device opens normally and fails writes as if the disk were full, so it exercises
  // the write error where the cases above fail earlier. Systems without it skip the check.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(jpeg::EncodeJpegFile("/dev/full", p.yuv.data(), 352, 288, 50), 0);
  }
}

}  // namespace
}  // namespace jpegtest
