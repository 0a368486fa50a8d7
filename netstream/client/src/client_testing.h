// Hooks for the library's own tests and fuzzer (not exported).
#pragma once

#include <cstdint>

#include "client.h"
#include "player_binding.h"

namespace qxclient::testing {
inline bool bindPlayer(const char* fileName) { return PlayerBinding::instance().bind(fileName); }
inline Client& client() { return Client::instance(); }
// Raises the feed tick by one generation as the timer would, and waits until every running feed
// thread has finished its step for it.
bool stepFeed(int timeoutMs = 5000);
}  // namespace qxclient::testing
