// The simulated decoder card: display set-up as the client does it, the stream call order and
// its errors, and pictures decoded from what a stream is fed.
#include <TamCard.h>
#include <tamcard_sim.h>

#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <audio/wave_out.h>
#include <audiocodec/adpcm_codec.h>
#include <gdi/bitmap.h>

#include <gtest/gtest.h>
#include <testsupport/audio_frames.h>
#include <testsupport/psnr.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Value-initialising the struct leaves the fields not set here at zero. Width and height are
// narrowed to 16 bits. The tests hand the result over with a length of 40, and one byte less is
// refused as cut short.
std::vector<uint8_t> streamHeader(int width, int height) {
  mvnet::StreamHeader h{};
  std::memcpy(h.magic, mvnet::kStreamMagic, 4);
  h.version = mvnet::kStreamHeaderVersion;
  h.size = mvnet::kStreamHeaderSize;
  h.width = static_cast<uint16_t>(width);
  h.height = static_cast<uint16_t>(height);
  h.framesPerSecond = 25;
  std::vector<uint8_t> b(sizeof(h));
  std::memcpy(b.data(), &h, sizeof(h));
  return b;
}

// One picture as the card codes it: the payload's first word (the coded picture's own first
// word) carries the date in the frame.
std::vector<uint8_t> codedFrame(mv::videoenc::VideoEncoder& enc, streamfmt::FrameWriter& writer,
                                const mv::videoenc::Picture& pic, bool key, uint32_t stamp) {
  // The encoder and writer belong to the caller and are passed in for each picture, so a stream
  // must keep one pair from its key picture on: later pictures are coded with key false and cannot
  // start a stream.
  auto coded = enc.encode(pic, key);
  streamfmt::DspVideoFrame in;
  in.keyByte = coded.key;
  in.typeByte = coded.key ? 1 : 3;
  in.timeStamp = stamp;
  in.payload = coded.payload;
  in.payloadLength = static_cast<uint32_t>(coded.payload.size());
  return writer.video(in)->bytes();
}

TEST(TamCard, QuarterAndFullRegionsAreRouted) {
  tamcard::resetCard(2, 8);
  REGION_PARAM quarters[4];
  // The remainder picks the column and the quotient the row, while the colour packs 16i, 8i and i
  // into three bytes. For i = 3 that is left 352, top 288 and 0x30, 0x18, 0x03, the 0x301803
  // expected below.
  for (UINT i = 0; i < 4; ++i)
    quarters[i] = {i % 2 * 352, i / 2 * 288, 352, 288, (16 * i % 256) * 65536 + (8 * i % 256) * 256 + i, 0};
  ASSERT_EQ(SetDisplayStandard(0, TAMCARD_PAL), 0);
  ASSERT_EQ(SetDisplayRegion(0, 4, quarters, 0), 0);
  for (UINT j = 0; j < 4; ++j) ASSERT_EQ(SetDecoderVideoExtOutput(j, 0, 1, 0, j, 0), 0);
  REGION_PARAM full{0, 0, 704, 576, 0, 0};
  ASSERT_EQ(SetDisplayRegion(1, 1, &full, 0), 0);
  // Decoder 0 is already routed to display 0 through its output 0. This uses its output 1, so both
  // routes must hold at once.
  ASSERT_EQ(SetDecoderVideoExtOutput(0, 1, 1, 1, 0, 0), 0);

  auto d0 = tamcard::displayChannel(0);
  EXPECT_EQ(d0.standard, TAMCARD_PAL);
  ASSERT_EQ(d0.regions.size(), 4u);
  EXPECT_EQ(d0.regions[3].left, 352u);
  EXPECT_EQ(d0.regions[3].top, 288u);
  EXPECT_EQ(d0.regions[3].color, 0x301803u);
  EXPECT_EQ(tamcard::route(2, 0).region, 2);
  EXPECT_EQ(tamcard::route(0, 1).displayChannel, 1);
  // Decoder 5 exists on this card of eight but was never routed, which reads back as -1 and not as
  // an error.
  EXPECT_EQ(tamcard::route(5, 0).displayChannel, -1);
  const auto calls = tamcard::calls();
  // One standard, two region set-ups and five routings make eight. The inspection calls above must
  // not add to the log.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls.back(), "SetDecoderVideoExtOutput(0, 1, 1, 1, 0, 0) => 0");
  EXPECT_EQ(calls[1], "SetDisplayRegion(0, 4, [0 0 352 288 #000000 0] [352 0 352 288 #100801 0] "
                      "[0 288 352 288 #201002 0] [352 288 352 288 #301803 0], 0) => 0");

  // Out of range channels, a region the display lacks, too many regions.
  struct Bad {
    // The calls run while the array is being initialised, so the loop below only compares stored
    // results. The limits come from resetCard(2, 8): display channel 2 and decoder 8 are each one
    // past the end, and display 1 was given a single region, so its region 1 does not exist.
    int result;
    int want;
  } bad[] = {
      {SetDisplayStandard(2, TAMCARD_PAL), TAMCARD_BAD_CHANNEL},
      {SetDisplayStandard(0, 3), TAMCARD_BAD_ARGUMENT},
      {SetDisplayRegion(0, TAMCARD_MAX_REGIONS + 1, quarters, 0), TAMCARD_BAD_ARGUMENT},
      {SetDisplayRegion(0, 1, nullptr, 0), TAMCARD_BAD_ARGUMENT},
      {SetDecoderVideoExtOutput(0, 1, 1, 1, 1, 0), TAMCARD_BAD_CHANNEL},
      {SetDecoderVideoExtOutput(8, 0, 1, 0, 0, 0), TAMCARD_BAD_CHANNEL},
  };
  for (size_t i = 0; i < std::size(bad); ++i) EXPECT_EQ(bad[i].result, bad[i].want) << i;
}

TEST(TamCard, StreamCallsInTheWrongOrderAreRefused) {
  tamcard::resetCard(2, 4);
  LONG s = -1;
  ASSERT_EQ(HW_ChannelOpen(1, &s), 0);
  LONG again;
  EXPECT_EQ(HW_ChannelOpen(1, &again), TAMCARD_BUSY);
  EXPECT_EQ(HW_ChannelOpen(4, &again), TAMCARD_BAD_CHANNEL);
  BYTE junk[8] = {1, 2, 3};
  EXPECT_EQ(HW_Play(s), TAMCARD_ORDER);
  // A successful feed returns the number of bytes taken, so zero or a negative value both count as
  // refusal.
  EXPECT_LE(HW_InputData(s, junk, sizeof(junk)), 0);
  EXPECT_EQ(HW_OpenStream(s, junk, sizeof(junk)), TAMCARD_BAD_HEADER);
  auto h = streamHeader(352, 288);
  EXPECT_EQ(HW_OpenStream(s, h.data(), 39), TAMCARD_BAD_HEADER);  // cut short
  // The two refused headers must leave the channel open and its stream unopened, or neither the
  // mode nor the good header would be accepted now. Once the stream is open, the mode can no
  // longer be changed.
  ASSERT_EQ(HW_SetStreamOpenMode(s, 5), 0);
  ASSERT_EQ(HW_OpenStream(s, h.data(), 40), 0);
  EXPECT_EQ(HW_SetStreamOpenMode(s, 1), TAMCARD_ORDER);
  EXPECT_EQ(HW_CloseStream(s), 0);
  EXPECT_EQ(HW_CloseStream(s), TAMCARD_BAD_HANDLE);
  EXPECT_LE(HW_InputData(s, junk, sizeof(junk)), 0);
  EXPECT_EQ(HW_ChannelOpen(1, &again), 0) << "closing frees the decode channel";
}

// Frames fed in odd-sized pieces are decoded to the source pictures.
TEST(TamCard, FedFramesAreDecodedToTheSource) {
  tamcard::resetCard(2, 4);
  LONG s = -1;
  ASSERT_EQ(HW_ChannelOpen(0, &s), 0);
  auto h = streamHeader(352, 288);
  // The mode set here is what the test later reads back as bufferSeconds, and it has to come
  // before HW_OpenStream.
  ASSERT_EQ(HW_SetStreamOpenMode(s, 2), 0);
  ASSERT_EQ(HW_OpenStream(s, h.data(), 40), 0);
  DISPLAY_PARA where{1, 1, 352, 0, 352, 288};
  ASSERT_EQ(HW_SetDisplayPara(s, &where), 0);
  ASSERT_EQ(HW_Play(s), 0);
  mv::videoenc::VideoEncoder enc(352, 288);
  streamfmt::FrameWriter writer;
  mv::videoenc::Picture last;
  for (int i = 0; i < 6; ++i) {
    // Kept outside the loop because the card's state holds the newest picture only, so the
    // comparison at the end needs the sixth source picture.
    last = mv::videoenc::makeTestPicture(352, 288, i);
    auto bytes = codedFrame(enc, writer, last, i == 0, 40 * i);
    for (size_t at = 0; at < bytes.size();) {
      // Each frame is cut separately, so its last piece is the remainder: 2000 bytes would go in
      // as 777, 777 and 446. The card has to join the pieces itself before it can decode.
      const DWORD n = static_cast<DWORD>(std::min<size_t>(777, bytes.size() - at));
      ASSERT_EQ(HW_InputData(s, bytes.data() + at, n), static_cast<int>(n));
      at += n;
    }
  }
  tamcard::StreamState st;
  // There is no wait here: all six pictures must be decoded by the time the last HW_InputData
  // returns.
  ASSERT_TRUE(tamcard::stream(s, &st));
  EXPECT_EQ(st.framesDecoded, 6u);
  EXPECT_EQ(st.display.left, 352);
  EXPECT_EQ(st.bufferSeconds, 2u);
  ASSERT_EQ(st.luma.size(), last.y.size());
  EXPECT_GT(testsupport::psnr(st.luma, last.y), 30.0);
  EXPECT_EQ(HW_Stop(s), 0);
  EXPECT_EQ(HW_CloseStream(s), 0);
}

// Takes bare pointers so that a plane inside a larger YV12 buffer can be compared in place. The
// squared error is raised to at least 1, so identical planes give a large finite value instead of
// a division by zero; for 352 x 288 samples that is about 98 dB.
double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += std::pow(double(a[i]) - b[i], 2);
  return 10 * std::log10(255.0 * 255.0 * n / std::max(se, 1.0));
}

// A file that cannot be opened gives an empty vector, which callers notice through their size or
// content checks.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A stream on decode channel `channel`, shown on screen and playing.
LONG playingStream(LONG channel) {
  // The checks are EXPECT because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. After a failure the caller still gets a handle, possibly -1.
  LONG s = -1;
  EXPECT_EQ(HW_ChannelOpen(channel, &s), 0);
  auto h = streamHeader(352, 288);
  EXPECT_EQ(HW_OpenStream(s, h.data(), 40), 0);
  DISPLAY_PARA where{1, 0, 0, 0, 352, 288};
  EXPECT_EQ(HW_SetDisplayPara(s, &where), 0);
  EXPECT_EQ(HW_Play(s), 0);
  return s;
}

// A snapshot is the picture the card shows: its YV12 copy carries the source's planes in YV12
// order, and the BMP written from it has the shown colours pixel for pixel.
TEST(TamCard, SnapshotIsThePictureShown) {
  tamcard::resetCard(2, 4);
  const LONG s = playingStream(2);
  EXPECT_EQ(s, 2);  // a stream is known by its decode channel
  ULONG w = 0, h = 0;
  EXPECT_EQ(HW_GetPictureSize(s, &w, &h), TAMCARD_ORDER);  // nothing decoded yet
  mv::videoenc::VideoEncoder enc(352, 288);
  streamfmt::FrameWriter writer;
  mv::videoenc::Picture last;
  for (int i = 0; i < 3; ++i) {
    last = mv::videoenc::makeTestPicture(352, 288, i + 7);
    auto bytes = codedFrame(enc, writer, last, i == 0, 40 * i);
    ASSERT_EQ(HW_InputData(s, bytes.data(), static_cast<DWORD>(bytes.size())), static_cast<int>(bytes.size()));
  }
  ASSERT_EQ(HW_GetPictureSize(s, &w, &h), 0);
  ASSERT_EQ(w, 352u);
  ASSERT_EQ(h, 288u);
  // A full luma plane plus two quarter-size chroma planes: 101376 * 3 / 2 = 152064 bytes.
  const size_t size = w * h * 3 / 2;
  std::vector<uint8_t> yv12(size);
  EXPECT_EQ(HW_GetYV12Image(s, yv12.data(), static_cast<ULONG>(size - 1)), TAMCARD_BAD_ARGUMENT);
  EXPECT_EQ(HW_GetYV12Image(9, yv12.data(), static_cast<ULONG>(size)), TAMCARD_BAD_HANDLE);
  ASSERT_EQ(HW_GetYV12Image(s, yv12.data(), static_cast<ULONG>(size)), 0);
  const size_t luma = size_t{w} * h;
  EXPECT_GT(psnr(yv12.data(), last.y.data(), luma), 30.0);
  // YV12 stores V before U. Here V starts at 101376 and U at 101376 * 5 / 4 = 126720, each 25344
  // bytes long; swapped planes would fail these two checks.
  EXPECT_GT(psnr(yv12.data() + luma, last.v.data(), luma / 4), 30.0);
  EXPECT_GT(psnr(yv12.data() + luma * 5 / 4, last.u.data(), luma / 4), 30.0);

  const auto dir = std::filesystem::temp_directory_path() / ("tamcard_bmp_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "shot.bmp").string();
  ASSERT_EQ(HW_ConvertToBmpFile(yv12.data(), static_cast<ULONG>(size), w, h, path.data(), 0), 0);
  const auto bmp = readFile(path);
  const tamcard::OutputPicture shown = tamcard::shownPicture(s);
  ASSERT_EQ(shown.width, 352);
  // A row is 352 * 3 = 1056 bytes, already a multiple of four, so the BMP needs no row padding.
  // Another width could break both this size and the offsets used below.
  ASSERT_EQ(bmp.size(), gdi::kBitmapHeader24Bytes + luma * 3);
  BITMAPINFOHEADER ih;
  // Copied out rather than cast, because the info header follows a 14-byte file header and may be
  // misaligned for its type.
  std::memcpy(&ih, bmp.data() + sizeof(BITMAPFILEHEADER), sizeof ih);
  EXPECT_EQ(ih.biWidth, 352);
  EXPECT_EQ(ih.biHeight, 288);
  EXPECT_EQ(ih.biBitCount, 24);
  // BMP rows run bottom up, so shown row 0 is file row 287. The shown picture has four bytes per
  // pixel and the file three, so the fourth is skipped. Differences are counted so that a mismatch
  // gives one failure, not one per byte.
  size_t differ = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        differ += bmp[gdi::kBitmapHeader24Bytes + (h - 1 - y) * w * 3 + x * 3 + c] !=
                  shown.bgrx[(y * w + x) * 4 + c];
  EXPECT_EQ(differ, 0u);

  // Pictures and places it will not write.
  std::string odd = (dir / "odd.bmp").string(), nowhere = "Q:\\\\nowhere\\\\shot.bmp";
  EXPECT_NE(HW_ConvertToBmpFile(yv12.data(), static_cast<ULONG>(size), 351, h, odd.data(), 0), 0);
  EXPECT_NE(HW_ConvertToBmpFile(yv12.data(), static_cast<ULONG>(size - 1), w, h, odd.data(), 0), 0);
  EXPECT_NE(HW_ConvertToBmpFile(nullptr, static_cast<ULONG>(size), w, h, odd.data(), 0), 0);
  EXPECT_NE(HW_ConvertToBmpFile(yv12.data(), static_cast<ULONG>(size), w, h, nowhere.data(), 0), 0);
  // A refused conversion must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(odd));
  std::filesystem::remove_all(dir);
  EXPECT_EQ(HW_CloseStream(s), 0);
}

// Audio preview plays the stream's decoded sound on the computer: through SDL's disk driver the
// samples land in a file, in order.
TEST(TamCard, AudioPreviewPlaysTheStreamsSound) {
  // The process id keeps parallel runs apart. The SDL variables must be set before preview opens
  // the sound device, since SDL chooses its driver when audio is initialised.
  const auto file = std::filesystem::temp_directory_path() / ("tamcard_sound_" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "5", 1);
  tamcard::resetCard(2, 4);
  const LONG s = playingStream(3);
  EXPECT_EQ(SetDecoderAudioOutput(s, 1, s / 2), 0);
  EXPECT_EQ(tamcard::audioOutput(3), 1);
  EXPECT_EQ(SetDecoderAudioOutput(4, 1, 0), TAMCARD_BAD_CHANNEL);
  EXPECT_EQ(SetDecoderAudioOutput(0, 1, 2), TAMCARD_BAD_CHANNEL);
  EXPECT_EQ(HW_SetAudioPreview(7, 1), TAMCARD_BAD_HANDLE);
  ASSERT_EQ(HW_SetAudioPreview(s, 1), 0);
  EXPECT_EQ(HW_SetVolume(s, 0x10000), TAMCARD_BAD_ARGUMENT);
  // Full volume matters: the search at the end compares exact samples, so any scaling would make
  // it fail.
  ASSERT_EQ(HW_SetVolume(s, 0xFFFF), 0);
  tamcard::StreamState st;
  ASSERT_TRUE(tamcard::stream(s, &st));
  ASSERT_NE(st.sound, nullptr);
  EXPECT_EQ(st.volume, 0xFFFF);

  // 0.4 s of a rising tone in ADPCM audio frames; what the card must play is their decoding. Two
  // quiet blocks follow, so that the driver has written out every piece holding the tone once
  // they are played.
  constexpr int kBlocks = 10, kQuiet = 2;
  const testsupport::ToneFrames tone = testsupport::adpcmToneFrames(kBlocks, kQuiet);
  const std::vector<int16_t>& expected = tone.decoded;
  // The expected samples cover the ten tone blocks without the quiet ones. This also rules out an
  // empty sequence, which the search below would find anywhere.
  ASSERT_EQ(expected.size(), size_t{kBlocks} * audiocodec::kSamplesPerBlock);
  for (const auto& bytes : tone.frames)
    ASSERT_EQ(HW_InputData(s, const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
              static_cast<int>(bytes.size()));
  ASSERT_TRUE(tamcard::stream(s, &st));
  EXPECT_EQ(st.audioBlocksDecoded, uint64_t{kBlocks + kQuiet});
  EXPECT_EQ(st.audioBlocksPlayed, uint64_t{kBlocks + kQuiet});
  const uint64_t allBytes = uint64_t{kBlocks + kQuiet} * audiocodec::kSamplesPerBlock * 2;
  EXPECT_STREQ(audio::driverName(), "disk");
  audio::DeviceStats stats;
  // Playback runs on after feeding, so the device is polled for up to ten seconds. The loop also
  // ends if the device cannot be queried, and the check after it reports either case. It must
  // finish before preview is switched off, which drops the sound handle.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       audio::deviceStats(st.sound, &stats) && stats.bytesPlayed < allBytes &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(stats.bytesPlayed, allBytes);
  ASSERT_EQ(HW_SetAudioPreview(s, 0), 0);
  ASSERT_TRUE(tamcard::stream(s, &st));
  EXPECT_EQ(st.sound, nullptr);
  EXPECT_EQ(HW_CloseStream(s), 0);

  const auto raw = readFile(file);
  std::vector<int16_t> played(raw.size() / 2);
  std::memcpy(played.data(), raw.data(), played.size() * 2);
  // The tone may begin at any offset in the file, so the whole run is searched for. A gap, a lost
  // piece or a single changed sample makes the search fail.
  auto at = std::search(played.begin(), played.end(), expected.begin(), expected.end());
  EXPECT_NE(at, played.end()) << "the decoded tone is not in what the driver played (" << played.size() << " samples)";
  std::filesystem::remove(file);
}

}  // namespace
