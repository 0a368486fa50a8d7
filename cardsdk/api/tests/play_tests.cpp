// The card's stream played by the player library: frames the card library hands to its stream
// callback, fed there into player stream ports, decode to each channel's scene, in order.
#include "card_fixture.h"

#include <QXPlaySDK.h>

#include <map>
#include <mutex>

namespace {

using cardtest::CardTest;

constexpr LONG kFirstPort = 20;  // channel i plays on port kFirstPort + i

struct Decoded {
  LONG stamp;
  std::vector<uint8_t> luma;
  LONG width, height;
};

// Held while the service thread feeds a port and while the test reads or closes the ports; the
// player's decode callback runs inside the feeding call, so the same hold covers what it stores.
struct Played {
  std::mutex gate;
  bool feeding = false;
  std::map<int, std::vector<uint32_t>> fedNumbers;  // video frame numbers handed to the player
  std::map<int, int> refused;                       // feeding calls the player did not take
  std::map<LONG, std::vector<Decoded>> pictures;    // by port
};
// Static, so a service thread still calling when a failed test returns never touches a freed object.
Played gPlayedStore;
Played* const g_played = &gPlayedStore;

void CALLBACK onDecoded(LONG port, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  if (info->type != QXPLAY_T_YV12) return;
  const size_t luma = static_cast<size_t>(info->width) * static_cast<size_t>(info->height);
  if (info->width <= 0 || info->height <= 0 || static_cast<size_t>(size) < luma) return;
  g_played->pictures[port].push_back(
      {info->stamp, std::vector<uint8_t>(buffer, buffer + luma), info->width, info->height});
}

void onStream(uint32_t channel, void*) {
  static std::vector<uint8_t> buffer(128 * 1024);
  uint32_t length = static_cast<uint32_t>(buffer.size()), type = 0;
  if (ReadStreamData(qx::handleOf(static_cast<int>(channel)), buffer.data(), &length, &type) != QX_OK) return;
  if (type == 5) return;  // motion records are no stream frames
  std::lock_guard lock(g_played->gate);
  if (!g_played->feeding) return;
  if (type == 1 || type == 3) {
    streamfmt::FrameHeader h;
    std::memcpy(&h, buffer.data(), 16);
    g_played->fedNumbers[static_cast<int>(channel)].push_back(h.frameNumber);
  }
  // Video and audio, as the card delivers them; the port plays the pictures (sound stays off).
  if (QXPlay_InputData(kFirstPort + static_cast<LONG>(channel), buffer.data(), length) == 0)
    ++g_played->refused[static_cast<int>(channel)];
}

class CardPlay : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    ASSERT_EQ(QXPlay_InitDDraw(nullptr), 1);
    std::lock_guard lock(g_played->gate);
    g_played->fedNumbers.clear();
    g_played->refused.clear();
    g_played->pictures.clear();
    for (int ch = 0; ch < kDsps; ++ch) {
      const LONG port = kFirstPort + ch;
      ASSERT_EQ(QXPlay_SetStreamOpenMode(port, 0), 1);
      ASSERT_EQ(QXPlay_OpenStream(port, nullptr, 0, 25), 1);
      ASSERT_EQ(QXPlay_SetDecCallBack(port, onDecoded), 1);
      ASSERT_EQ(QXPlay_Play(port, nullptr), 1);
    }
    g_played->feeding = true;
  }
  void TearDown() override {
    {
      std::lock_guard lock(g_played->gate);
      g_played->feeding = false;
      for (int ch = 0; ch < kDsps; ++ch) QXPlay_CloseStream(kFirstPort + ch);
    }
    QXPlay_RealeseDDraw();
    CardTest::TearDown();
  }
};

TEST_F(CardPlay, FramesFromTheStreamCallbackPlayEachChannelsSceneInOrder) {
  constexpr size_t kPictures = 8;
  ASSERT_EQ(RegisterStreamReadCallback(onStream, nullptr), QX_OK);
  ASSERT_EQ(InitDSPs(), 2u);
  std::vector<uint32_t> handles;
  for (int ch = 0; ch < kDsps; ++ch) {
    const uint32_t h = ChannelOpen(ch);
    ASSERT_EQ(h, qx::handleOf(ch));
    ASSERT_EQ(SetEncoderPictureFormat(h, 1), QX_OK);  // QCIF
    ASSERT_EQ(SetStreamType(h, 3), QX_OK);            // video and audio
    ASSERT_EQ(StartVideoCapture(h), QX_OK);
    handles.push_back(h);
  }
  const bool enough = waitFor([&] {
    std::lock_guard lock(g_played->gate);
    for (int ch = 0; ch < kDsps; ++ch)
      if (g_played->pictures[kFirstPort + ch].size() < kPictures) return false;
    return true;
  });
  for (uint32_t h : handles) EXPECT_EQ(StopVideoCapture(h), QX_OK);
  std::lock_guard lock(g_played->gate);
  g_played->feeding = false;
  ASSERT_TRUE(enough) << "pictures played: " << g_played->pictures[kFirstPort].size() << ", "
                      << g_played->pictures[kFirstPort + 1].size();
  for (int ch = 0; ch < kDsps; ++ch) {
    SCOPED_TRACE(testing::Message() << "channel " << ch);
    EXPECT_EQ(g_played->refused[ch], 0);
    // Every frame the card delivered, numbered from 1 without gaps, played once, in order.
    const auto& numbers = g_played->fedNumbers[ch];
    const auto& pictures = g_played->pictures[kFirstPort + ch];
    ASSERT_EQ(pictures.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
    for (size_t i = 0; i < pictures.size(); ++i) {
      const Decoded& d = pictures[i];
      SCOPED_TRACE(testing::Message() << "picture " << i);
      ASSERT_EQ(d.width, 176);
      ASSERT_EQ(d.height, 144);
      // The program stamps picture n at n * 40 ms (25 pictures a second).
      EXPECT_EQ(d.stamp, static_cast<LONG>(40 * i));
      const auto scene = dspcore::card::scenePicture(ch, static_cast<int>(i), 176, 144);
      EXPECT_GT(cardtest::lumaPsnr(d.luma, scene.y), 30.0);
      // The channel's own marks: channel + 1 bright squares, then dark.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(d.luma[8 * 176 + 8 + 16 * k] > 128, k <= ch) << "mark " << k;
    }
  }
}

}  // namespace
