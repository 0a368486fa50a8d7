// The front device account of an analyser slot: texts read within their fields.
#include <analysis/front_account.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace client::analysis;

TEST(FrontAccount, ReadWithinItsFields) {
  MVNET_PU_STREAMCFG s{};
  std::memset(s.sPassword, 'p', sizeof(s.sPassword));  // a device's texts without their zero
  std::memset(s.sUserName, 'u', sizeof(s.sUserName));
  std::strcpy(s.sDevIP, "10.0.0.7");
  s.wDevPort = 8001;
  s.byChannel = 3;
  const FrontAccount a = ReadFrontAccount(s);
  EXPECT_EQ(a.password, std::string(15, 'p'));
  EXPECT_EQ(a.user, std::string(31, 'u'));
  EXPECT_EQ(a.address, "10.0.0.7");
  EXPECT_EQ(a.port, 8001);
  EXPECT_EQ(a.channel, 3);
}

}  // namespace
