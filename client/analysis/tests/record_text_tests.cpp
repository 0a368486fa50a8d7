// Texts in fixed-width record fields: reads stay within the field, writes are cut on a character
// boundary and zero-filled.
#include <analysis/record_text.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace client::analysis;

TEST(RecordText, StoredCutOnACharacterBoundary) {
  const struct {
    const char* text;
    size_t maxBytes;
    const char* stored;
  } cases[] = {
      {"abcdefghijklmnopqrst", 15, "abcdefghijklmno"},
      {"密码密码密码", 15, "密码密码密"},    // 18 bytes: five characters fit
      {"ab密码", 4, "ab"},                  // the third byte of 密 would split it
      {"", 15, ""},
  };
  for (const auto& c : cases) {
    char field[16];
    std::memset(field, 0x7F, sizeof(field));
    StoreFieldText(field, sizeof(field), c.text, c.maxBytes);
    EXPECT_STREQ(field, c.stored) << c.text;
    for (size_t i = std::strlen(c.stored); i < sizeof(field); ++i) EXPECT_EQ(field[i], 0) << c.text << i;
  }
}

TEST(RecordText, FrontAccountReadWithinItsFields) {
  MVNET_PU_STREAMCFG s{};
  std::memset(s.sPassword, 'p', sizeof(s.sPassword));  // a device's password without its zero
  std::memset(s.sUserName, 'u', sizeof(s.sUserName));
  std::strcpy(s.sDevIP, "10.0.0.7");
  s.wDevPort = 8001;
  s.byChannel = 3;
  const FrontAccount a = ReadFrontAccount(s);
  EXPECT_EQ(a.password, std::string(16, 'p'));
  EXPECT_EQ(a.user, std::string(32, 'u'));
  EXPECT_EQ(a.address, "10.0.0.7");
  EXPECT_EQ(a.port, 8001);
  EXPECT_EQ(a.channel, 3);
}

}  // namespace
