// The host side of the command exchange with a DSP program, and the parameter block.
#include "card_state.h"

#include <win/clock.h>

#include <cstring>

namespace qx {
namespace {

// Sends numbered commands to a DSP over its message channel, waits for the acknowledgement that
// belongs to each, and reads and writes the parameter block. hostCommand is the normal path: it
// takes the group lock, checks the channel, sends, waits on the event and then reads messages
// until the right acknowledgement comes. bootCommand is a stricter form that leaves locking and
// channel checks to its caller.
struct AckEntry {
  uint32_t command, ack;
};
constexpr AckEntry kAcks[] = {
    {2, 1001},  {3, 1002},  {7, 1011},  {8, 1008},  {9, 1009},  {10, 1007}, {11, 1006}, {12, 1013},
    {13, 1012}, {14, 1014}, {15, 1016}, {16, 1015}, {17, 1017}, {18, 1031}, {21, 1034}, {22, 1035},
    {23, 1046}, {24, 1019}, {25, 1020}, {26, 1021}, {27, 1022}, {29, 1025}, {31, 1028}, {32, 1029},
    {33, 1037}, {34, 1038}, {35, 1040}, {39, 1045}, {40, 1047}, {41, 1048}, {42, 1049}, {43, 1050},
    {44, 1051}, {45, 1052}, {46, 1053}, {47, 1054}, {54, 1060}, {55, 1061}, {56, 1063},
};

bool send(ChannelState& c, uint32_t command, std::initializer_list<uint32_t> args) {
  uint32_t m[6] = {command, 0, 0, 0, 0, 0};
  int i = 1;
  // A message is six words, the command and up to five arguments; missing ones go out as 0 and a
  // sixth argument would be dropped.
  for (uint32_t a : args)
    if (i < 6) m[i++] = a;
  return TMManSendMessage(c.hostCommChannel, m) == statusSuccess;
}

}  // namespace

// 0 stands for a command without an entry, so a new command sent through hostCommand needs its
// pair in the table first.
uint32_t acknowledgementOf(uint32_t command) {
  for (const AckEntry& e : kAcks)
    if (e.command == command) return e.ack;
  return 0;
}

uint8_t* block(ChannelState& c) { return static_cast<uint8_t*>(c.paramBlock); }
uint32_t blockWord(ChannelState& c, uint32_t offset) {
  uint32_t v = 0;
  // Without a block, or when the word would cross its end, the read gives 0; memcpy copes with
  // unaligned offsets.
  if (c.paramBlock && offset + 4 <= c.paramBlockSize) std::memcpy(&v, block(c) + offset, 4);
  return v;
}
void setBlockWord(ChannelState& c, uint32_t offset, uint32_t value) {
  if (c.paramBlock && offset + 4 <= c.paramBlockSize) std::memcpy(block(c) + offset, &value, 4);
}
float blockFloat(ChannelState& c, uint32_t offset) {
  uint32_t w = blockWord(c, offset);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
void setBlockFloat(ChannelState& c, uint32_t offset, float value) {
  uint32_t w;
  std::memcpy(&w, &value, 4);
  setBlockWord(c, offset, w);
}

void writeHostTime(ChannelState& c) {
  if (!c.paramBlock) return;
  SYSTEMTIME t{};
  GetLocalTime(&t);
  uint8_t* b = block(c);
  uint16_t year = t.wYear;
  std::memcpy(b + 12, &year, 2);
  b[14] = static_cast<uint8_t>(t.wMonth);
  b[15] = static_cast<uint8_t>(t.wDay);
  b[16] = static_cast<uint8_t>(t.wDayOfWeek);
  b[17] = static_cast<uint8_t>(t.wHour);
  b[18] = static_cast<uint8_t>(t.wMinute);
  b[19] = static_cast<uint8_t>(t.wSecond);
}

// DSPs are locked in groups of four: 4 to 7 all give 1 before the mask. The mask acts as a modulo
// only while kGroupLocks is a power of two. Callers such as SetLogo hold this lock when
// hostCommand takes it again, so the mutex has to stay recursive for its owning thread.
GroupLock::GroupLock(int dsp) : mutex_(card().groupLocks[(dsp / 4) & (kGroupLocks - 1)]) {
  WaitForSingleObject(mutex_, INFINITE);
}
GroupLock::~GroupLock() { ReleaseMutex(mutex_); }

void busyWait() {
  volatile uint32_t n = 0;
  for (uint32_t i = 0; i < card().settings.CpuFreq; ++i) n = n + 1;
}

CardStatus hostCommand(int dsp, uint32_t command, std::initializer_list<uint32_t> args, uint32_t* status,
                       uint32_t (*reply)[6], bool requireOpen) {
  CardGlobals& g = card();
  if (dsp < 0 || dsp >= kMaxChannels) return QX_ERR_ARGUMENT;
  GroupLock lock(dsp);
  ChannelState& c = g.channels[dsp];
  if (static_cast<uint32_t>(dsp) >= g.dspCount || !c.booted || (requireOpen && !c.open)) return QX_ERR_ARGUMENT;
  const uint32_t ack = acknowledgementOf(command);
  busyWait();
  if (!send(c, command, args)) return QX_ERR_COMMAND;
  if (WaitForSingleObject(c.hostCommEvent, g.commandWaitMs) != WAIT_OBJECT_0) return QX_ERR_COMMAND;
  uint32_t m[6] = {};
  bool got = TMManReceiveMessage(c.hostCommChannel, m) == statusSuccess;
  // The event only says that some message arrived, so the queue is read for up to pollMs more. The
  // unsigned subtraction stays right when the tick count wraps.
  const DWORD noted = GetTickCount();
  // Stale acknowledgements of earlier exchanges are dropped here.
  while (!got || m[0] != ack) {
    if (GetTickCount() - noted > g.pollMs) return QX_ERR_COMMAND;
    if (!got) Sleep(1);
    got = TMManReceiveMessage(c.hostCommChannel, m) == statusSuccess;
  }
  // Both are filled before the verdict, so the caller can read them even when a non-zero status
  // word makes the call fail.
  if (status) *status = m[1];
  if (reply) std::memcpy(*reply, m, sizeof m);
  return m[1] == 0 ? QX_OK : QX_ERR_COMMAND;
}

CardStatus hostCommandNoReply(int dsp, uint32_t command) {
  CardGlobals& g = card();
  if (dsp < 0 || dsp >= kMaxChannels) return QX_ERR_ARGUMENT;
  GroupLock lock(dsp);
  ChannelState& c = g.channels[dsp];
  if (static_cast<uint32_t>(dsp) >= g.dspCount || !c.booted) return QX_ERR_ARGUMENT;
  busyWait();
  return send(c, command, {}) ? QX_OK : QX_ERR_COMMAND;
}

bool bootCommand(ChannelState& c, uint32_t command, std::initializer_list<uint32_t> args, uint32_t (*reply)[6]) {
  busyWait();
  if (!send(c, command, args)) return false;
  if (WaitForSingleObject(c.hostCommEvent, card().commandWaitMs) != WAIT_OBJECT_0) return false;
  uint32_t m[6] = {};
  // The first message must be the acknowledgement; others are not skipped as in hostCommand, and
  // the status word is left to the caller through reply.
  if (TMManReceiveMessage(c.hostCommChannel, m) != statusSuccess || m[0] != acknowledgementOf(command)) return false;
  if (reply) std::memcpy(*reply, m, sizeof m);
  return true;
}

}  // namespace qx
