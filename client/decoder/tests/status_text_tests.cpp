// The words of the status dialogs for a decoder's codes.
#include <decoder/status_text.h>

#include <gtest/gtest.h>

namespace {

// Stream type and packing codes without a word give an empty text, whereas video standard 0 gives
// "NULL".
TEST(StatusText, CodesAndTheirWords) {
  EXPECT_EQ(decoder::streamTypeText(3), "MPEG4");
  EXPECT_EQ(decoder::streamTypeText(4), "");
  EXPECT_EQ(decoder::packingText(9), "RTP");
  EXPECT_EQ(decoder::packingText(3), "");
  // Only 51 to 54 are fractions; the neighbours 50 and 55 show as plain numbers.
  const std::pair<uint8_t, const char*> rates[] = {
      {50, "50"}, {51, "1/2"}, {52, "1/4"}, {53, "1/8"}, {54, "1/16"}, {55, "55"}, {0, "0"}};
  for (const auto& [code, text] : rates) EXPECT_EQ(decoder::frameRateText(code), text) << +code;
  EXPECT_EQ(decoder::videoStandardText(1), "NTSC");
  EXPECT_EQ(decoder::videoStandardText(0), "NULL");
  EXPECT_EQ(decoder::subWindowRows(0, 2), 16);
  EXPECT_EQ(decoder::subWindowRows(2, 2), 4);
  // An output index of -1, as from an empty selection, gives no rows.
  EXPECT_EQ(decoder::subWindowRows(-1, 0), 0);
}

}  // namespace
