// Pairing PT_UDP_JOIN datagrams with the TCP connections that asked for UDP frames. The wire
// format carries no token, so a join is matched by its source endpoint:
//  - a join whose source port equals the u16 port value of a waiting connection's PT_HELLO (same
//    address) is that connection's, at once;
//  - a join that matches by address alone (a viewer that sends from an unbound socket, as the
//    protocol allows) is taken only once a connection of that address has waited the grace after
//    its hello without an exact join; held joins and waiting connections of one address then pair
//    in arrival order;
//  - one UDP endpoint serves at most one connection; a leave counts only from the exact endpoint
//    a connection registered.
// Not thread-safe: the server calls it under one lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qxserver {

struct UdpEndpoint {
  uint32_t addr = 0;  // host order
  uint16_t port = 0;  // host order
  bool operator==(const UdpEndpoint&) const = default;
};

struct JoinMatch {
  int index;
  uint64_t session;
  UdpEndpoint source;
};

class UdpJoinMatcher {
 public:
  static constexpr uint64_t kGraceMs = 1000;
  static constexpr uint64_t kHeldJoinMs = 10000;
  static constexpr size_t kMaxHeld = 96;

  // A connection said hello asking for UDP frames (replaces what it had). An exact held join is
  // attached at once.
  std::optional<JoinMatch> addWaiting(int index, uint64_t session, uint32_t addr, uint16_t helloPort, uint64_t nowMs);
  // The connection closed (or gave up UDP): its wait and its endpoint go.
  void remove(int index);
  // A join datagram from `src`; an exact match attaches at once, anything else is held.
  std::vector<JoinMatch> join(UdpEndpoint src, uint64_t nowMs);
  // Address-only pairings whose grace has passed.
  std::vector<JoinMatch> due(uint64_t nowMs);
  // The connection registered at exactly this endpoint, for a leave; held joins from it go too.
  std::optional<int> leave(UdpEndpoint src);
  // When due() may next have something to do (a grace ends, a held join expires); 0 = never.
  uint64_t nextDeadline(uint64_t nowMs) const;

 private:
  struct Waiting {
    int index;
    uint64_t session;
    uint32_t addr;
    uint16_t helloPort;
    uint64_t atMs;
    uint64_t order;
  };
  struct Held {
    UdpEndpoint src;
    uint64_t atMs;
  };
  struct Registered {
    int index;
    UdpEndpoint src;
  };

  bool registeredEndpoint(UdpEndpoint e) const;
  // A held join whose port some waiting connection of its address announced: kept for that one.
  bool reservedForExact(const Held& h) const;
  JoinMatch attach(size_t waitingPos, UdpEndpoint src);
  void expire(uint64_t nowMs);

  std::vector<Waiting> waiting_;  // in hello order
  std::vector<Held> held_;        // in arrival order
  std::vector<Registered> registered_;
  uint64_t order_ = 0;
};

}  // namespace qxserver
