// What the shared library does when it is loaded and unloaded: the side-channel listener runs
// while the library is in the process.
#include <netinet/in.h>

#include <streamproto/packet.h>

#include "side_channel.h"

namespace {
struct LibraryLife {
  LibraryLife() { qxserver::startSideChannel(mv::streamproto::kServerTextPort, INADDR_ANY); }
  ~LibraryLife() { qxserver::stopSideChannel(); }
} kLibraryLife;
}  // namespace
