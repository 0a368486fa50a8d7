// The event page's texts and times without windows.
#include <playback/event_rows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using client::playback::parseRowTime;
using client::playback::widenedSpan;

// All fields are compared at once as raw bytes, which holds only while DEVICE_TIME has no padding
// between them.
bool same(const DEVICE_TIME& a, const DEVICE_TIME& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The last two cases have a stop before their start, and each end still moves on its own, with no
// swap. 2027-01-01 00:00:10 less 60 seconds is 2026-12-31 23:59:10, and since 2028 is a leap year,
// one second after 2028-02-28 23:59:59 is February 29.
TEST(EventRows, TheWidenedSpanCarriesOverDaysMonthsAndYears) {
  const struct {
    DEVICE_TIME start, stop;
    int seconds;
    DEVICE_TIME wantStart, wantStop;
  } cases[] = {
      {{2026, 12, 16, 8, 0, 0}, {2026, 12, 16, 8, 0, 30}, 5, {2026, 12, 16, 7, 59, 55}, {2026, 12, 16, 8, 0, 35}},
      {{2026, 12, 16, 8, 0, 0}, {2026, 12, 16, 8, 0, 30}, 0, {2026, 12, 16, 8, 0, 0}, {2026, 12, 16, 8, 0, 30}},
      {{2027, 1, 1, 0, 0, 10}, {2026, 12, 31, 23, 59, 30}, 60, {2026, 12, 31, 23, 59, 10}, {2027, 1, 1, 0, 0, 30}},
      {{2028, 3, 1, 0, 0, 0}, {2028, 2, 28, 23, 59, 59}, 1, {2028, 2, 29, 23, 59, 59}, {2028, 2, 29, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto [s, e] = widenedSpan(c.start, c.stop, c.seconds);
    EXPECT_TRUE(same(s, c.wantStart)) << c.start.year << "-" << c.start.month << " " << c.seconds;
    EXPECT_TRUE(same(e, c.wantStop)) << c.stop.year << "-" << c.stop.month << " " << c.seconds;
  }
}

TEST(EventRows, RowTimesParseOnlyFromTheirFourteenDigits) {
  auto t = parseRowTime("20261216080030");
  ASSERT_TRUE(t);
  EXPECT_TRUE(same(*t, DEVICE_TIME{2026, 12, 16, 8, 0, 30}));
  // Thirteen and fifteen digits fail by length; the last two have fourteen characters, so only a
  // check of each character refuses them.
  for (const char* bad : {"", "2026121608003", "202612160800300", "2026-12-16 08:", "2026121608003x"})
    EXPECT_FALSE(parseRowTime(bad)) << bad;
}

}  // namespace
