// Hooks for the library's own tests and benchmark (not exported).
#pragma once

#include <cstdint>

namespace qxserver::testing {
// Address both server sockets bind to (host order); INADDR_ANY unless set.
void setListenAddress(uint32_t hostOrder);
bool udpReady();
// Frames a connection has lost to full slots.
uint64_t droppedFrames(int index);
// A connection not admitted (address check and login) within this time is closed (10 s unless set).
void setAdmissionLimitMs(uint32_t ms);
// The next `count` datagrams on the shared UDP socket, after `after` more have gone, fail with
// `error` (errno), as a full or failing socket would.
void failUdpSends(int after, int count, int error);
// Port that texts for client applications are delivered to when they have no stream connection.
void setClientTextPort(uint16_t port);
}  // namespace qxserver::testing
