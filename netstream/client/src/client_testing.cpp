/*
 * Lets a test advance the manual clock by one feed tick and wait until the running feed threads
 * have finished it.
 */
#include "client_testing.h"

#include <win/clock.h>

namespace qxclient::testing {

bool stepFeed(int timeoutMs) {
  Client& cl = Client::instance();
  const uint64_t before = cl.tick.generation();
  win::clock::advance(kFeedTickMs);
  const uint64_t target = cl.tick.generation();
  if (target == before) return false;  // the manual clock is not in use
  // This condition runs under the tick's lock, so target is read beforehand.
  bool ok = cl.tick.waitUntil([&] {
    bool all = true;
    cl.forEachConnection([&](ClientConnection& c) {
      if (c.feedRunning.load() && c.tickDone.load() < target) all = false;
    });
    return all;
  }, timeoutMs);
  return ok;
}

}  // namespace qxclient::testing
