// Movira's ports, display devices, version and picture saving, over the real player library.
#include <Movira.h>

#include <QXPlaySDK.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace {

class MoviraTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (LONG p : taken_) Movik_FreePort(p);
  }
  LONG take() {
    LONG p = -1;
    EXPECT_TRUE(Movik_GetPort(&p));
    if (p >= 0) taken_.push_back(p);
    return p;
  }
  void give(LONG p) {
    ASSERT_TRUE(Movik_FreePort(p));
    std::erase(taken_, p);
  }
  std::vector<LONG> taken_;
};

// The pool covers a 19 x 19 grid without ever handing out the file port; freed ports come back
// lowest first.
TEST_F(MoviraTest, PoolCoversTheLargestGridAndSkipsTheFilePort) {
  std::set<LONG> seen;
  for (int i = 0; i < 361; ++i) {
    LONG p = take();
    ASSERT_GE(p, 0) << "window " << i;
    EXPECT_NE(p, kMovikFilePort);
    EXPECT_TRUE(seen.insert(p).second) << "port " << p << " handed out twice";
  }
  give(150);
  give(7);
  EXPECT_EQ(take(), 7);
  EXPECT_EQ(take(), 150);
}

TEST_F(MoviraTest, PortMisuseIsRefused) {
  struct Case {
    LONG port;
    DWORD error;
  } cases[] = {{-1, MOVIK_PARA_OVER}, {kMovikPortCount, MOVIK_PARA_OVER}, {5, MOVIK_ORDER_ERROR}};
  for (const auto& c : cases) {
    EXPECT_FALSE(Movik_Play(c.port, nullptr)) << c.port;
    EXPECT_EQ(Movik_GetLastError(c.port), c.error) << c.port;
  }
  EXPECT_FALSE(Movik_FreePort(5));
  EXPECT_EQ(Movik_GetLastError(5), MOVIK_ORDER_ERROR);
  EXPECT_FALSE(Movik_FreePort(kMovikFilePort));  // the file port is not the pool's
  EXPECT_FALSE(Movik_GetPort(nullptr));
  // A handed-out port that plays nothing says so; after a free it is refused again.
  LONG p = take();
  EXPECT_FALSE(Movik_InputData(p, nullptr, 0));
  EXPECT_EQ(Movik_GetLastError(p), static_cast<DWORD>(QXPLAY_STREAM_NOT_OPEN));
  give(p);
  EXPECT_FALSE(Movik_Stop(p));
  EXPECT_EQ(Movik_GetLastError(p), MOVIK_ORDER_ERROR);
}

TEST_F(MoviraTest, VersionAndDisplayDevices) {
  EXPECT_EQ(Movik_GetSdkVersion(), QXPlay_GetSdkVersion());
  ASSERT_TRUE(Movik_InitDDrawDevice());
  const LONG total = Movik_GetDDrawDeviceTotalNums();
  ASSERT_GE(total, 1);
  LONG p = take();
  // 0 and 1 both name the primary: callers number their devices from either.
  EXPECT_TRUE(Movik_SetDDrawDevice(p, 0));
  EXPECT_TRUE(Movik_SetDDrawDevice(p, 1));
  EXPECT_TRUE(Movik_SetDDrawDevice(p, static_cast<DWORD>(total)));
  EXPECT_FALSE(Movik_SetDDrawDevice(p, static_cast<DWORD>(total) + 1));
  EXPECT_EQ(Movik_GetLastError(p), MOVIK_PARA_OVER);
}

// A display-callback picture (planar 4:2:0) saved as BMP: the header gives its size, and its
// dark top half and light bottom half come out grey in the right rows (BMP rows are stored
// bottom-up).
TEST_F(MoviraTest, ConvertToBmpFileWritesThePicture) {
  const int w = 16, h = 8;
  std::vector<uint8_t> px(w * h * 3 / 2, 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = y < h / 2 ? 40 : 200;
  auto path = std::filesystem::temp_directory_path() /
              ("movira_bmp_" + std::to_string(::getpid()) + ".bmp");
  std::string name = path.string();
  ASSERT_TRUE(Movik_ConvertToBmpFile(reinterpret_cast<char*>(px.data()), static_cast<LONG>(px.size()),
                                     w, h, QXPLAY_T_YV12, name.data()));
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(f)), {});
  std::filesystem::remove(path);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  int32_t bw, bh;
  uint16_t bits;
  uint32_t offset;
  std::memcpy(&offset, &bmp[10], 4);
  std::memcpy(&bw, &bmp[18], 4);
  std::memcpy(&bh, &bmp[22], 4);
  std::memcpy(&bits, &bmp[28], 2);
  EXPECT_EQ(bw, w);
  ASSERT_EQ(std::abs(bh), h);
  ASSERT_TRUE(bits == 24 || bits == 32) << bits;
  const int bpp = bits / 8, stride = (w * bpp + 3) & ~3;
  ASSERT_GE(bmp.size(), offset + static_cast<size_t>(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int row = bh > 0 ? h - 1 - y : y;
      const uint8_t* q = &bmp[offset + row * stride + x * bpp];
      EXPECT_NEAR(q[0], q[1], 2) << x << "," << y;
      EXPECT_NEAR(q[1], q[2], 2) << x << "," << y;
      if (y < h / 2)
        EXPECT_LT(q[1], 60) << x << "," << y;
      else
        EXPECT_GT(q[1], 190) << x << "," << y;
    }
  EXPECT_FALSE(Movik_ConvertToBmpFile(nullptr, 0, w, h, QXPLAY_T_YV12, name.data()));
}

// Only our recordings open: a file must start with the stream header or a frame header.
TEST_F(MoviraTest, OpenFileTakesOnlyOurRecordings) {
  const LONG port = take();
  const std::string dir = ::testing::TempDir();
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  std::string text = write("movira_text.avi", std::vector<uint8_t>(200, 'x'));
  std::string empty = write("movira_empty.mp4", {});
  // A frame header first: 00 00 01 89, then a video key frame of 4 bytes.
  std::vector<uint8_t> framed{0x00, 0x00, 0x01, 0x89, 4, 0, 0x09, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string frame = write("movira_frame.mp4", framed);
  for (std::string* path : {&text, &empty}) {
    EXPECT_FALSE(Movik_OpenFile(port, path->data())) << *path;
    EXPECT_EQ(Movik_GetLastError(port), MOVIK_NOT_SUPPORT);
  }
  EXPECT_FALSE(Movik_OpenFile(port, nullptr));
  // A frame header passes the check; whether the player then opens it is its own concern.
  Movik_OpenFile(port, frame.data());
  EXPECT_NE(Movik_GetLastError(port), MOVIK_NOT_SUPPORT);
  Movik_CloseFile(port);
}

}  // namespace
