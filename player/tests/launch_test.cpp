// The client's "本地播放" starts the player from the client's own folder: the player is built beside
// MV08, and the client's launcher brings up a running Reelto_CN there.
#include <gtest/gtest.h>

#include <shell/device_commands.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A child of this process running the program `name`, or -1.
pid_t childNamed(const std::string& name) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == ::getpid() && comm == name.substr(0, 15)) return static_cast<pid_t>(std::stoi(pid));
  }
  return -1;
}

TEST(LocalPlayer, BuiltBesideTheClientAndStartedByIt) {
  const std::filesystem::path folder = REELTO_DIR;
  ASSERT_TRUE(std::filesystem::exists(folder / "Reelto_CN"));
  EXPECT_EQ(std::filesystem::path(REELTO_DIR), std::filesystem::path(MV08_DIR));
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The client starts the player through a go-between that ends at once, so the player is handed
  // to the nearest subreaper: this process takes that part to see the player as its child.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ASSERT_TRUE(client::StartLocalPlayer(folder.string()));
  pid_t pid = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((pid = childNamed("Reelto_CN")) < 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(pid, 0);
  // Still running a moment later: the window is up, waiting for the user.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace
