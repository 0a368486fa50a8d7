// What benchmarks that measure programs share: CPU times of this and other processes, and the
// mvdevsim program run as a process of its own (so that its encoders are not counted as the
// caller's, and its own CPU time can be read).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <testsupport/free_port.h>

extern char** environ;

namespace bench_process {

using testsupport::freePort;

// Raises the soft limit of open descriptors to at least `want` (as far as the hard limit allows):
// many streams, devices and their links need more than the usual default.
inline void raiseOpenFileLimit(rlim_t want) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < want) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, want);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// main() of a benchmark program that runs servers and many streams: enough descriptors, no
// SIGPIPE from a peer gone, then Google Benchmark.
inline int runBenchmarks(int argc, char** argv) {
  raiseOpenFileLimit(4096);
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// User and system CPU seconds of this process.
inline double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system CPU seconds of another process so far (from /proc); -1 when it is gone.
inline double processCpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  char text[1024];
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // Fields after the command name (which may hold spaces) start past its closing parenthesis.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
  pid_t pid() const { return pid_; }

 private:
  int devices_, channels_;
  std::string prefix_;
  int type_;
  std::string config_;
  std::vector<uint16_t> ports_;
  pid_t pid_ = -1;
};
#endif

}  // namespace bench_process
