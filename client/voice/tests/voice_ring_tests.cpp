// The talk-redirect ring's arithmetic as a table: state and block in, state, event and thread
// start out; then reads, underruns and the frames that come out.
#include <voice/voice_ring.h>
#include <voice/voice_talk.h>

#include <shell/client_records.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

using voice::VoiceRing;

TEST(VoiceRing, WritesMoveThePositionsAsTheTableSays) {
  // A State lists read position, write position, threshold and running. `event` and `start` are
  // the flags expected in the write's result, `dropped` the ring's count of refused blocks.
  struct Case {
    const char* what;
    VoiceRing::State in;
    int n;
    VoiceRing::State out;
    bool event, start;
    int dropped;
  };
  // Positions are byte offsets in a ring of 3200 bytes, and a frame is 80. With threshold 6 and
  // the reader at 0, a write ending at 400 makes 5 frames and raises no event; one ending at 480
  // makes 6, raises it and puts the threshold back to 1. A wrapping write from 3160 ends at 3160 +
  // 80 - 3200 = 40.
  const Case cases[] = {
      {"the first frame starts decoding", {0, 0, 0, false}, 80, {0, 80, 1, true}, true, true, 0},
      {"running, room before the reader", {0, 160, 1, true}, 80, {0, 240, 1, true}, true, false, 0},
      {"after an underrun, 5 frames wait", {0, 320, 6, true}, 80, {0, 400, 6, true}, false, false, 0},
      {"after an underrun, the 6th frame goes", {0, 400, 6, true}, 80, {0, 480, 1, true}, true, false, 0},
      {"overrunning the reader lands a frame behind it", {400, 360, 1, true}, 80, {400, 440, 1, true}, true, false, 0},
      {"wraps when the reader is ahead", {800, 3160, 1, true}, 80, {800, 40, 1, true}, true, false, 0},
      {"does not fit before the end, not running: dropped", {3120, 3160, 6, false}, 80, {3120, 3160, 6, false}, false, false, 1},
      {"wrap onto a reader at 0 lands before the end", {0, 3160, 1, true}, 80, {0, 40, 1, true}, true, false, 0},
      {"over 3,200 bytes: dropped", {0, 0, 0, false}, 3280, {0, 0, 0, false}, false, false, 1},
  };
  // Sized for the largest block in the table, 3280 bytes, which is one frame more than the ring
  // holds.
  std::vector<uint8_t> data(3280, 7);
  for (const Case& c : cases) {
    // A new ring for each row, because the dropped count adds up over a ring's life and the rows
    // expect 0 or 1.
    VoiceRing ring;
    ring.setState(c.in);
    const VoiceRing::WriteResult r = ring.write(data.data(), c.n);
    const VoiceRing::State s = ring.state();
    EXPECT_EQ(s.read, c.out.read) << c.what;
    EXPECT_EQ(s.write, c.out.write) << c.what;
    EXPECT_EQ(s.threshold, c.out.threshold) << c.what;
    EXPECT_EQ(s.running, c.out.running) << c.what;
    EXPECT_EQ(r.setEvent, c.event) << c.what;
    EXPECT_EQ(r.startThread, c.start) << c.what;
    EXPECT_EQ(ring.droppedBlocks(), c.dropped) << c.what;
  }
}

// Frames come out whole and in order across the ring's end; running dry asks for six frames.
TEST(VoiceRing, ReadsFramesInOrderAndWaitsForSixAfterRunningDry) {
  VoiceRing ring;
  // Starts one frame before the end with nothing stored. Threshold 1 lets a single frame be read
  // at once.
  ring.setState({3120, 3120, 1, true});
  std::vector<uint8_t> in(160);
  // Every byte holds its own index, so the first frame starts with 0 and the second runs from 80
  // to 159; a swapped or shifted frame would show.
  std::iota(in.begin(), in.end(), 0);
  ring.write(in.data(), 80);  // the ring's last frame
  EXPECT_EQ(ring.state().write, 0);
  ring.write(in.data() + 80, 80);  // its first
  EXPECT_EQ(ring.state().write, 80);
  uint8_t out[80];
  bool reset = false;
  ASSERT_TRUE(ring.read(out, &reset));
  EXPECT_EQ(out[0], 0);
  // The reader rests at 3200 after the last frame, whereas the writer went straight to 0. The next
  // read takes the frame at offset 0 and leaves the reader at 80.
  EXPECT_EQ(ring.state().read, 3200);
  ASSERT_TRUE(ring.read(out, &reset));
  EXPECT_EQ(out[0], 80);
  EXPECT_EQ(out[79], 159);
  EXPECT_EQ(ring.state().read, 80);
  // Reader and writer now both stand at 80, so nothing is left. The failed read asks for the event
  // to be reset and raises the threshold to 6.
  EXPECT_FALSE(ring.read(out, &reset));
  EXPECT_TRUE(reset);
  EXPECT_EQ(ring.state().threshold, 6);
  // A frame split across the end.
  ring.setState({3160, 40, 1, true});
  // 40 bytes before the end and 40 after it make exactly one frame.
  ASSERT_TRUE(ring.read(out, &reset));
  EXPECT_EQ(ring.state().read, 40);
  // Here only 40 + 20 = 60 bytes are stored, and a partial frame is not handed out.
  ring.setState({3160, 20, 1, true});
  EXPECT_FALSE(ring.read(out, &reset));
}

TEST(VoiceTalk, TreeNumbersTextsAndDecoderTalkState) {
  // The number is 3000 plus the zero-based channel, plus 100 when the state is 1: channel 2 in use
  // gives 3000 + 100 + 1 = 3101. States other than 0 and 1 count as not used in the number and
  // leave the text without a suffix.
  struct Case {
    int channel;
    uint8_t state;
    int number;
    const char* text;
  } const cases[] = {{1, 0, 3000, "audio1-not used"}, {2, 1, 3101, "audio2-used"},
                     {1, 255, 3000, "audio1"}, {2, 7, 3001, "audio2"}};
  for (const Case& c : cases) {
    EXPECT_EQ(voice::channelNumber(c.channel, c.state), c.number);
    EXPECT_EQ(voice::channelText(c.channel, c.state), c.text);
  }
  EXPECT_EQ(voice::deviceNumber(5, false), 1005);
  EXPECT_EQ(voice::deviceNumber(5, true), 2005);
  // 0x82 has bits 1 and 7 set, and bit n fills entry n. Entry 8 lies beyond the byte and is
  // expected to be 0.
  voice::fillAudioChanState(0x82);
  EXPECT_EQ(g_AudioChanState[0], 0);
  EXPECT_EQ(g_AudioChanState[1], 1);
  EXPECT_EQ(g_AudioChanState[7], 1);
  EXPECT_EQ(g_AudioChanState[8], 0);
}

}  // namespace

namespace {

// The talk's capture files: nothing without a folder; each file stops at its cap.
TEST(VoiceTalk, CaptureFilesAreOffUnlessAskedAndCapped) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("voice_cap_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<char> block(300, 1);
  {
    voice::VoiceCaptureFiles off;
    off.configure("", 1000);
    off.write(0, block.data(), block.size());
    voice::VoiceCaptureFiles on;
    on.configure(dir.string(), 1000);
    // Kind 0 stops at 900 because a fourth block of 300 would pass the cap of 1000 and is left out
    // whole, not cut. Kind 1 reaches 5 * 100 = 500. Together they exceed 1000, so the cap counts
    // for each file separately.
    for (int i = 0; i < 5; ++i) {
      on.write(0, block.data(), block.size());
      on.write(1, block.data(), 100);
    }
    on.write(2, block.data(), block.size());  // no such kind
  }
  // The sizes are read after the inner block has destroyed both writers.
  EXPECT_EQ(fs::file_size(dir / "local.264"), 900u);
  EXPECT_EQ(fs::file_size(dir / "device.264"), 500u);
  // Exactly two entries: neither the unconfigured writer nor the unknown kind 2 created a file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

}  // namespace
