// Form values into decoder records, without windows.
#include <decoder/stream_source.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A field of 6 bytes holds 5 bytes of text and the terminator, so "abcdefgh" is cut to "abcde".
TEST(StreamSource, FieldsAreCutWholeCharactersAndZeroPadded) {
  char f[6];
  // Filled with a visible character so that bytes copyField fails to write would show.
  std::memset(f, 'x', sizeof(f));
  decoder::copyField(f, "abcdefgh");
  EXPECT_STREQ(f, "abcde");
  decoder::copyField(f, "ab中文");  // 2 + 3 + 3 bytes: the second character does not fit
  EXPECT_STREQ(f, "ab中");
  // The longer text before it must leave nothing behind, so all 6 bytes are compared, not just the
  // string.
  decoder::copyField(f, "a");
  EXPECT_EQ(std::memcmp(f, "a\0\0\0\0\0", 6), 0);
  // The array has no terminator; fieldText must stop at its size.
  const char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(decoder::fieldText(full), "wxyz");
}

// Ports run from 1 to 65535 and the channel must fit a byte. The server port counts only when the
// server is used: "x" passes in the first row, while "70000" fails in the last.
TEST(StreamSource, NumbersAreCheckedBeforeAnythingIsBuilt) {
  const struct {
    const char* port;
    const char* channel;
    bool server;
    const char* serverPort;
    decoder::FormError want;
  } cases[] = {
      {"8000", "1", false, "x", decoder::FormError::None},
      {"65535", "255", true, "1", decoder::FormError::None},
      {"0", "1", false, "", decoder::FormError::Port},
      {"65536", "1", false, "", decoder::FormError::Port},
      {"-1", "1", false, "", decoder::FormError::Port},
      {"", "1", false, "", decoder::FormError::Port},
      {"8000", "256", false, "", decoder::FormError::Channel},
      {"8000", "1", true, "70000", decoder::FormError::ServerPort},
  };
  for (const auto& c : cases) {
    decoder::StreamSourceForm f;
    f.port = c.port;
    f.channel = c.channel;
    f.useServer = c.server;
    f.serverPort = c.serverPort;
    MVNET_PU_STREAMCFG r;
    // A pattern no row's channel would give, so a record written despite an error is noticed.
    std::memset(&r, 0xAB, sizeof(r));
    EXPECT_EQ(decoder::buildStreamSource(f, &r), c.want) << c.port << "/" << c.channel;
    if (c.want != decoder::FormError::None) EXPECT_EQ(r.byChannel, 0xAB);  // untouched
  }
}

TEST(StreamSource, BuildAndShowAreInverse) {
  decoder::StreamSourceForm f;
  f.address = "192.168.1.20";
  f.port = "8001";
  f.channel = "33";
  f.user = "operator";
  f.password = "secret";
  f.transport = 3;
  f.stream = 1;
  f.useServer = true;
  f.serverAddress = "10.0.0.1";
  f.serverPort = "554";
  f.serverTransport = 1;
  // Starts zeroed, so dwSize still being 0 after the build shows that buildStreamSource leaves it
  // alone.
  MVNET_PU_STREAMCFG r{};
  ASSERT_EQ(decoder::buildStreamSource(f, &r), decoder::FormError::None);
  EXPECT_EQ(r.dwSize, 0u);  // the caller's
  const auto back = decoder::streamSourceForm(r);
  EXPECT_EQ(back.address, f.address);
  EXPECT_EQ(back.port, f.port);
  EXPECT_EQ(back.channel, f.channel);
  EXPECT_EQ(back.password, f.password);
  EXPECT_EQ(back.transport, 3);
  EXPECT_EQ(back.serverAddress, f.serverAddress);
  EXPECT_EQ(back.serverPort, "554");
  // Without the server the server fields stay zero whatever the form holds.
  f.useServer = false;
  // The record still holds the server values of the first build, so the zeros below prove that
  // they are cleared and not merely skipped.
  ASSERT_EQ(decoder::buildStreamSource(f, &r), decoder::FormError::None);
  EXPECT_EQ(r.sStreamServerIP[0], 0);
  EXPECT_EQ(r.wStreamServerPort, 0);
  EXPECT_EQ(r.byStreamServerTransport, 0);
  // A list that shows no choice is not stored as its first item.
  f.serverTransport = -1;
  // The unset server transport is ignored while the server is off and refused as soon as it is on.
  EXPECT_EQ(decoder::buildStreamSource(f, &r), decoder::FormError::None);
  f.useServer = true;
  EXPECT_EQ(decoder::buildStreamSource(f, &r), decoder::FormError::ServerTransport);
  f.useServer = false;
  f.stream = -1;
  EXPECT_EQ(decoder::buildStreamSource(f, &r), decoder::FormError::Stream);
  // The stream is still -1 here, so this also fixes the order of the checks: transport is reported
  // before stream.
  f.transport = -1;
  EXPECT_EQ(decoder::buildStreamSource(f, &r), decoder::FormError::Transport);
}

}  // namespace
