// mvdevsim: serves the devices of a configuration file until interrupted.
#include <mvdevsim/sim.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
// The handler does nothing but store to this flag, since volatile sig_atomic_t is a type a signal
// handler may write while the main loop reads it.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

void usage() {
  std::fprintf(stderr,
               "usage: mvdevsim [--config FILE] [--control] [--resolve PORT]\n"
               "  Serves the virtual devices of FILE (default: sim/devices.ini) until SIGINT or\n"
               "  SIGTERM. --resolve starts the IP server (name or serial to address).\n"
               "  With --control, reads commands from standard input:\n"
               "    alarm DEV HOST PORT COMMAND [TYPE [CHANNEL...]]\n"
               "                                        push an alarm record (0x1100: 216 bytes,\n"
               "                                        0x4000: 268 bytes, TYPE in its first word,\n"
               "                                        the channels (1..16, 1..64) marked)\n"
               "    drop DEV                            break every link of device DEV\n"
               "    down DEV                            take device DEV off the network\n"
               "    up DEV                              bring device DEV back\n"
               "    loginfault DEV ERROR                fail logins with ERROR (0 clears)\n"
               "    fail DEV COMMAND ERROR              fail the next request of COMMAND\n"
               "    log DEV MAJOR MINOR [TEXT]          add an entry to the device's log (now)\n"
               "    serial DEV PORT HEX...              port PORT (serial index) sends the bytes\n"
               "                                        (hex, e.g. 48 69 or 4869) on the open\n"
               "                                        transparent channels\n"
               "    echo DEV PORT on|off                port PORT sends back what it is sent\n");
}

// Bytes written in hex, in pairs of digits, blanks anywhere between the pairs; at least one.
bool hexBytes(const std::string& text, std::vector<uint8_t>* out) {
  // Gives 0 to 15, or -1 for a character that is no hex digit.
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The first digit of a pair while its second is awaited, otherwise -1. "4869" and "48 69" both
  // give 0x48 0x69, while "4 8" fails at the blank because a digit is still pending.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (high >= 0) return false;  // half a byte
      continue;
    }
    const int d = digit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      out->push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  // A digit left without its partner fails, and so does text with no digits. On failure out may
  // already hold the pairs read before the bad spot, so callers must go by the result.
  return high < 0 && !out->empty();
}

// One control line; false for an unknown or malformed one.
bool control(mvdevsim::Simulator& sim, const std::string& line) {
  // The widths in the scans below (15, 63 and 7) are one less than these buffers, leaving room for
  // the terminating zero.
  char verb[16] = {};
  char host[64] = {};
  unsigned dev = 0, port = 0, command = 0, value = 0;
  int n = std::sscanf(line.c_str(), "%15s", verb);
  // A blank line yields no verb and is answered as an error.
  if (n != 1) return false;
  std::string v = verb;
  if (v == "alarm") {
    unsigned type = 0;
    int used = 0;
    // %i lets COMMAND and TYPE be written in hex (0x1100) or decimal. %n is not counted in n, and
    // it is stored only once TYPE has been read, so used is meaningful just when n is 5.
    n = std::sscanf(line.c_str(), "%*s %u %63s %u %i %u%n", &dev, host, &port, &command, &type, &used);
    if (n < 4 || dev >= sim.deviceCount() || port > 65535) return false;
    const bool old = command == 0x1100;
    // Any command other than 0x1100 gets the 268-byte form. The record starts zeroed, so without
    // TYPE and channels it carries type 0 and no marked channel.
    std::vector<uint8_t> rec(old ? 216 : 268, 0);
    std::memcpy(rec.data(), &type, 4);
    // The channels the alarm is of: 32-bit flags from byte 88 (16 of them) in the old record,
    // bytes from 168 (64) in the other.
    if (n == 5) {
      // used points just past TYPE; what follows is a list of channel numbers of any length,
      // possibly empty.
      std::istringstream rest(line.substr(static_cast<size_t>(used)));
      std::string item;
      while (rest >> item) {
        char* end = nullptr;
        const long c = std::strtol(item.c_str(), &end, 10);
        // The end check refuses items such as "3x", and the range check keeps the writes below
        // inside the record. Channel 3 sets byte 88 + 4 * 2 = 96 in the old form, the low byte of
        // a little-endian flag, and byte 168 + 2 = 170 in the other.
        if (*end != 0 || c < 1 || c > (old ? 16 : 64)) return false;
        if (old)
          rec[88 + 4 * static_cast<size_t>(c - 1)] = 1;
        else
          rec[168 + static_cast<size_t>(c - 1)] = 1;
      }
    }
    return sim.sendAlarm(dev, host, static_cast<uint16_t>(port), static_cast<int32_t>(command), rec);
  }
  if (v == "drop" && std::sscanf(line.c_str(), "%*s %u", &dev) == 1 && dev < sim.deviceCount()) {
    sim.dropLinks(dev);
    return true;
  }
  if ((v == "down" || v == "up") && std::sscanf(line.c_str(), "%*s %u", &dev) == 1 &&
      dev < sim.deviceCount()) {
    v == "down" ? sim.dropDevice(dev) : sim.restoreDevice(dev);
    return true;
  }
  if (v == "loginfault" && std::sscanf(line.c_str(), "%*s %u %u", &dev, &value) == 2 &&
      dev < sim.deviceCount()) {
    sim.setLoginFault(dev, value);
    return true;
  }
  if (v == "fail" && std::sscanf(line.c_str(), "%*s %u %i %u", &dev, &command, &value) == 3 &&
      dev < sim.deviceCount()) {
    sim.failNext(dev, command, value);
    return true;
  }
  // Shared by serial and log. The verb is compared first, so the scan of a verb that does not
  // match never runs and cannot disturb it.
  int used = 0;
  // The blank before %n skips to the first hex digit, and %n stores its offset without counting as
  // a field, hence the test for two fields and a separate one for used.
  if (v == "serial" && std::sscanf(line.c_str(), "%*s %u %u %n", &dev, &port, &used) >= 2 &&
      used > 0 && dev < sim.deviceCount()) {
    std::vector<uint8_t> bytes;
    if (!hexBytes(line.substr(static_cast<size_t>(used)), &bytes)) return false;
    // A push that reports nothing sent is answered as an error, although the line itself was well
    // formed.
    return sim.pushSerial(dev, static_cast<int32_t>(port), bytes) > 0;
  }
  char state[8] = {};
  if (v == "echo" && std::sscanf(line.c_str(), "%*s %u %u %7s", &dev, &port, state) == 3 &&
      dev < sim.deviceCount() && (!std::strcmp(state, "on") || !std::strcmp(state, "off"))) {
    sim.setSerialEcho(dev, static_cast<int32_t>(port), !std::strcmp(state, "on"));
    return true;
  }
  // MAJOR is read as decimal, while MINOR may also be hex with 0x. TEXT keeps its inner blanks
  // because it is cut from the line by offset instead of being scanned as a word.
  if (v == "log" && std::sscanf(line.c_str(), "%*s %u %u %i %n", &dev, &command, &value, &used) >= 3 &&
      used > 0 && dev < sim.deviceCount()) {
    std::string text = line.substr(static_cast<size_t>(used));  // the rest of the line
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    sim.deviceLog(dev).noteEntry(command, value, text);
    return true;
  }
  return false;
}
}  // namespace

// Runs in a fixed order: options, configuration, devices, the optional IP server, then the wait
// for a signal or for the end of the control input. Returns 2 for bad usage, 1 when loading or
// starting fails, and 0 after an orderly stop.
int main(int argc, char** argv) {
  std::string path = MVDEVSIM_DEFAULT_CONFIG;
  bool withControl = false;
  // -1 means that no IP server was asked for; 0 is an accepted value and is passed on like any
  // other port.
  int resolvePort = -1;
  for (int i = 1; i < argc; ++i) {
    // Options that take a value match only when another argument follows, so a trailing --config
    // or --resolve falls through to the usage text.
    if (!std::strcmp(argv[i], "--control")) {
      withControl = true;
    } else if (!std::strcmp(argv[i], "--resolve") && i + 1 < argc) {
      resolvePort = std::atoi(argv[++i]);
      if (resolvePort < 0 || resolvePort > 65535) {
        usage();
        return 2;
      }
    } else if ((!std::strcmp(argv[i], "--config") || !std::strcmp(argv[i], "-c")) && i + 1 < argc) {
      path = argv[++i];
    } else {
      usage();
      return 2;
    }
  }
  std::string error;
  auto cfg = mvdevsim::loadConfig(path, &error);
  if (!cfg) {
    std::fprintf(stderr, "mvdevsim: %s\n", error.c_str());
    return 1;
  }
  mvdevsim::Simulator sim(*cfg);
  if (!sim.start(&error)) {
    std::fprintf(stderr, "mvdevsim: %s\n", error.c_str());
    return 1;
  }
  for (size_t i = 0; i < sim.deviceCount(); ++i) {
    const auto& d = sim.device(i);
    std::printf("device %zu: \"%s\" type %d, %d channels, at %s:%u\n", i, d.name.c_str(),
                d.deviceType, d.analogChannels + d.ipChannels, d.address.c_str(), sim.port(i));
  }
  if (resolvePort >= 0) {
    uint16_t bound = sim.startResolveServer(static_cast<uint16_t>(resolvePort));
    if (!bound) {
      std::fprintf(stderr, "mvdevsim: cannot start the IP server on port %d\n", resolvePort);
      return 1;
    }
    std::printf("IP server at 127.0.0.1:%u\n", bound);
  }
  std::printf("mvdevsim ready\n");
  // Output to a pipe or file is buffered in blocks, so without the flush a program waiting for the
  // ready line would not see it yet.
  std::fflush(stdout);
  // Zeroed flags leave SA_RESTART off. With it set, a blocked read would resume after the signal,
  // and the loop below would not get to test gStop.
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  if (withControl) {
    // Commands until end of input or a signal; the signal interrupts the blocking read.
    std::string line;
    char buf[512];
    // End of input ends the loop as a signal does, and both lead to the stop below. Each line read
    // gets one "ok" or "error", flushed at once so that a driving program can wait for the answer
    // before it sends more.
    while (!gStop && std::fgets(buf, sizeof(buf), stdin)) {
      line = buf;
      std::printf("%s\n", control(sim, line) ? "ok" : "error");
      std::fflush(stdout);
    }
  } else {
    while (!gStop) pause();
  }
  sim.stop();
  std::printf("mvdevsim stopped\n");
  return 0;
}
