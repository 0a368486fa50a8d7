// Hooks for the library's own tests and benchmark (not exported).
#pragma once

#include <cstdint>

namespace qxserver::testing {
// Address both server sockets bind to (host order); INADDR_ANY unless set.
void setListenAddress(uint32_t hostOrder);
bool udpReady();
// Frames a connection has lost to full slots.
uint64_t droppedFrames(int index);
// Port that texts for client applications are delivered to when they have no stream connection.
void setClientTextPort(uint16_t port);
}  // namespace qxserver::testing
