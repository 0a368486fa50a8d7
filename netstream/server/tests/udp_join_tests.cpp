// The join rules on their own, with a clock of the test's choosing: exact matches, the grace of
// an address-only join, arrival order, reserved ports, one endpoint per connection, leaves.
#include <gtest/gtest.h>

#include <udp_join.h>

using qxserver::JoinMatch;
using qxserver::UdpEndpoint;
using qxserver::UdpJoinMatcher;

namespace {
constexpr uint32_t kHost = 0x7F000001, kOther = 0x7F000002;
constexpr uint64_t kGrace = UdpJoinMatcher::kGraceMs;

std::vector<int> indexes(const std::vector<JoinMatch>& m) {
  std::vector<int> out;
  for (const auto& j : m) out.push_back(j.index);
  return out;
}
}  // namespace

TEST(UdpJoinMatcher, ExactJoinsAttachAtOnceWhicheverComesFirst) {
  UdpJoinMatcher m;
  EXPECT_FALSE(m.addWaiting(0, 1, kHost, 5000, 0));
  EXPECT_EQ(indexes(m.join({kHost, 5000}, 10)), std::vector<int>{0});
  // Join first, hello after: attached when the hello comes.
  EXPECT_TRUE(m.join({kHost, 5001}, 20).empty());
  auto early = m.addWaiting(1, 2, kHost, 5001, 30);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->index, 1);
  EXPECT_EQ(early->session, 2u);
  // The same port from another address is not that connection's.
  m.addWaiting(2, 3, kHost, 5002, 40);
  EXPECT_TRUE(m.join({kOther, 5002}, 50).empty());
}

TEST(UdpJoinMatcher, AddressOnlyJoinsWaitForTheGraceAndPairInArrivalOrder) {
  UdpJoinMatcher m;
  m.addWaiting(7, 1, kHost, 0, 0);     // unbound-socket viewers announce no usable port
  m.addWaiting(3, 2, kHost, 0, 100);
  EXPECT_TRUE(m.join({kHost, 40001}, 200).empty());
  EXPECT_TRUE(m.join({kHost, 40000}, 300).empty());
  EXPECT_TRUE(m.due(kGrace - 1).empty());
  EXPECT_EQ(m.nextDeadline(kGrace - 1), kGrace);
  auto first = m.due(kGrace);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].index, 7) << "the earliest hello";
  EXPECT_EQ(first[0].source, (UdpEndpoint{kHost, 40001})) << "the earliest join";
  auto second = m.due(kGrace + 100);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].index, 3);
  EXPECT_EQ(second[0].source, (UdpEndpoint{kHost, 40000}));
  // A join past the grace attaches as it comes.
  m.addWaiting(4, 3, kHost, 0, 0);
  EXPECT_EQ(indexes(m.join({kHost, 40002}, 5000)), std::vector<int>{4});
}

TEST(UdpJoinMatcher, AnnouncedPortsAndEndpointsAreNotShared) {
  UdpJoinMatcher m;
  // A join from an announced port goes to the connection that announced it, not to an older one
  // waiting by address.
  m.addWaiting(0, 1, kHost, 0, 0);
  m.addWaiting(1, 2, kHost, 6000, 0);
  EXPECT_EQ(indexes(m.join({kHost, 6000}, 10)), std::vector<int>{1});
  // Registered endpoints serve one connection: the same join again attaches nothing.
  EXPECT_TRUE(m.join({kHost, 6000}, kGrace + 10).empty());
  EXPECT_TRUE(m.due(kGrace + 20).empty());
  // A held join expires.
  EXPECT_TRUE(m.join({kOther, 1}, 0).empty());
  m.addWaiting(2, 3, kOther, 0, UdpJoinMatcher::kHeldJoinMs + 1);
  EXPECT_TRUE(m.due(UdpJoinMatcher::kHeldJoinMs + kGrace + 1).empty());
}

TEST(UdpJoinMatcher, LeavesCountOnlyFromTheRegisteredEndpoint) {
  UdpJoinMatcher m;
  m.addWaiting(5, 1, kHost, 7000, 0);
  m.join({kHost, 7000}, 1);
  EXPECT_FALSE(m.leave({kHost, 7001}));
  EXPECT_FALSE(m.leave({kOther, 7000}));
  EXPECT_EQ(m.leave({kHost, 7000}), 5);
  // A closed connection frees its endpoint for the next one.
  m.remove(5);
  m.addWaiting(6, 2, kHost, 7000, 10);
  EXPECT_EQ(indexes(m.join({kHost, 7000}, 11)), std::vector<int>{6});
}
