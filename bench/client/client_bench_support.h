// What the client benchmarks share: free loopback ports, the GUI loop run for a time, and the
// device table filled for simulated devices with the client's logs quiet (processes and CPU
// times: bench_process.h).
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

#include "../support/bench_process.h"

#include <QEventLoop>
#include <QTimer>

#include <shell/client_records.h>
#include <mvnet/proto.h>
#include <testsupport/free_port.h>

namespace client_bench {

using testsupport::freePort;
using bench_process::cpuSeconds;
using bench_process::processCpuSeconds;
#ifdef MVDEVSIM_PATH
using bench_process::SimProcess;
#endif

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


}  // namespace client_bench
