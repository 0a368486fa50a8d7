// The mvdevsim program's control commands on standard input, seen by a real client: a serial port
// that sends data on the open transparent channel, and ports that echo what they are sent.
#include <MVNetSDK.h>

#include <gtest/gtest.h>
#include <testsupport/free_port.h>

#include "poll_until.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// mvdevsim --control on a configuration file, its standard input and output on pipes.
class SimProgram {
 public:
  explicit SimProgram(const std::string& config) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(MVDEVSIM, MVDEVSIM, "--control", "--config", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toSim_ = fdopen(in[1], "w");
    fromSim_ = fdopen(out[0], "r");
  }
  ~SimProgram() {
    if (toSim_) std::fclose(toSim_);  // end of input ends the program
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (fromSim_) std::fclose(fromSim_);
  }
  // The next line it prints, without its line end ("" at its end).
  std::string line() {
    char buf[512];
    if (!fromSim_ || !std::fgets(buf, sizeof(buf), fromSim_)) return {};
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  bool waitReady() {
    for (int i = 0; i < 100; ++i) {
      const std::string l = line();
      if (l == "mvdevsim ready") return true;
      if (l.empty()) return false;
    }
    return false;
  }
  // Sends one command and returns its answer.
  std::string command(const std::string& c) {
    std::fprintf(toSim_, "%s\n", c.c_str());
    std::fflush(toSim_);
    return line();
  }

 private:
  pid_t pid_ = -1;
  FILE* toSim_ = nullptr;
  FILE* fromSim_ = nullptr;
};

struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> blocks;
};
Received* gReceived = nullptr;

void onSerial(LONG, char* data, DWORD size, DWORD) {
  std::lock_guard lk(gReceived->m);
  gReceived->blocks.emplace_back(data, size);
  gReceived->cv.notify_all();
}

TEST(SimControl, SerialPortSendsAndEchoes) {
  const uint16_t port = testsupport::freePort();
  const std::string config = ::testing::TempDir() + "mvdevsim_control_" + std::to_string(getpid()) + ".ini";
  std::ofstream(config) << "[device1]\naddress = 127.0.0.1\nport = " << port
                        << "\ntype = 3\nchannels = 4\nserialEcho = 2\nuser = admin:94617\n";
  SimProgram sim(config);
  ASSERT_TRUE(sim.waitReady());
  // Nothing is open yet: the port's data goes nowhere.
  EXPECT_EQ(sim.command("serial 0 1 41"), "error");

  Received got;
  gReceived = &got;
  ASSERT_TRUE(MVNET_Init());
  MVNET_DEVICEINFO_V30 info{};
  const LONG id = MVNET_Login_V30("127.0.0.1", port, "admin", "94617", &info);
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  const LONG h = MVNET_SerialStart(id, 2, onSerial, 0);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  auto waitFor = [&](size_t n) {
    std::unique_lock lk(got.m);
    return got.cv.wait_for(lk, 10s, [&] { return got.blocks.size() >= n; });
  };
  // The channel may still be on its way to the device when the start returns.
  ASSERT_TRUE(simtest::pollUntil([&] { return sim.command("serial 0 1 48 69 00ab") == "ok"; }));
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(got.blocks[0], std::string("Hi\0\xab", 4));

  // Port 2 echoes from the start (serialEcho), port 3 once told to; a direct send echoes too.
  char text[] = "PTZ";
  ASSERT_TRUE(MVNET_SerialSend(h, 2, text, 3));
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(got.blocks[1], "PTZ");
  EXPECT_EQ(sim.command("echo 0 3 on"), "ok");
  ASSERT_TRUE(MVNET_SendToSerialPort(id, 2, 3, text, 2));
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(got.blocks[2], "PT");

  for (const char* bad : {"serial 0 1", "serial 0 1 4", "serial 0 1 4 1", "serial 0 1 zz",
                          "serial 1 1 41", "echo 0 3 maybe", "echo 0 3", "echo 1 3 on"})
    EXPECT_EQ(sim.command(bad), "error") << bad;
  EXPECT_TRUE(MVNET_SerialStop(h));
  MVNET_Cleanup();
  std::remove(config.c_str());
}

struct Alarms {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<LONG, std::string>> got;  // command, the sender as the listener knows it
  std::vector<std::vector<uint8_t>> records;
};

void onAlarm(LONG command, MVNET_ALARMER* who, char* data, DWORD length, void* user) {
  auto* a = static_cast<Alarms*>(user);
  std::lock_guard lk(a->m);
  a->got.emplace_back(command, who->deviceIP);
  if (command == 0x4000) a->records.emplace_back(data, data + length);
  a->cv.notify_all();
}

// "alarm" pushes from the device's own address: a listener, which knows a sender by its
// connection's peer, sees the device and not the machine's first loopback address.
TEST(SimControl, AlarmComesFromTheDevicesOwnAddress) {
  const uint16_t port = testsupport::freePort(), listen = testsupport::freePort();
  const std::string config =
      ::testing::TempDir() + "mvdevsim_alarm_" + std::to_string(getpid()) + ".ini";
  std::ofstream(config) << "[device1]\naddress = 127.0.0.1\nport = " << port
                        << "\ntype = 3\nuser = admin:94617\n[device2]\naddress = 127.0.0.9\nport = "
                        << port << "\ntype = 3\nuser = admin:94617\n";
  SimProgram sim(config);
  ASSERT_TRUE(sim.waitReady());
  ASSERT_TRUE(MVNET_Init());
  Alarms a;
  const LONG h = MVNET_StartListen_V30(nullptr, listen, onAlarm, &a);
  ASSERT_GE(h, 0);
  const std::string to = " 127.0.0.1 " + std::to_string(listen);
  EXPECT_EQ(sim.command("alarm 1" + to + " 0x4000 3 2 4"), "ok");
  EXPECT_EQ(sim.command("alarm 0" + to + " 0x1100 1"), "ok");
  {
    std::unique_lock lk(a.m);
    ASSERT_TRUE(a.cv.wait_for(lk, 10s, [&] { return a.got.size() == 2; }));
    std::sort(a.got.begin(), a.got.end());
    EXPECT_EQ(a.got[0], (std::pair<LONG, std::string>{0x1100, "127.0.0.1"}));
    EXPECT_EQ(a.got[1], (std::pair<LONG, std::string>{0x4000, "127.0.0.9"}));
    // Motion on channels 2 and 4.
    ASSERT_EQ(a.records.size(), 1u);
    ASSERT_EQ(a.records[0].size(), 268u);
    EXPECT_EQ(a.records[0][0], 3);
    std::vector<uint8_t> channels(a.records[0].begin() + 168, a.records[0].begin() + 172);
    EXPECT_EQ(channels, (std::vector<uint8_t>{0, 1, 0, 1}));
  }
  for (const char* bad : {"alarm 1 127.0.0.1 1 0x4000 3 0", "alarm 1 127.0.0.1 1 0x4000 3 65",
                          "alarm 1 127.0.0.1 1 0x1100 3 17", "alarm 1 127.0.0.1 1 0x4000 3 x"})
    EXPECT_EQ(sim.command(bad), "error") << bad;
  EXPECT_TRUE(MVNET_StopListen_V30(h));
  MVNET_Cleanup();
  std::remove(config.c_str());
}

}  // namespace
