// The shared library as an application loads it: its image beside it, only its exports visible.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(CardLibrary, LoadsWithItsImageAndExportsOnlyItsTable) {
  std::filesystem::path lib = QX_LIBRARY_PATH;
  EXPECT_TRUE(std::filesystem::exists(lib.parent_path() / "dspcore.img"));
  ::setenv("MV_TMMAN_SIM", "dsps=3,board=2,sdram=1048576", 1);
  void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << ::dlerror();
  using Version = uint32_t (*)(uint32_t*);
  auto version = reinterpret_cast<Version>(::dlsym(h, "GetSDKVersion"));
  ASSERT_NE(version, nullptr);
  uint32_t words[6] = {};
  EXPECT_EQ(version(words), 0x02064108u);
  EXPECT_EQ(words[0], 0x0705u);
  EXPECT_EQ(words[2], 2u * 256 + 4) << "the driver's version, read at module start";
  EXPECT_EQ(words[3], 31u);
  // The generated image boots on every DSP of the simulated card (boards of two and one).
  using Count = uint32_t (*)();
  using Open = uint32_t (*)(int32_t);
  using Close = uint32_t (*)(uint32_t);
  auto init = reinterpret_cast<Count>(::dlsym(h, "InitDSPs"));
  auto deinit = reinterpret_cast<Count>(::dlsym(h, "DeInitDSPs"));
  auto open = reinterpret_cast<Open>(::dlsym(h, "ChannelOpen"));
  auto close = reinterpret_cast<Close>(::dlsym(h, "ChannelClose"));
  ASSERT_TRUE(init && deinit && open && close);
  EXPECT_EQ(init(), 3u);
  for (int i = 0; i < 3; ++i) {
    const uint32_t channel = open(i);
    ASSERT_NE(channel, 0xFFFFFFFFu) << i;
    EXPECT_EQ(close(channel), 0u);
  }
  EXPECT_EQ(deinit(), 3u);
  EXPECT_EQ(::dlsym(h, "TMManDllMain"), nullptr);
  EXPECT_EQ(::dlsym(h, "TMCRTServerAttach"), nullptr);
  EXPECT_EQ(::dlclose(h), 0);
  ::unsetenv("MV_TMMAN_SIM");
}

}  // namespace
