// What the client benchmarks share: free loopback ports, this process's CPU time, the device
// table filled for simulated devices with the client's logs quiet, and the mvdevsim program run
// as a process of its own (so that its encoders are not counted as the client's).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include <shell/client_records.h>
#include <mvnet/proto.h>
#include <testsupport/free_port.h>

extern char** environ;

namespace client_bench {

using testsupport::freePort;

// User and system CPU seconds of this process.
inline double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the GUI thread's event loop for ms of real time, sleeping while nothing is queued, as the
// client's own message loop does (a loop of mfc::processEvents would spin and be counted).
inline void runEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Fresh client records with every log off, and table entries 0.. for the devices at `ports`
// (named prefix + index, the simulator's admin account).
inline void fillDeviceTable(const std::vector<uint16_t>& ports, const char* prefix) {
  ResetClientRecords();
  LOCAL_SETTINGS.logToFile = 0;
  LOCAL_SETTINGS.sdkLogLevel = 0;
  LOCAL_SETTINGS.showSuccessLog = 0;
  LOCAL_SETTINGS.showFailureLog = 0;
  LOCAL_SETTINGS.alarmListenPort = freePort();
  for (size_t i = 0; i < ports.size() && i < MAX_DEVICES; ++i) {
    DEVICE_RECORD& r = g_DeviceTable[i];
    r.deviceIndex = static_cast<int32_t>(i);
    r.channelCount = 1;
    std::snprintf(r.name, sizeof(r.name), "%s%zu", prefix, i);
    std::strcpy(r.address, "127.0.0.1");
    std::strcpy(r.userName, "admin");
    std::strcpy(r.password, "12345");
    r.port = ports[i];
  }
}

#ifdef MVDEVSIM_PATH
// The simulator program serving `devices` devices of `channels` channels each on loopback; start()
// returns once it printed "mvdevsim ready". deviceType 0 leaves the simulator's default type.
class SimProcess {
 public:
  SimProcess(int devices, int channels, const char* prefix, int deviceType = 0)
      : devices_(devices), channels_(channels), prefix_(prefix), type_(deviceType) {}
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!config_.empty()) std::remove(config_.c_str());
  }

  bool start() {
    char path[] = "/tmp/client_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    config_ = path;
    std::string text;
    for (int i = 0; i < devices_; ++i) {
      ports_.push_back(freePort());
      const std::string n = std::to_string(i);
      text += "[device" + n + "]\naddress = 127.0.0.1\nport = " + std::to_string(ports_.back()) +
              "\nname = " + prefix_ + n + "\nserial = SN" + prefix_ + n +
              "\nchannels = " + std::to_string(channels_) + "\nstartChannel = 1\nuser = admin:12345\n";
      if (type_ > 0) text += "type = " + std::to_string(type_) + "\n";
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) return false;
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const char* argv[] = {MVDEVSIM_PATH, "--config", config_.c_str(), nullptr};
    int rc = posix_spawn(&pid_, MVDEVSIM_PATH, &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      pid_ = -1;
      return false;
    }
    // The pipe stays open (the program writes nothing more of note) until the end.
    FILE* f = fdopen(out[0], "r");
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
      if (std::strstr(line, "mvdevsim ready")) return true;
    return false;
  }
  const std::vector<uint16_t>& ports() const { return ports_; }

 private:
  int devices_, channels_;
  std::string prefix_;
  int type_;
  std::string config_;
  std::vector<uint16_t> ports_;
  pid_t pid_ = -1;
};
#endif

}  // namespace client_bench
