// SIGTERM ends the client cleanly from any state: in process with a real message box open (the
// exit order runs once the box is closed, the device is logged out), and the real MV08 program
// with its start-up device previewing (offscreen).
#include <mirovar_dlg.h>

#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <mfc/stop_signals.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto_dev.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

#include "main_window_fixture.h"
#include "record_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool seen(const mvdevsim::Simulator& sim, mvdevsim::Event::Kind kind, uint32_t command = 0) {
  for (const auto& e : sim.events(0))
    if (e.kind == kind && (!command || e.command == command)) return true;
  return false;
}

class StopSignal : public mwtest::SimMainWindowTest {};

TEST_F(StopSignal, SigtermWithABoxOpenRunsTheExitOrder) {
  start({mwtest::simDevice("box", 2)});
  mwtest::namedSimEntry(0, sim_->port(0));
  client::installStopSignals();
  bool boxShown = false;
  int answer = 0;
  prompts_.onModal[IDD_MIROVAR_DIALOG] = [&](CDialog& d) {
    auto& dlg = static_cast<CMirovarDlg&>(d);
    dlg.KillTimer(TIMER_STARTUP_PREVIEW);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&mwtest::fields(dlg).m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    // From here on the real boxes: the reboot question stays up until something closes it.
    mfc::setPromptService(nullptr);
    QTimer::singleShot(50, qApp, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) boxShown = true;
      std::raise(SIGTERM);
    });
    // Should the stop not work, the box goes after a while and the checks below fail.
    QTimer::singleShot(8000, qApp, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w)) b->reject();
    });
    const auto asked = Clock::now();
    answer = dlg.MessageBox("确定要重启设备?", "Warning", MB_OKCANCEL);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3));
  };
  CMirovarDlg dlg(mwtest::closedPortCommandLine().c_str());
  const INT_PTR r = dlg.DoModal();
  // While stopping, nothing asks any more.
  EXPECT_EQ(dlg.MessageBox("?", "Warning", MB_OKCANCEL), IDCANCEL);
  mfc::setPromptService(&prompts_);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(mfc::stopping());
  EXPECT_EQ(g_DeviceTable[0].loginId, -1);
  EXPECT_TRUE(sim_->waitForEvents(0, 1, 5000));
  for (int i = 0; i < 250 && !seen(*sim_, mvdevsim::Event::Logout); ++i)
    sim_->waitForEvents(0, sim_->events(0).size() + 1, 20);
  EXPECT_TRUE(seen(*sim_, mvdevsim::Event::Logout));
  EXPECT_FALSE(seen(*sim_, mvdevsim::Event::DeviceRequest, static_cast<uint32_t>(mvnet::proto::DeviceOp::Reboot)));
  g_bExiting = 0;
}

// The real program in a folder of its own (with its start-up file), its drive C: there too.
class Program {
 public:
  explicit Program(uint16_t devicePort) {
    const fs::path bin = root_.path() / "bin";
    fs::create_directories(bin);
    fs::create_directories(root_.path() / "C");
    fs::copy_file(MV08_PROGRAM, bin / "MV08");
    fs::permissions(bin / "MV08", fs::perms::owner_all);
    std::ofstream(bin / "DVRInfo") << "[DVRInfo]\nUser=admin\nPassword=MTIzNDU=\n";
    const std::string program = (bin / "MV08").string();
    std::vector<std::string> args = {program, "127.0.0.1", "prog", Base64Encode("12345"),
                                     std::to_string(devicePort), "1"};
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy",
                                    "MV_DRIVES=C=" + (root_.path() / "C").string(),
                                    "HOME=" + root_.path().string()};
    if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  // Whether some file of its drive C: (the daily log) holds `text`.
  bool logged(const std::string& text) const {
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root_.path() / "C", ec)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path());
      std::string all{std::istreambuf_iterator<char>(in), {}};
      if (all.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The signal, then the time until it ended (nullopt: not within 8 s; it is killed then).
  std::optional<Clock::duration> terminate(int* status, int signal = SIGTERM) {
    if (::kill(pid_, signal) != 0) return std::nullopt;
    const auto sent = Clock::now();
    pid_t done = 0;
    while ((done = ::waitpid(pid_, status, WNOHANG)) == 0 && Clock::now() - sent < std::chrono::seconds(8))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) return std::nullopt;
    pid_ = -1;
    return Clock::now() - sent;
  }

 private:
  recordtest::TempRoot root_;
  pid_t pid_ = -1;
};

template <typename F>
bool waitUntil(F done, int seconds) {
  for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (done()) return true;
  return done();
}

// The program's own alarm port (7200) held by the test: the start-up shows "监听失败！" and
// waits in that box.
int holdPort7200() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(7200);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;  // someone else holds it: the box comes all the same
  }
  return fd;
}

// The program with its start-up device previewing: SIGTERM or SIGINT ends it within a few
// seconds with the device logged out and no link left open.
TEST_F(StopSignal, TheProgramEndsOnSigtermAndLogsOut) {
  start({mwtest::simDevice("prog", 4)});
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    Program mv08(sim_->port(0));
    ASSERT_TRUE(mv08.running());
    // The start-up preview (a second after start) logs in and asks for the channels' streams;
    // with the alarm port taken the start-up waits in its box instead.
    if (!waitUntil([&] { return sim_->liveStreams(0) > 0; }, 20))
      GTEST_SKIP() << "the alarm port 7200 is taken: the start-up is held by its box";
    sim_->clearEvents(0);
    int status = -1;
    auto took = mv08.terminate(&status, signal);
    ASSERT_TRUE(took) << "MV08 did not end within 8 s of the signal";
    EXPECT_LT(*took, std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_TRUE(seen(*sim_, mvdevsim::Event::Logout));
    EXPECT_TRUE(waitUntil([&] { return sim_->openLinks(0) == 0 && sim_->liveStreams(0) == 0; }, 2));
  }
}

// The program waiting in a message box at start: SIGTERM closes it and ends the program.
TEST_F(StopSignal, TheProgramEndsOnSigtermWithItsBoxOpen) {
  start({mwtest::simDevice("prog", 1)});
  const int held = holdPort7200();
  Program mv08(sim_->port(0));
  ASSERT_TRUE(mv08.running());
  // The failure is logged, then the box is shown.
  ASSERT_TRUE(waitUntil([&] { return mv08.logged("MVNET_StartListen_V30"); }, 20));
  int status = -1;
  auto took = mv08.terminate(&status);
  if (held >= 0) ::close(held);
  ASSERT_TRUE(took) << "MV08 did not end within 8 s of SIGTERM";
  EXPECT_LT(*took, std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_TRUE(waitUntil([&] { return sim_->openLinks(0) == 0; }, 2));
}

}  // namespace
