/*
 * Moves each connection from waiting to registered when a datagram source is found for it, and
 * keeps sources that fit nobody yet in a bounded list. Hellos and joins may come in either order,
 * so both addWaiting and join look for an exact port match, and due later settles the rest by
 * address. Times are passed in by the caller and must not run backwards, since ages are unsigned
 * differences.
 */
#include "udp_join.h"

#include <algorithm>

namespace qxserver {

bool UdpJoinMatcher::registeredEndpoint(UdpEndpoint e) const {
  return std::any_of(registered_.begin(), registered_.end(), [&](const Registered& r) { return r.src == e; });
}

bool UdpJoinMatcher::reservedForExact(const Held& h) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
    return w.addr == h.src.addr && w.helloPort != 0 && w.helloPort == h.src.port;
  });
}

JoinMatch UdpJoinMatcher::attach(size_t waitingPos, UdpEndpoint src) {
  // Copied because the erase destroys the element; src is by value for the same reason, as callers
  // pass one that lives in held_.
  const Waiting w = waiting_[waitingPos];
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(waitingPos));
  std::erase_if(held_, [&](const Held& h) { return h.src == src; });
  registered_.push_back({w.index, src});
  return {w.index, w.session, src};
}

void UdpJoinMatcher::expire(uint64_t nowMs) {
  std::erase_if(held_, [&](const Held& h) { return nowMs - h.atMs > kHeldJoinMs; });
}

std::optional<JoinMatch> UdpJoinMatcher::addWaiting(int index, uint64_t session, uint32_t addr, uint16_t helloPort,
                                                    uint64_t nowMs) {
  // Clears the index's old wait and endpoint first, so a repeated hello leaves one entry.
  remove(index);
  expire(nowMs);
  waiting_.push_back({index, session, addr, helloPort, nowMs, ++order_});
  if (helloPort == 0) return std::nullopt;
  // attach erases from held_, so the loop has to end with it.
  for (const Held& h : held_)
    if (h.src.addr == addr && h.src.port == helloPort) return attach(waiting_.size() - 1, h.src);
  return std::nullopt;
}

void UdpJoinMatcher::remove(int index) {
  std::erase_if(waiting_, [&](const Waiting& w) { return w.index == index; });
  std::erase_if(registered_, [&](const Registered& r) { return r.index == index; });
}

std::vector<JoinMatch> UdpJoinMatcher::join(UdpEndpoint src, uint64_t nowMs) {
  expire(nowMs);
  if (registeredEndpoint(src)) return {};  // already serves a connection
  // Exact: the earliest waiting connection that announced this port.
  for (size_t i = 0; i < waiting_.size(); ++i)
    if (waiting_[i].addr == src.addr && waiting_[i].helloPort != 0 && waiting_[i].helloPort == src.port)
      return {attach(i, src)};
  const bool known = std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.src == src; });
  // A repeated join keeps its first time and place; with 96 held, a new source is dropped.
  if (!known && held_.size() < kMaxHeld) held_.push_back({src, nowMs});
  return due(nowMs);
}

std::vector<JoinMatch> UdpJoinMatcher::due(uint64_t nowMs) {
  expire(nowMs);
  std::vector<JoinMatch> out;
  for (size_t i = 0; i < waiting_.size();) {
    const Waiting& w = waiting_[i];
    // For a hello at 5000, a join at 5999 stays held, while one at 6000 pairs at once through
    // join's call here.
    if (nowMs - w.atMs < kGraceMs) {
      ++i;
      continue;
    }
    // The oldest held join of this address that no other waiting connection announced.
    auto h = std::find_if(held_.begin(), held_.end(),
                          [&](const Held& j) { return j.src.addr == w.addr && !reservedForExact(j); });
    if (h == held_.end()) {
      ++i;
      continue;
    }
    out.push_back(attach(i, h->src));  // erases waiting_[i]: the next one moves into place
  }
  return out;
}

std::optional<int> UdpJoinMatcher::leave(UdpEndpoint src) {
  // Dropped so that a viewer that has left is not paired later; a registration stays until remove.
  std::erase_if(held_, [&](const Held& h) { return h.src == src; });
  for (const Registered& r : registered_)
    if (r.src == src) return r.index;
  return std::nullopt;
}

uint64_t UdpJoinMatcher::nextDeadline(uint64_t nowMs) const {
  uint64_t next = 0;
  for (const Waiting& w : waiting_) {
    uint64_t t = w.atMs + kGraceMs;
    // Graces already over are skipped, or a connection with no join would keep yielding a past
    // time; join runs due itself.
    if (t > nowMs && (next == 0 || t < next)) next = t;
  }
  for (const Held& h : held_) {
    uint64_t t = h.atMs + kHeldJoinMs;
    if (next == 0 || t < next) next = t;
  }
  return next;
}

}  // namespace qxserver
