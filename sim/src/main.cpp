// mvdevsim: serves the devices of a configuration file until interrupted.
#include <mvdevsim/sim.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

void usage() {
  std::fprintf(stderr, "usage: mvdevsim [--config FILE]\n"
                       "  Serves the virtual devices of FILE (default: devices.ini beside the\n"
                       "  program's source, see sim/devices.ini) until SIGINT or SIGTERM.\n");
}
}  // namespace

int main(int argc, char** argv) {
  std::string path = MVDEVSIM_DEFAULT_CONFIG;
  for (int i = 1; i < argc; ++i) {
    if ((!std::strcmp(argv[i], "--config") || !std::strcmp(argv[i], "-c")) && i + 1 < argc) {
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
  std::printf("mvdevsim ready\n");
  std::fflush(stdout);
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  while (!gStop) pause();
  sim.stop();
  std::printf("mvdevsim stopped\n");
  return 0;
}
