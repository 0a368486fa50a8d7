/*
 * Forwards each hook to a process-wide singleton, constructed on first use: the text port goes to
 * CommandSender, whose constructor also creates Server, and the other hooks go to Server.
 */
#include "server_testing.h"

#include "server.h"
#include "side_channel.h"

namespace qxserver::testing {
void setListenAddress(uint32_t hostOrder) { Server::instance().setListenAddress(hostOrder); }
bool udpReady() { return Server::instance().udpReady(); }
uint64_t droppedFrames(int index) { return Server::instance().droppedFrames(index); }
void setAdmissionLimitMs(uint32_t ms) { Server::instance().admissionLimitMs = ms; }
void failUdpSends(int after, int count, int error) { Server::instance().failUdpSends(after, count, error); }
void setClientTextPort(uint16_t port) { CommandSender::instance().setDirectPort(port); }
}  // namespace qxserver::testing
