// The player library as built: the client binds all 13 of its functions by ordinal.
#include <gtest/gtest.h>

#include <client_testing.h>

TEST(RealPlayer, AllThirteenOrdinalsBind) {
  ASSERT_TRUE(qxclient::testing::bindPlayer(QXPLAYSDK_LIBRARY));
  const qxclient::PlayerApi& p = qxclient::player();
  for (auto f : {reinterpret_cast<void*>(p.InitDDraw), reinterpret_cast<void*>(p.RealeseDDraw),
                 reinterpret_cast<void*>(p.Play), reinterpret_cast<void*>(p.Stop),
                 reinterpret_cast<void*>(p.SetVolume), reinterpret_cast<void*>(p.StopSound),
                 reinterpret_cast<void*>(p.PlaySound), reinterpret_cast<void*>(p.OpenStream),
                 reinterpret_cast<void*>(p.InputData), reinterpret_cast<void*>(p.CloseStream),
                 reinterpret_cast<void*>(p.SetStreamOpenMode), reinterpret_cast<void*>(p.SetPicQuality),
                 reinterpret_cast<void*>(p.CaptureImageEx)})
    EXPECT_NE(f, nullptr);
  // A port outside the player's range is refused: the calls reach the real functions.
  EXPECT_EQ(p.Stop(200), FALSE);
  EXPECT_EQ(p.CloseStream(-1), FALSE);
}
