// The simulated card as a host sees it: the driver's device with the card's processor program
// on board. The program comes with the board, so the card library never installs it.
#include <dspcore/program.h>
#include <tmsim/driver.h>

#include "device.h"

namespace tmsim {

int openDevice(const char* name) {
  setBoardProgram(dspcore::run);
  return detail::openDevice(name);
}

}  // namespace tmsim
