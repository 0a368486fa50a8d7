// The real MV08 program, not the test binaries (which link differently), must carry a dialog
// template for every dialog and pane ID the client declares, and no ID twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

// Checks the dialog templates of the built program against the client's headers. One helper scans
// the headers for dialog IDs; another spawns MV08 with extra environment variables and collects
// its stdout through a pipe under a time limit. The first test joins the two, parsing the printed
// word and number pairs and looking up each declared number; the second needs only the header scan
// and looks for numbers used twice.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every `IDD_x = n` the client's headers declare (tests aside): name -> number.
std::map<std::string, unsigned> declaredDialogIds() {
  std::map<std::string, unsigned> ids;
  // Only decimal values closed by a semicolon match: "IDD_A = 101;" yields IDD_A -> 101, while a
  // hexadecimal value or a comma-separated enumerator is passed over.
  const std::regex decl(R"(\b(IDD_[A-Z0-9_]+)\s*=\s*([0-9]+)\s*;)");
  for (const auto& e : fs::recursive_directory_iterator(MV_CLIENT_DIR)) {
    if (!e.is_regular_file() || e.path().extension() != ".h") continue;
    if (e.path().string().find("/tests/") != std::string::npos) continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    // The regex iterators point into this string, so it must be a named object that outlives the
    // loop.
    const std::string s = text.str();
    for (std::sregex_iterator m(s.begin(), s.end(), decl), end; m != end; ++m)
      ids[(*m)[1]] = static_cast<unsigned>(std::stoul((*m)[2]));
  }
  return ids;
}

// Runs the program with `env` added and returns what it printed on stdout; the program is killed
// when it has not ended within `limit`.
std::string runProgram(const std::string& path, const std::vector<std::string>& env,
                       std::chrono::milliseconds limit, int* status) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 action's copy on stdout loses
  // that flag and survives.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<std::string> vars(env);
  for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
  std::vector<char*> envp;
  // These pointers refer to the strings in `vars`, which must not grow or change from here until
  // the spawn.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end open, read() would never report end of file.
  close(out[1]);
  std::string text;
  if (rc == 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
      // Recomputed each round, so a child that keeps printing still shares one overall limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        kill(pid, SIGKILL);
        break;
      }
      const ssize_t n = read(out[0], buf, sizeof(buf));
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    waitpid(pid, status, 0);
  }
  close(out[0]);
  return text;
}

TEST(ProgramTemplates, EveryDeclaredDialogHasItsTemplateInMV08) {
  const std::map<std::string, unsigned> declared = declaredDialogIds();
  // Without this floor, a wrong header folder would give an empty map and the loop below would
  // pass unchecked.
  ASSERT_GT(declared.size(), 20u) << "the client's resource headers were not found";

  // If the spawn fails this stays -1, which WIFEXITED does not take for a normal exit.
  int status = -1;
  const std::string out = runProgram(MV08_PATH,
                                     {std::string("MFC_LIST_DIALOG_TEMPLATES=1"),
                                      "QT_QPA_PLATFORM=offscreen"},
                                     std::chrono::seconds(30), &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "MV08 did not list its templates";
  std::set<unsigned> registered;
  std::set<unsigned> refused;
  std::istringstream lines(out);
  std::string word;
  unsigned id = 0;
  while (lines >> word >> id) (word == "refused" ? refused : registered).insert(id);

  for (const auto& [name, number] : declared)
    EXPECT_TRUE(registered.count(number)) << "no dialog template " << number << " (" << name << ")";
  EXPECT_TRUE(refused.empty()) << "a second template was refused for " << *refused.begin();
}

TEST(ProgramTemplates, NoTwoDialogsShareAnId) {
  std::map<unsigned, std::string> byNumber;
  for (const auto& [name, number] : declaredDialogIds()) {
    // emplace keeps the earlier entry on a clash, so `it` names the first holder of the number.
    auto [it, fresh] = byNumber.emplace(number, name);
    EXPECT_TRUE(fresh) << name << " and " << it->second << " are both " << number;
  }
}

}  // namespace
