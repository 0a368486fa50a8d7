// What the X server itself says of a program's windows (tests run under cmake/run-under-xvfb.sh):
// a window's place, size and map state, and the stacking of the root's children, read with
// xwininfo, a program of the X distribution, so that the answer is the server's and not Qt's idea
// of it.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport::x11 {

struct WindowState {
  bool found = false;
  bool viewable = false;
  int x = 0, y = 0, width = 0, height = 0;  // absolute, without a frame
};

inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Whether tests are on an X server (DISPLAY set and xwininfo answering).
inline bool available() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0' && run("xwininfo -root 2>/dev/null").find("Width:") != std::string::npos;
}

inline int field(const std::string& text, const char* name) {
  const size_t at = text.find(name);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::string(name).size());
}

inline WindowState window(unsigned long id) {
  const std::string text = run("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
  WindowState s;
  s.found = text.find("Width:") != std::string::npos;
  s.viewable = text.find("Map State: IsViewable") != std::string::npos;
  s.x = field(text, "Absolute upper-left X:");
  s.y = field(text, "Absolute upper-left Y:");
  s.width = field(text, "Width:");
  s.height = field(text, "Height:");
  return s;
}

// The root's mapped children, lowest first (the server's stacking order).
inline std::vector<unsigned long> stacking() {
  const std::string text = run("xwininfo -root -children 2>/dev/null");
  std::vector<unsigned long> top_first;
  size_t at = text.find("children:");
  while (at != std::string::npos) {
    at = text.find("\n", at);
    if (at == std::string::npos) break;
    const size_t id = text.find("0x", at);
    if (id == std::string::npos) break;
    const size_t eol = text.find('\n', at + 1);
    if (eol != std::string::npos && id > eol) {
      at = eol;
      continue;
    }
    top_first.push_back(std::strtoul(text.c_str() + id, nullptr, 16));
    at = id;
  }
  // xwininfo lists the children topmost first.
  return std::vector<unsigned long>(top_first.rbegin(), top_first.rend());
}

// Index of a window in stacking() (-1 when it is not a child of the root).
inline int stackIndex(const std::vector<unsigned long>& order, unsigned long id) {
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == id) return static_cast<int>(i);
  return -1;
}

// One xdotool for the program's life in its script mode, where it runs each line of its input as
// it comes: a key costs no process start. Each command is followed by one that asks the server
// (getdisplaygeometry, a round trip) and prints a line; when that line comes, the command is done
// and the server has its events. (Not getmouselocation: it puts the window under the pointer on
// xdotool's window stack, and the clicks and moves that follow would go to that window as sent
// events or be taken relative to it.) Where it cannot start or stops answering, the commands run an xdotool
// of their own each.
class Xdotool {
 public:
  // The one for input. The server's answers go to another: a command that finds a window
  // (getwindowfocus) leaves it on xdotool's window stack, and the keys that follow would go to that
  // window as sent events, not through XTEST.
  static Xdotool& input() {
    static Xdotool x;
    return x;
  }
  static Xdotool& queries() {
    static Xdotool x;
    return x;
  }
  ~Xdotool() { stop(); }
  // False where the command was not taken (it is to run on its own); `out` gets what it printed.
  bool run(const std::string& args, std::string* out) {
    if (!start()) return false;
    const std::string lines = args + "\ngetdisplaygeometry\n";
    if (::send(in_, lines.data(), lines.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(lines.size())) {
      stop();
      broken_ = true;
      return false;
    }
    out->clear();
    for (std::string l; readLine(&l);) {
      if (isGeometry(l)) return true;
      *out += l + "\n";
    }
    stop();  // taken, maybe done: not sent again
    broken_ = true;
    return true;
  }

 private:
  bool start() {
    if (pid_ > 0) return true;
    const char* d = std::getenv("DISPLAY");
    if (broken_ || d == nullptr || *d == '\0') return false;
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return broken_ = true, false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return broken_ = true, false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char arg0[] = "xdotool", arg1[] = "-";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    const bool spawned = ::posix_spawnp(&pid, "xdotool", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[1]);
    ::close(out[1]);
    if (!spawned) {
      ::close(in[0]);
      ::close(out[0]);
      return broken_ = true, false;
    }
    pid_ = pid;
    in_ = in[0];
    out_ = out[0];
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::close(in_);
    ::close(out_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    buffer_.clear();
  }
  // "1366 768": the screen's size, the answer that ends a command.
  static bool isGeometry(const std::string& l) {
    const size_t space = l.find(' ');
    return space != std::string::npos && space > 0 && space + 1 < l.size() &&
           l.find_first_not_of("0123456789 ") == std::string::npos && l.find(' ', space + 1) == std::string::npos;
  }
  // A line of its output; false when it ended or said nothing for long (it is stuck).
  bool readLine(std::string* line) {
    for (;;) {
      if (const size_t eol = buffer_.find('\n'); eol != std::string::npos) {
        *line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return true;
      }
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool broken_ = false;
  std::string buffer_;
};

// `xdotool ARGS` (arguments without quotes: the script mode splits at spaces); what it printed.
inline std::string xdotool(const std::string& args, Xdotool& through = Xdotool::input()) {
  std::string out;
  if (through.run(args, &out)) return out;
  return run("xdotool " + args + " 2>/dev/null");
}

// Input as a person gives it: keys and pointer through the server's XTEST extension (xdotool), so
// they go where the X input focus and the pointer are, not to a widget the test names. Each call
// returns once the server has the events; the caller pumps its event loop to let them arrive.
// Key names are X keysym names as xdotool takes them ("Tab", "shift+Tab", "ctrl+Tab", "F10",
// "shift+F10", "Menu", "Return", "space", "Down").
inline std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
inline void keys(const std::string& names) { xdotool("key --clearmodifiers " + names); }
// Several keys with `delayMs` between them (xdotool's own default is 12 ms).
inline void keys(const std::string& names, int delayMs) {
  xdotool("key --clearmodifiers --delay " + std::to_string(delayMs) + " " + names);
}
inline void keyDown(const std::string& name) { xdotool("keydown " + name); }
inline void keyUp(const std::string& name) { xdotool("keyup " + name); }
inline void type(const std::string& text) { run("xdotool type --delay 20 " + quoted(text) + " 2>/dev/null"); }
inline void pointerTo(int x, int y) {
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
}
// The pointer in the screen's far corner, off every window a test opens (without a window
// manager the X focus may follow the pointer otherwise).
inline void parkPointer() { pointerTo(1365, 767); }
inline void buttonDown(int button = 1) { xdotool("mousedown " + std::to_string(button)); }
inline void buttonUp(int button = 1) { xdotool("mouseup " + std::to_string(button)); }
// A click. Two at one place within the double-click time are a double click to the program, so
// a second click there waits out that time first, as a hand pauses between two separate clicks.
inline void click(int x, int y, int button = 1) {
  using clock = std::chrono::steady_clock;
  constexpr auto kDoubleClickTime = std::chrono::milliseconds(500);  // Qt's is 400 ms
  constexpr int kDoubleClickDistance = 8;
  static clock::time_point lastAt{};
  static int lastX = -1000, lastY = -1000, lastButton = 0;
  if (button == lastButton && std::abs(x - lastX) <= kDoubleClickDistance &&
      std::abs(y - lastY) <= kDoubleClickDistance) {
    const auto since = clock::now() - lastAt;
    if (since < kDoubleClickTime) std::this_thread::sleep_for(kDoubleClickTime - since);
  }
  pointerTo(x, y);
  xdotool("click " + std::to_string(button));
  lastAt = clock::now();
  lastX = x;
  lastY = y;
  lastButton = button;
}
// A drag by the pointer: the button pressed at (x0, y0), the pointer moved there in `steps`
// even steps, released at (x1, y1). `between` runs after each event (the caller's event loop, so
// that every move arrives as a person's would, one at a time).
inline void drag(int x0, int y0, int x1, int y1, int steps, const std::function<void()>& between, int button = 1) {
  pointerTo(x0, y0);
  between();
  buttonDown(button);
  between();
  for (int i = 1; i <= steps; ++i) {
    pointerTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    between();
  }
  buttonUp(button);
  between();
}
// The window that has the X input focus (XGetInputFocus), 0 for none.
inline unsigned long inputFocus() {
  return std::strtoul(xdotool("getwindowfocus -f", Xdotool::queries()).c_str(), nullptr, 10);
}
// Whether the server repeats a held key (xset r on), as a person's keyboard does.
inline void autoRepeat(bool on) { run(std::string("xset r ") + (on ? "on" : "off") + " 2>/dev/null"); }
inline bool autoRepeatOn() { return run("xset q 2>/dev/null").find("auto repeat:  on") != std::string::npos; }
// How soon a held key starts repeating and how often it repeats then; with no arguments the
// server's default (660 ms, 25 a second). Either way xset switches auto-repeat on.
inline void autoRepeatRate(int delayMs, int perSecond) {
  run("xset r rate " + std::to_string(delayMs) + " " + std::to_string(perSecond) + " 2>/dev/null");
}
inline void autoRepeatRate() { run("xset r rate 2>/dev/null"); }

}  // namespace testsupport::x11
