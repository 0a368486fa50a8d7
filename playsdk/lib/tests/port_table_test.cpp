// Port table rules, the library's start and end, and the error codes of bad ports and states.
#include <functional>

#include "player_fixture.h"

namespace {

using namespace qxplay;
using namespace qxplay::testing;

// Calls the playback API on chosen ports and checks two things side by side: the value returned
// and the last error kept for the port. The tests act through the exported calls, then look at the
// outcome through QXPlay_GetLastError, the port's record from portOf or the shared state from
// lib(). The fixture resets the library around each test, and tests that need another screen swap
// the DirectDraw hardware and start the library again.
class PortTable : public ::testing::Test {
 protected:
  void SetUp() override { resetLibrary(); }
  void TearDown() override { resetLibrary(); }
};

// One row of the refusal table: setup brings the port into the state the call needs, and the error
// is read only after the call.
struct ErrorCase {
  const char* what;
  std::function<void()> setup;  // may be empty
  // Wide enough for signed BOOL and unsigned 32-bit results alike, so one comparison serves every
  // export.
  std::function<long long()> call;
  long long result;
  LONG port;      // whose last error is read; -1: none
  DWORD error;
};

// Rows run one after another without a reset between them. Each row that reads a last error has a
// port of its own, so an error left by one row cannot pass for the result of another.
TEST_F(PortTable, RefusalsStoreTheirErrorCodes) {
  // Left equals right, so the rectangle is 0 wide and 10 high. The lambdas that use it capture by
  // reference, which works because it outlives the loop below.
  RECT flat{10, 10, 10, 20};
  BOOL quality = 0;
  // The return value alone does not tell success from failure: QXPlay_SetMotionPara gives 0 on
  // port 0 but 1 on port 200, and a null decode callback gives 0 with no error stored.
  const ErrorCase cases[] = {
      {"not-supported export", {}, [] { return QXPlay_BackFast(3, 0, 0); }, 0, 3, kNotAllowed},
      {"stream mode 2", {}, [] { return QXPlay_SetStreamOpenMode(5, 2); }, 0, 5, kBadParameter},
      {"null quality pointer", {}, [] { return QXPlay_GetPictureQuality(6, nullptr); }, 0, 6, kBadParameter},
      {"region without a file", {}, [] { return QXPlay_SetDisplayRegion(7, 1, nullptr, nullptr, 1); }, 0, 7, kNoFile},
      {"region 16", [] { openTestFile(8); }, [] { return QXPlay_SetDisplayRegion(8, 16, nullptr, nullptr, 1); }, 0, 8,
       kBadParameter},
      {"empty region rectangle", [] { openTestFile(9); },
       [&] { return QXPlay_SetDisplayRegion(9, 2, &flat, testWindow(1), 1); }, 0, 9, kBadParameter},
      {"capture without a file", [] { portOf(10).streamMode = kFileMode; },
       [] { return QXPlay_CaptureImage(10, const_cast<char*>("/tmp/x.bmp")); }, 0, 10, kNoFile},
      {"capture without a stream", {}, [] { return QXPlay_CaptureImage(11, const_cast<char*>("/tmp/x.bmp")); }, 0, 11,
       kNoStream},
      {"capture while stopped", [] { openTestStream(12, kStreamMode0); },
       [] { return QXPlay_CaptureImage(12, const_cast<char*>("/tmp/x.bmp")); }, 0, 12, kNotAllowed},
      {"feed without a stream", {}, [&] { return QXPlay_InputData(13, reinterpret_cast<BYTE*>(&flat), 4); }, 0, 13,
       kNoStream},
      {"feed nothing", [] { openTestStream(14, kStreamMode0); }, [] { return QXPlay_InputData(14, nullptr, 4); }, 0, 14,
       kBadParameter},
      {"refresh while not paused", {}, [] { return QXPlay_RefreshPlay(15); }, 0, 15, kNotAllowed},
      {"play a file port without a file", [] { portOf(16).streamMode = kFileMode; },
       [] { return QXPlay_Play(16, nullptr); }, 0, 16, kNoFile},
      {"pause in stream mode 0", [] { portOf(17).streamMode = kStreamMode0; }, [] { return QXPlay_Pause(17, 1); }, 0,
       17, kNotAllowed},
      {"close a stream never opened", {}, [] { return QXPlay_CloseStream(18); }, 0, 18, kNoStream},
      {"close a file never opened", {}, [] { return QXPlay_CloseFile(19); }, 0, 19, kNoFile},
      {"pause a stopped port: nothing to do", {}, [] { return QXPlay_Pause(20, 1); }, 1, 20, kNoError},
      {"dec callback null", {}, [] { return QXPlay_SetDecCallBack(21, nullptr); }, 0, 21, kNoError},
      {"motion on a valid port", {}, [] { return QXPlay_SetMotionPara(0, 1, 2, 3, 4, 5); }, 0, -1, 0},
      {"motion on port 200", {}, [] { return QXPlay_SetMotionPara(200, 1, 2, 3, 4, 5); }, 1, -1, 0},
      {"last error of port 128", {}, [] { return QXPlay_GetLastError(128); }, 1, -1, 0},
      {"last error of port -1", {}, [] { return QXPlay_GetLastError(-1); }, 1, -1, 0},
      {"region on port 128", {}, [] { return QXPlay_SetDisplayRegion(128, 0, nullptr, nullptr, 0); }, 0, -1, 0},
      {"reset source buffer of port 128", {}, [] { return QXPlay_ResetSourceBuffer(128); }, 1, -1, 0},
      {"jpeg of port 128 is a failure", {}, [] { return QXPlay_GetJpegImageFile(128, const_cast<char*>("/tmp/x.jpg"), 80); },
       1, -1, 0},
      {"record address of port 128", {}, [] { return QXPlay_GetPlayerHandleEx(128) == nullptr ? 0 : 1; }, 0, -1, 0},
  };
  for (const ErrorCase& c : cases) {
    // Rows with {} hold an empty std::function, and calling one would throw.
    if (c.setup) c.setup();
    EXPECT_EQ(c.call(), c.result) << c.what;
    if (c.port >= 0) EXPECT_EQ(QXPlay_GetLastError(c.port), c.error) << c.what;
  }
}

// A successful call leaves the last error as it was.
TEST_F(PortTable, SuccessKeepsTheLastError) {
  ASSERT_EQ(QXPlay_SetStreamOpenMode(30, 7), 0);
  ASSERT_EQ(QXPlay_SetStreamOpenMode(30, 0), 1);
  // The code still comes from the refused mode 7, so a caller must look at the return value before
  // the last error.
  EXPECT_EQ(QXPlay_GetLastError(30), kBadParameter);
  EXPECT_EQ(QXPlay_GetStreamOpenMode(30), 0);
}

TEST_F(PortTable, VolumeAboveTheRangeMarksEveryPort) {
  // 10001 is one past the top of the range. The call names port 0, yet the error is also found on
  // a middle port and on the last one.
  EXPECT_EQ(QXPlay_SetVolume(0, 10001), 0);
  for (LONG port : {0, 64, 127}) EXPECT_EQ(QXPlay_GetLastError(port), kBadParameter);
  // 0x10000 + 500 is 66036, far above 10000, but its low 16 bits are 500 and that is in range.
  EXPECT_EQ(QXPlay_SetVolume(0, 0x10000 + 500), 1) << "only the low 16 bits count";
}

TEST_F(PortTable, StartAndEndAreIdempotent) {
  // Plants an error on port 40 as a marker: it survives a start of a running library and is gone
  // after an end and a new start.
  ASSERT_EQ(QXPlay_SetStreamOpenMode(40, 9), 0);
  EXPECT_EQ(QXPlay_InitDDraw(nullptr), 1);
  EXPECT_EQ(QXPlay_GetLastError(40), kBadParameter) << "a second start changes nothing";
  EXPECT_EQ(QXPlay_RealeseDDraw(), 1);
  EXPECT_EQ(QXPlay_RealeseDDraw(), 1);
  EXPECT_EQ(lib().display.device, nullptr);
  EXPECT_EQ(QXPlay_InitDDraw(nullptr), 1);
  EXPECT_EQ(QXPlay_GetLastError(40), kNoError) << "a fresh start clears every port";
}

// Ports come back from a start in their documented defaults.
TEST_F(PortTable, StartSetsPortDefaults) {
  for (LONG port : {0, 77, 127}) {
    const PortRecord& p = portOf(port);
    EXPECT_EQ(p.streamMode, kStreamMode1);
    EXPECT_EQ(p.overlayWanted, 1u);
    EXPECT_EQ(p.fileHandle, -1);
    EXPECT_EQ(p.streamFrames, 2u);
    EXPECT_EQ(p.decodeVideo, 1);
    EXPECT_EQ(p.netPlayer.port(), port);
    EXPECT_NE(p.stopEvent, nullptr);
  }
  EXPECT_EQ(QXPlay_GetSdkVersion(), 0x08020206u);
  EXPECT_EQ(QXPlay_GetCaps(), 511);
  EXPECT_EQ(QXPlay_GetFileHeadLength(), 16u);
  EXPECT_EQ(QXPlay_GetColorKey(3), RGB(0, 6, 0));
}

TEST_F(PortTable, StartFailsOnScreensItCannotServe) {
  ddraw::Hardware eightBit;
  eightBit.bitsPerPixel = 8;
  // The fixture has already started the library, and a second start changes nothing, so it must be
  // ended before the new hardware can take effect.
  QXPlay_RealeseDDraw();
  ddraw::setHardware(eightBit);
  EXPECT_EQ(QXPlay_InitDDraw(nullptr), 0);
  EXPECT_EQ(lib().initialised, 0) << "the library stays not started";
  EXPECT_EQ(QXPlay_Play(3, nullptr), 0);
  EXPECT_EQ(QXPlay_GetLastError(3), kSurfaceFailed);
  QXPlay_RealeseDDraw();

  ddraw::Hardware noDevice;
  noDevice.failDevice = true;
  ddraw::setHardware(noDevice);
  EXPECT_EQ(QXPlay_InitDDraw(nullptr), 0);
  for (LONG port : {0, 127}) EXPECT_EQ(QXPlay_GetLastError(port), kDirectDrawFailed);

  ddraw::Hardware noPrimary;
  noPrimary.failPrimary = true;
  ddraw::setHardware(noPrimary);
  // Returns 1 and still stores an error, so only the last error tells the caller that the primary
  // surface is missing.
  EXPECT_EQ(QXPlay_InitDDraw(nullptr), 1) << "the start goes on without a primary surface";
  for (LONG port : {0, 127}) EXPECT_EQ(QXPlay_GetLastError(port), kSurfaceFailed);
}

TEST_F(PortTable, StampDiffReadsStampsBehindAsDue) {
  struct Case {
    int32_t a, b, expected;
  };
  // When a is behind b, the distance plus 0x7FFFFFFF is expected. For 400 and 1000 that is 600 +
  // 2147483647 = 2147484247, which reads as -2147483049 in an int32_t. The sums are made in
  // uint32_t because signed overflow is undefined.
  const Case cases[] = {
      {1000, 400, 600},
      {400, 1000, static_cast<int32_t>(600u + 0x7FFFFFFFu)},  // negative: due at once
      {5, 5, 0},
      {INT32_MIN + 10, INT32_MAX - 10, static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX - 10) -
                                                            static_cast<uint32_t>(INT32_MIN + 10) + 0x7FFFFFFFu)},
  };
  for (const Case& c : cases) EXPECT_EQ(StampDiff(c.a, c.b), c.expected) << c.a << " - " << c.b;
  EXPECT_LT(StampDiff(400, 1000), 0);
}

TEST_F(PortTable, MaxHighQualityTakesOnlyOneToThirtyOne) {
  // Each call returns the value that was in force before it. The 9 returned for 32 shows that 0
  // was not stored, the 9 for 4 that 32 was not, and the closing 4 that 4 was.
  EXPECT_EQ(QXPlay_SetMaxHighQuality(0), 9u);
  EXPECT_EQ(QXPlay_SetMaxHighQuality(32), 9u);
  EXPECT_EQ(QXPlay_SetMaxHighQuality(4), 9u);
  EXPECT_EQ(QXPlay_SetMaxHighQuality(9), 4u);
}

TEST_F(PortTable, DisplayBufferOnlyWhileNothingIsOpen) {
  EXPECT_EQ(QXPlay_SetDisplayBuf(50, 6), 1);
  EXPECT_EQ(QXPlay_GetDisplayBuf(50), 6u);
  openTestStream(50, kStreamMode0);
  EXPECT_EQ(QXPlay_SetDisplayBuf(50, 8), 0);
  EXPECT_EQ(QXPlay_GetDisplayBuf(50), 6u);
}

TEST_F(PortTable, FormatInfoFollowsTheSurfaceKind) {
  struct Case {
    uint32_t overlay;
    int screenBits;
    WORD bits;
    DWORD compression;
    DWORD imageSize;
  };
  // The picture has 352 * 288 = 101376 pixels: 4 bytes each make 405504, 2 bytes each make 202752.
  // The overlay row stays at 16 bits on a 32-bit screen, so there the depth follows the surface
  // and not the screen.
  const Case cases[] = {{0, 32, 32, BI_RGB, 405504}, {0, 16, 16, BI_RGB, 202752}, {1, 32, 16, ddraw::kFourccYuy2, 202752}};
  for (const Case& c : cases) {
    ddraw::Hardware hw;
    hw.bitsPerPixel = c.screenBits;
    // Must come before the picture and the overlay flag are set, because the reset puts the ports
    // back to their defaults.
    resetLibrary(hw);
    setPicture(60, flatPicture(352, 288, 100, 128, 128), 352, 288);
    // A start leaves this at 1, so the rows without an overlay have to clear it.
    portOf(60).overlayWanted = c.overlay;
    BITMAPINFOHEADER h;
    ASSERT_EQ(QXPlay_GetForamtInfo(60, &h), 1);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 352);
    EXPECT_EQ(h.biHeight, 288);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, c.compression);
    EXPECT_EQ(h.biSizeImage, c.imageSize);
  }
  EXPECT_EQ(QXPlay_GetForamtInfo(60, nullptr), 0);
}

}  // namespace
