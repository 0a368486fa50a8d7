// The device itself, without the board's program (board.cpp puts that in place on open).
#pragma once

namespace tmsim::detail {
int openDevice(const char* name);
}
