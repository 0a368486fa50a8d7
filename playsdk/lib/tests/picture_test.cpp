// Pictures out of a port: BMP files read back by FFmpeg's decoder, JPEG files decoded by
// libjpeg-turbo, 32-bit copies into the caller's memory, and the callbacks that see them.
#include <testsupport/psnr.h>
#include <turbojpeg.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "player_fixture.h"

namespace {

using namespace qxplay;
using namespace qxplay::testing;
namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into the bytes.
std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The top byte is widened before its shift because a value of 0x80 or more shifted by 24 doesn't
// fit a signed int. Bytes 36 A4 04 00 give 0x0004A436, which is 304182. There is no bounds check,
// so at + 3 must lie inside the buffer.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // top row first
};

// FFmpeg's BMP decoder as the independent reader.
Decoded decodeBmp(const std::vector<uint8_t>& file) {
  // Stays 0 x 0 with no pixels when any step below fails, which makes the callers' size assertions
  // fail.
  Decoded out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, static_cast<int>(file.size())) == 0) {
    std::memcpy(pkt->data, file.data(), file.size());
    // One packet is enough for one frame, since a BMP is a single still picture and needs no
    // flush. Any pixel format other than BGR24 counts as a failed decode, because the copy below
    // assumes three bytes per pixel.
    if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
        frame->format == AV_PIX_FMT_BGR24) {
      out.width = frame->width;
      out.height = frame->height;
      out.bgr.resize(static_cast<size_t>(out.width) * out.height * 3);
      // Copied row by row because the frame's linesize may include padding, while bgr is packed at
      // exactly width * 3 bytes per row.
      for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.bgr[static_cast<size_t>(y) * out.width * 3], frame->data[0] + y * frame->linesize[0],
                    static_cast<size_t>(out.width) * 3);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return out;
}

// The documented colour rule of BMP pictures.
void expectedBgr(const std::vector<uint8_t>& pic, int w, int h, int x, int y, uint8_t out[3]) {
  double Y = pic[static_cast<size_t>(y) * w + x];
  // The plane right after the luma is read as Cb and the one at w * h * 5 / 4 as Cr, the layout
  // gradientPicture writes. Each chroma sample serves a 2 x 2 block of pixels, so the sizes must
  // be even.
  double cb = pic[static_cast<size_t>(w) * h + static_cast<size_t>(y / 2) * (w / 2) + x / 2] - 128.0;
  double cr = pic[static_cast<size_t>(w) * h * 5 / 4 + static_cast<size_t>(y / 2) * (w / 2) + x / 2] - 128.0;
  // The fraction is cut off before clamping, not rounded. The test compares for equality, so this
  // matters: Y 16, Cb 64, Cr 150 gives B -95 clamped to 0, G 22.53 cut to 22 and R 46.25 cut to
  // 46.
  auto c = [](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); };
  out[0] = c(Y + 1.734375 * cb);
  out[1] = c(Y - 0.34375 * cb - 0.703125 * cr);
  out[2] = c(Y + 1.375 * cr);
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibrary();
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("qxplay_pictures_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // resetLibrary leaves callbacks alone, so they are cleared here for the ports these tests use.
    // Otherwise a later test's pictures would still reach the recorders.
    for (LONG port : {1, 2, 3}) {
      QXPlay_SetDisplayCallBack(port, nullptr);
      sideOf(port).decCallBack = nullptr;
    }
    resetLibrary();
  }
  std::string path(const char* name) { return (dir_ / name).string(); }
  fs::path dir_;
};

struct BmpCase {
  int width, height;
  // Width * 3 rounded up to a multiple of 4, as BMP rows require: 90 pixels take 270 bytes and are
  // stored in 272.
  uint32_t rowBytes;
};

TEST_F(Pictures, BmpFilesReadBackWithEveryFieldAndPixel) {
  // Only the 90 pixel width has padding bytes; the other two widths already end on a multiple of
  // 4.
  for (BmpCase c : {BmpCase{352, 288, 1056}, BmpCase{176, 120, 528}, BmpCase{90, 64, 272}}) {
    auto pic = gradientPicture(c.width, c.height);
    std::string file = path("frame.bmp");
    ASSERT_EQ(QXPlay_ConvertToBmpFile(reinterpret_cast<char*>(pic.data()), static_cast<LONG>(pic.size()), c.width,
                                      c.height, QXPLAY_T_YV12, file.data()),
              1);
    auto bytes = readFile(file);
    uint32_t image = c.rowBytes * static_cast<uint32_t>(c.height);
    // Fatal on a mismatch, because the checks below index into the header and the pixel rows. The
    // 54 bytes are the 14 byte file header plus the 40 byte info header.
    ASSERT_EQ(bytes.size(), 54u + image) << c.width;
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(bytes, 2), 54u + image);
    EXPECT_EQ(le32(bytes, 6), 0u);
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    EXPECT_EQ(le32(bytes, 18), static_cast<uint32_t>(c.width));
    // A positive height marks rows stored bottom first, so the first row after the headers is the
    // picture's last.
    EXPECT_EQ(le32(bytes, 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(le16(bytes, 26), 1);
    EXPECT_EQ(le16(bytes, 28), 24);
    EXPECT_EQ(le32(bytes, 30), 0u);
    EXPECT_EQ(le32(bytes, 34), image);
    for (size_t at = 38; at < 54; ++at) EXPECT_EQ(bytes[at], 0) << "offset " << at;
    // Padding of the bottom-most stored row (picture row height - 1).
    for (uint32_t at = static_cast<uint32_t>(c.width) * 3; at < c.rowBytes; ++at) EXPECT_EQ(bytes[54 + at], 0);

    Decoded d = decodeBmp(bytes);
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    // Mismatches are counted so that a wrong colour rule gives one failure per size instead of one
    // per pixel.
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint8_t e[3];
        expectedBgr(pic, c.width, c.height, x, y, e);
        const uint8_t* got = &d.bgr[(static_cast<size_t>(y) * c.width + x) * 3];
        mismatches += (got[0] != e[0] || got[1] != e[1] || got[2] != e[2]);
      }
    EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height;
  }
}

TEST_F(Pictures, BmpWriterRefusesBuffersTooSmallForThePicture) {
  auto pic = gradientPicture(64, 32);
  std::string file = path("small.bmp");
  struct Case {
    const char* what;
    LONG size;
    LONG type;
    BOOL result;
  };
  // 2048 pixels, so the limits tested are 8192 bytes for type 7, 3072 for type 3 and 4096 for type
  // 1.
  const LONG pixels = 64 * 32;
  const Case cases[] = {
      {"type 7 below w x h x 4", pixels * 4 - 1, 7, 0},
      {"type 7 at w x h x 4", pixels * 4, 7, 1},
      {"type 3 one byte short", pixels * 3 / 2 - 1, 3, 0},
      {"type 1 needs w x h x 2", pixels * 2 - 1, 1, 0},
      {"other types still need the whole 4:2:0 picture", pixels, 0, 0},
      {"negative size", -1, 3, 0},
  };
  // Holds the largest size any case claims, so only the stated size decides the result and an
  // accepted call reads real memory.
  std::vector<uint8_t> big(static_cast<size_t>(pixels) * 4, 0);
  std::memcpy(big.data(), pic.data(), pic.size());
  for (const Case& c : cases)
    EXPECT_EQ(QXPlay_ConvertToBmpFile(reinterpret_cast<char*>(big.data()), c.size, 64, 32, c.type, file.data()),
              c.result)
        << c.what;
  EXPECT_EQ(QXPlay_ConvertToBmpFile(reinterpret_cast<char*>(big.data()), 100, 64, 0, 3, file.data()), 1);
  EXPECT_EQ(readFile(file).size(), 54u) << "a height below 1 writes the headers only";
  EXPECT_EQ(QXPlay_ConvertToBmpFile(reinterpret_cast<char*>(big.data()), static_cast<LONG>(big.size()), 64, 32, 3,
                                    const_cast<char*>("/nonexistent-dir/x.bmp")),
            0);
}

// Globals, because the display callback is a plain function and these tests pass it no context of
// their own.
int gDisplayType = 0;
LONG gDisplaySize = 0;
void CALLBACK recordDisplay(LONG, char*, LONG size, LONG, LONG, LONG, LONG type, LONG) {
  gDisplayType = type;
  gDisplaySize = size;
}

TEST_F(Pictures, CaptureImageWritesThePlayingPicture) {
  auto pic = gradientPicture(352, 288);
  openTestStream(1, kStreamMode0);
  setPicture(1, pic, 352, 288);
  portOf(1).playState = kPlaying;
  QXPlay_SetDisplayCallBack(1, recordDisplay);
  std::string file = path("capture.bmp");
  ASSERT_EQ(QXPlay_CaptureImage(1, file.data()), 1);
  EXPECT_EQ(gDisplayType, QXPLAY_T_YV12);
  EXPECT_EQ(gDisplaySize, 352 * 288 * 3 / 2);
  auto bytes = readFile(file);
  ASSERT_EQ(bytes.size(), 304182u);
  EXPECT_EQ(le32(bytes, 2), 304182u);
  Decoded d = decodeBmp(bytes);
  ASSERT_EQ(d.width, 352);
  uint8_t e[3];
  // One pixel is enough here, as the BMP test compares whole pictures. At x = 300 the luma is 202
  // and Cr is 150, so red is 202 + 30.25, cut to 232.
  expectedBgr(pic, 352, 288, 300, 10, e);
  EXPECT_EQ(d.bgr[(10 * 352 + 300) * 3 + 2], e[2]);
}

// Reference BT.601 conversion (studio range), for the colour-space module's output.
void referenceBgr(double Y, double cb, double cr, double out[3]) {
  double c = 1.164 * (Y - 16);
  out[0] = c + 2.018 * (cb - 128);
  out[1] = c - 0.391 * (cb - 128) - 0.813 * (cr - 128);
  out[2] = c + 1.596 * (cr - 128);
}

TEST_F(Pictures, CaptureIntoMemoryGivesThirtyTwoBitPixels) {
  // Cr 170 pushes red up by about 67 while Cb varies down the picture, so swapped channels would
  // exceed the tolerance.
  auto pic = gradientPicture(352, 288, 170);
  openTestStream(2, kStreamMode0);
  setPicture(2, pic, 352, 288);
  portOf(2).videoStamp = 1234;
  QXPlay_SetDisplayCallBack(2, recordDisplay);
  // The 16 extra bytes keep their 0xEE fill unless the capture writes past the CIF capacity.
  std::vector<uint8_t> buffer(QXPLAY_CAPTURE_CIF_BYTES + 16, 0xEE);
  DWORD size = 0, stamp = 0;
  LONG w = 0, h = 0;
  ASSERT_EQ(QXPlay_CaptureImageEx(2, buffer.data(), &size, &w, &h, &stamp), 1);
  EXPECT_EQ(size, 405504u);
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 288);
  EXPECT_EQ(stamp, 1234u);
  EXPECT_EQ(gDisplayType, QXPLAY_T_RGB32);
  EXPECT_EQ(gDisplaySize, 405504);
  for (size_t at = QXPLAY_CAPTURE_CIF_BYTES; at < buffer.size(); ++at) ASSERT_EQ(buffer[at], 0xEE);
  double worst = 0;
  // The odd steps of 7 and 5 land on both even and odd rows and columns, covering each position
  // within a chroma block. The fourth byte of each pixel is not checked.
  for (int y = 0; y < 288; y += 7)
    for (int x = 0; x < 352; x += 5) {
      double ref[3];
      referenceBgr(pic[static_cast<size_t>(y) * 352 + x], pic[352 * 288 + (y / 2) * 176 + x / 2],
                   pic[352 * 288 * 5 / 4 + (y / 2) * 176 + x / 2], ref);
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::fabs(std::clamp(ref[k], 0.0, 255.0) - buffer[(static_cast<size_t>(y) * 352 + x) * 4 + k]));
    }
  EXPECT_LE(worst, 4.0) << "B, G, R order and colours";
}

TEST_F(Pictures, CaptureIntoMemoryNeverWritesPastTheCapacity) {
  openTestStream(3, kStreamMode0);
  setPicture(3, flatPicture(704, 576, 90, 128, 128), 704, 576);
  std::vector<uint8_t> buffer(QXPLAY_CAPTURE_CIF_BYTES, 0xEE);
  // Size is read as well as written: with 0 the D1 picture is refused, and with the real capacity
  // stated further down the same picture is accepted.
  DWORD size = 0, stamp = 0;
  LONG w = 0, h = 0;
  EXPECT_EQ(QXPlay_CaptureImageEx(3, buffer.data(), &size, &w, &h, &stamp), 0) << "a D1 picture in a CIF buffer";
  EXPECT_EQ(QXPlay_GetLastError(3), kBadParameter);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
  std::vector<uint8_t> large(QXPLAY_CAPTURE_MAX_BYTES);
  size = static_cast<DWORD>(large.size());
  EXPECT_EQ(QXPlay_CaptureImageEx(3, large.data(), &size, &w, &h, &stamp), 1) << "with its capacity stated";
  EXPECT_EQ(w, 704);
  EXPECT_EQ(size, 704u * 576u * 4u);

  // Stream mode 1 reports success and writes nothing.
  portOf(3).streamMode = kStreamMode1;
  // An arbitrary marker that shows the call leaves the size untouched in this mode.
  size = 77;
  EXPECT_EQ(QXPlay_CaptureImageEx(3, buffer.data(), &size, &w, &h, &stamp), 1);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(Pictures, JpegCaptureDecodesWithLibjpegTurbo) {
  auto pic = gradientPicture(352, 288);
  openTestStream(1, kStreamMode0);
  setPicture(1, pic, 352, 288);
  std::string file = path("capture.jpg");
  // This call returns 1 for failure and 0 for success, the reverse of the other captures.
  // Qualities 101 and 0 and a null name are refused, and no file may be left behind.
  EXPECT_EQ(QXPlay_GetJpegImageFile(1, file.data(), 101), 1);
  EXPECT_EQ(QXPlay_GetJpegImageFile(1, file.data(), 0), 1);
  EXPECT_EQ(QXPlay_GetJpegImageFile(1, nullptr, 80), 1);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(QXPlay_GetJpegImageFile(1, file.data(), 80), 0);
  auto jpg = readFile(file);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  ASSERT_EQ(tjDecompressHeader3(tj, jpg.data(), jpg.size(), &w, &h, &sub, &cs), 0);
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 288);
  std::vector<uint8_t> gray(static_cast<size_t>(w) * h);
  ASSERT_EQ(tjDecompress2(tj, jpg.data(), jpg.size(), gray.data(), w, 0, h, TJPF_GRAY, 0), 0);
  tjDestroy(tj);
  // Grey output is the JPEG's luma alone, so it compares directly with the first width * height
  // bytes of the source picture. The threshold leaves room for the loss at quality 80.
  EXPECT_GT(testsupport::psnr(gray.data(), pic.data(), gray.size()), 35.0);

  // A port without a picture has nothing to write.
  EXPECT_EQ(QXPlay_GetJpegImageFile(4, path("none.jpg").data(), 80), 1);
}

struct DecCall {
  LONG size = 0;
  DEC_FRAME_INFO info{};
  int calls = 0;
};
DecCall gDec;
void CALLBACK recordDec(LONG, char*, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  gDec.size = size;
  // The record is copied so the test can examine it after the callback has returned.
  gDec.info = *info;
  ++gDec.calls;
}

TEST_F(Pictures, DecCallbackSeesEveryPictureWithItsRecord) {
  openTestStream(1, kStreamMode0);
  setPicture(1, gradientPicture(176, 144), 176, 144);
  PortRecord& p = portOf(1);
  p.videoStamp = 4000;
  // 250 frames over a file time of 10000 milliseconds give the 25 frames per second expected in
  // the record.
  p.totalFrames = 250;
  p.fileTime = 10000;
  // Clears the shared record so the count of one below belongs to this test's single
  // presentPicture call.
  gDec = DecCall{};
  ASSERT_EQ(QXPlay_SetDecCallBack(1, recordDec), 1);
  EXPECT_FALSE(presentPicture(1)) << "no play window: decoded, not shown";
  EXPECT_EQ(gDec.calls, 1);
  EXPECT_EQ(gDec.size, 176 * 144 * 3 / 2);
  EXPECT_EQ(gDec.info.width, 176);
  EXPECT_EQ(gDec.info.height, 144);
  EXPECT_EQ(gDec.info.stamp, 4000);
  EXPECT_EQ(gDec.info.type, QXPLAY_T_YV12);
  EXPECT_FLOAT_EQ(gDec.info.rate.frameRate, 25.0f);
}

}  // namespace
