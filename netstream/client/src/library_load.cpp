// What the shared library does when it is loaded: it binds the player library by ordinal and
// starts its side-channel listener, feed tick and keep-alive thread. Without the player library the
// library still loads, and every call that needs a player fails.
#include <netinet/in.h>

#include <cstdio>

#include <streamproto/packet.h>

#include "client.h"
#include "player_binding.h"

namespace {
struct LibraryLife {
  LibraryLife() {
    if (!qxclient::PlayerBinding::instance().bind(qxclient::kPlayerLibrary))
      std::fprintf(stderr, "QXClient: %s not found or incomplete; no handle can be started\n", qxclient::kPlayerLibrary);
    qxclient::Client::instance().startSideChannel(mv::streamproto::kClientTextPort, INADDR_ANY);
  }
  ~LibraryLife() { qxclient::Client::instance().stopSideChannel(); }
} kLibraryLife;
}  // namespace
