// Loading generated and broken images into a simulated DSP.
#include "support.h"

#include <dspcore/image.h>
#include <dspcore/program.h>
#include <downloader.h>
#include <tmobj.h>

#include <cstring>

using namespace testing_support;

namespace {

// Replaces the manager's message boxes for as long as it lives. The handler captures this, so the
// object must stay where it was built, and the destructor installs an empty handler before the
// captured pointer goes stale. The answer is read when a box is shown, so a test may set it after
// construction.
struct Boxes {
  int shown = 0;
  std::string lastTitle;
  int answer = tmman::kIdOk;
  Boxes() {
    tmman::setMessageBoxHandler([this](const char*, const char* title, unsigned) {
      ++shown;
      lastTitle = title;
      return answer;
    });
  }
  ~Boxes() { tmman::setMessageBoxHandler({}); }
};

// Scans the DSP's memory for the image magic in steps of 16, so it finds only a header that starts
// on a 16-byte boundary. The bound i + 8 <= n keeps the eight-byte compare inside SDRAM.
bool sdramHoldsImage(int dsp) {
  uint8_t* s = tmsim::dsp::sdram(dsp);
  uint32_t n = tmsim::dsp::sdramSize(dsp);
  for (uint32_t i = 0; i + 8 <= n; i += 16)
    if (std::memcmp(s + i, dspcore::kImageMagic, 8) == 0) return true;
  return false;
}

TEST(Loader, PlacesRelocatesAndPacksTheImage) {
  Registry reg;
  Card card(smallCard(3));
  TempDir dir;
  ASSERT_TRUE(dspcore::writeImage(dir.file("dspcore.img")));
  uint32_t h = card.open(1);
  Boxes boxes;
  // Logging starts after the attach and the open, so their requests are not part of the sequence
  // below.
  tmsim::setLogging(true);
  ASSERT_EQ(TMManLoadDsp(h, 0xFFFFFFFF, dir.file("dspcore.img").c_str()), 0u);
  std::vector<uint32_t> sequence;
  for (auto& r : tmsim::takeLog()) sequence.push_back(r.code);
  // The control channel is created and the state written before the download begins, and ending
  // the download is the last request.
  EXPECT_EQ(sequence, (std::vector<uint32_t>{tmsim::kIoReadDspState, tmsim::kIoCreateMessage,
                                             tmsim::kIoWriteDspState, tmsim::kIoBeginDownload, tmsim::kIoDspInfo,
                                             tmsim::kIoDspInternalInfo, tmsim::kIoDspCount,
                                             tmsim::kIoExecutableProperties, tmsim::kIoEndDownload}));
  tmsim::setLogging(false);
  EXPECT_EQ(boxes.shown, 0);
  EXPECT_FALSE(tmsim::downloadActive(1));
  auto props = tmsim::executableProperties(1);
  EXPECT_EQ(props.byteOrder, 1u);
  EXPECT_EQ(props.major, 2u);
  EXPECT_EQ(props.minor, 4u);
  auto st = tmsim::peekState(1);
  EXPECT_EQ(st.loaded, 1u);
  EXPECT_NE(st.controlChannel, 0u);

  dspcore::ProgramInfo info;
  ASSERT_TRUE(dspcore::findProgram(1, &info));
  TMManDspInfo di;
  TMManDspInternalInfo in;
  ASSERT_EQ(TMManGetDspInfo(h, &di), 0u);
  ASSERT_EQ(TMManGetDspInternalInfo(h, &in), 0u);
  // Card(smallCard(3)) and open(1) give node 1 of 3; the addresses are compared with what the
  // manager itself reports for that DSP.
  EXPECT_EQ(info.node, 1u);
  EXPECT_EQ(info.nodes, 3u);
  EXPECT_EQ(info.shared, in.sharedSymbol);
  EXPECT_EQ(info.clock, 192000000u);
  EXPECT_EQ(info.mmio, di.mmio.dspAddress);
  EXPECT_EQ(info.hostType, 5u);
  // The stack starts at the end of SDRAM rounded down to 64 KiB: an end of 0x10108000 would give
  // 0x10100000.
  EXPECT_EQ(info.stack, (di.sdram.dspAddress + di.sdram.size) & ~0xFFFFu);
  EXPECT_GT(info.heap, info.header);
  EXPECT_LT(info.heap, info.stack);
  // Text sits at the start of SDRAM, bit-packed.
  std::vector<uint8_t> text = dspcore::textContents();
  // textContents() gives the unpacked form, so it is packed here first. The match also requires
  // that relocation changes no byte of the text.
  std::vector<uint8_t> packed(text.size());
  tmobj::pack(text.data(), packed.data(), text.size());
  EXPECT_EQ(0, std::memcmp(tmsim::dsp::sdram(1), packed.data(), packed.size()));

  // A second load on a loaded DSP does nothing but read the state.
  tmsim::setLogging(true);
  // The path does not exist, yet the result is 0: the state read alone decides, and the file is
  // never needed. On an unloaded DSP a missing file gives 114.
  EXPECT_EQ(TMManLoadDsp(h, 0xFFFFFFFF, "/nonexistent/dspcore.img"), 0u);
  auto log = tmsim::takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, tmsim::kIoReadDspState);
  TMManCloseDsp(h);
}

struct LoadCase {
  const char* what;
  dspcore::ImageOptions image;
  const char* registry;  // extra lines under the manager key
  int answer;            // to a question box
  int dsps;
  uint32_t sdram;
  // Expected result of TMManLoadDsp; any value but 0 also selects the checks for a refused image.
  TMManStatus status;
  int boxes;
};

// Failure messages name the case, not its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class LoaderCases : public ::testing::TestWithParam<LoadCase> {};

// Builds registry, card and image from one row, loads the image on DSP 0, then checks the status,
// the number of boxes and what the attempt left behind.
TEST_P(LoaderCases, Outcome) {
  const LoadCase& c = GetParam();
  Registry reg(std::string(kKey) + c.registry);
  tmsim::Config config = smallCard(c.dsps);
  config.sdramSize = c.sdram;
  Card card(config);
  TempDir dir;
  std::string path = dir.file("dspcore.img");
  // The row's text is compared here, so renaming "missing file" would write a default image and
  // lose the case.
  if (std::string(c.what) != "missing file") ASSERT_TRUE(dspcore::writeImage(path, c.image));
  Boxes boxes;
  boxes.answer = c.answer;
  uint32_t h = card.open(0);
  EXPECT_EQ(TMManLoadDsp(h, 0xFFFFFFFF, path.c_str()), c.status);
  EXPECT_EQ(boxes.shown, c.boxes);
  EXPECT_FALSE(tmsim::downloadActive(0)) << "every path ends the download";
  if (c.status != 0) {
    EXPECT_FALSE(sdramHoldsImage(0)) << "a refused executable is not written";
    EXPECT_EQ(tmsim::peekState(0).loaded, 0u);
    // A successful load creates its control channel before the download begins, so a later refusal
    // must not leave that channel behind.
    EXPECT_EQ(tmsim::channelCount(0), 0);
  } else {
    EXPECT_TRUE(sdramHoldsImage(0));
  }
  TMManCloseDsp(h);
}

// Starts from default options and lets f change them. The parameter is a plain function pointer,
// so the lambdas passed in cannot capture anything.
dspcore::ImageOptions image(void (*f)(dspcore::ImageOptions&)) {
  dspcore::ImageOptions o;
  f(o);
  return o;
}

const uint32_t kMiB = 1u << 20;
// The version rows show how status and answer interact: cancelling gives 9 for 2.5 and 8 for 3.4,
// while accepting 2.5 gives 0. With boxes disabled, version 3 loads although the prepared answer
// is Cancel. A missing shared area shows a box but still loads.
INSTANTIATE_TEST_SUITE_P(
    Images, LoaderCases,
    ::testing::Values(
        LoadCase{"version 2.5 cancelled", image([](auto& o) { o.versionMinor = 5; }), "", tmman::kIdCancel, 1, kMiB, 9, 1},
        LoadCase{"version 3.4 cancelled", image([](auto& o) { o.versionMajor = 3; }), "", tmman::kIdCancel, 1, kMiB, 8, 1},
        LoadCase{"version 2.5 accepted", image([](auto& o) { o.versionMinor = 5; }), "", tmman::kIdOk, 1, kMiB, 0, 1},
        LoadCase{"no version word", image([](auto& o) { o.withVersion = false; }), "", tmman::kIdCancel, 1, kMiB, 0, 0},
        LoadCase{"boxes disabled", image([](auto& o) { o.versionMajor = 3; }), "\"DisableDialogBox\"=dword:00000001\n",
                 tmman::kIdCancel, 1, kMiB, 0, 0},
        LoadCase{"no manager shared area", image([](auto& o) { o.withShared = false; }), "", tmman::kIdOk, 1, kMiB, 0, 1},
        LoadCase{"big-endian code", image([](auto& o) { o.codeBigEndian = true; }), "", tmman::kIdOk, 1, kMiB, 14, 0},
        LoadCase{"missing file", {}, "", tmman::kIdOk, 1, kMiB, 114, 0},
        LoadCase{"unresolved symbols", image([](auto& o) { o.unresolvedSymbol = true; }), "", tmman::kIdOk, 1, kMiB, 120, 0},
        LoadCase{"bad offset", image([](auto& o) { o.badStringOffset = true; }), "", tmman::kIdOk, 1, kMiB, 117, 0},
        LoadCase{"not a boot segment", image([](auto& o) { o.moduleType = 3; }), "", tmman::kIdOk, 1, kMiB, 116, 0},
        LoadCase{"per-node MMIO for 2 of 4 nodes", image([](auto& o) { o.mmioNodeParameters = 2; }), "", tmman::kIdOk,
                 4, kMiB, 127, 0},
        LoadCase{"SDRAM too small", {}, "", tmman::kIdOk, 1, 32 * 1024, 123, 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, so "version 2.5 cancelled"
      // becomes "version_2_5_cancelled". Names must still differ after the replacement.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The "big-endian code" row refuses this same image with 14; the registry setting turns that into
// a load, and the recorded byte order is 2 instead of 1.
TEST(Loader, BigEndianCodeLoadsWhenConfiguredSo) {
  Registry reg(std::string(kKey) + "\"DefaultEndianness\"=dword:00000002\n");
  Card card(smallCard(1));
  TempDir dir;
  dspcore::ImageOptions o;
  o.codeBigEndian = true;
  ASSERT_TRUE(dspcore::writeImage(dir.file("dspcore.img"), o));
  uint32_t h = card.open(0);
  Boxes boxes;
  EXPECT_EQ(TMManLoadDsp(h, 0xFFFFFFFF, dir.file("dspcore.img").c_str()), 0u);
  EXPECT_EQ(tmsim::executableProperties(0).byteOrder, 2u);
  TMManCloseDsp(h);
}

TEST(Loader, DownLoaderRefusesUnknownHandles) {
  auto* bogus = reinterpret_cast<DownLoaderHandle>(0x1234);
  uint32_t v;
  EXPECT_EQ(DownLoaderSetParameter(bogus, "x", 1), DL_InvalidHandle);
  EXPECT_EQ(DownLoaderReadWord(bogus, "x", &v), DL_InvalidHandle);
  EXPECT_EQ(DownLoaderClose(bogus), DL_InvalidHandle);
  std::vector<uint8_t> img = dspcore::makeImage();
  DownLoaderHandle h = nullptr;
  ASSERT_EQ(DownLoaderOpenMemory(img.data(), img.size(), &h), DL_NoError);
  EXPECT_EQ(DownLoaderReadWord(h, "__TMMan_Version", &v), DL_NoError);
  // Major version in the upper half, minor in the lower: 0x00020004 is 2.4.
  EXPECT_EQ(v, 0x00020004u);
  EXPECT_EQ(DownLoaderReadWord(h, "_main", &v), DL_NotInitializedData) << "code is not initialised data";
  // The symbol exists, as the read above shows, but it cannot be set as a parameter and is
  // reported as undefined.
  EXPECT_EQ(DownLoaderSetParameter(h, "_main", 1), DL_SymbolUndefined);
  EXPECT_EQ(DownLoaderSetParameter(h, "__begin_heap_init", 1), DL_NoError);
  EXPECT_EQ(DownLoaderClose(h), DL_NoError);
  // A handle that was valid once is refused after its close, just like one that never existed.
  EXPECT_EQ(DownLoaderClose(h), DL_InvalidHandle);
  EXPECT_STREQ(DownLoaderErrorText(11), "SDRAM too small");
  EXPECT_STREQ(DownLoaderErrorText(40), "Unknown error");
}

}  // namespace
