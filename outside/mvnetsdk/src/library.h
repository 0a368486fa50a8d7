// What the library's parts share: its state, the links and streams, and the helpers every
// export uses. Internal; not installed.
#pragma once

#include <MVNetSDK.h>

#include <mvnet/proto.h>
#include <mvnet/stream_header.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace mvnet::detail {

namespace proto = mvnet::proto;


constexpr int kConnectTimeoutMs = 3000;
constexpr int kReplyTimeoutMs = 5000;
constexpr int kLogoutTimeoutMs = 1000;
constexpr size_t kMaxSessions = 4096;
constexpr size_t kMaxListeners = 16;
constexpr size_t kMaxAlarmLinks = 64;  // links to one listener at once
constexpr DWORD kVersion = 0x01000001;

extern thread_local DWORD tlsError;

// Set the calling thread's last error; fail() returns FALSE, ok() TRUE.
BOOL fail(DWORD error);
BOOL ok();
// TRUE for MVNET_NOERROR; any other error is set as the thread's and gives FALSE.
inline BOOL result(DWORD err) { return err == MVNET_NOERROR ? ok() : fail(err); }
const char* errorText(DWORD error);

// Runs callbacks on one library thread, in order.
class Dispatcher {
 public:
  void start() {
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    cv_.notify_all();
    thread_.join();
    std::lock_guard lk(m_);
    jobs_.clear();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lk(m_);
      if (!thread_.joinable()) return;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void run(std::stop_token st) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lk(m_);
        // Waiting on the stop token itself: a stop asked for between the check and the wait
        // still wakes the thread (a plain notify there could come too early and be lost).
        cv_.wait(lk, st, [&] { return !jobs_.empty(); });
        if (st.stop_requested()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex m_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> jobs_;
  std::jthread thread_;
};

struct Session {
  LONG id = -1;
  int fd = -1;
  std::string host;  // where stream links are made
  uint16_t port = 0;
  // Kept to log in again after the device dropped the link; never logged.
  std::string user;
  std::string password;
  std::mutex io;  // one request at a time on the link; guards the fields below
  uint32_t seq = 2;
  bool broken = false;
  proto::FrameReader reader;  // what has come of the frame being read
  bool ended = false;         // logged out: never logged in again
  bool refused = false;       // the device refused to log us in again: the session stays broken
  bool reconnecting = false;
  uint32_t relogins = 0;      // times the link was made again (work tied to one link notices)
  std::condition_variable_any changed;  // with io: broken, ended or refused changed
  std::jthread reconnector;
};

// Links (the session, live streams, arming and serial links) that the device dropped are made
// again: the first attempt at once, then after these pauses, the last one repeated.
constexpr int kRetryPausesMs[] = {200, 500, 1000, 2000, 3000};
int retryPauseMs(int attempt);
// Waits up to ms; false when the stop came first.
bool pauseFor(std::stop_token st, int ms);
// Whether a failure to make a link again may pass (the device away, busy, or out of step), as
// opposed to the device's refusal.
bool worthRetrying(DWORD error);
// Connects and logs in: the session's socket, or -1 and the error.
int openSession(const std::string& host, uint16_t port, const std::string& user,
                const std::string& password, MVNET_DEVICEINFO_V30* info, DWORD* error);
// Under s.io: the session's link broke. Closes it and starts logging in again (unless the
// session ended); the caller lets go of s.io, then drops the returned thread (an earlier
// reconnector, finished) and calls sessionBrokeNotice.
std::jthread markSessionBroken(Session& s);
void sessionBrokeNotice(const Session& s, DWORD error);
// Waits until the session is logged in again: false when it ended, was refused or the stop came.
bool waitSessionUp(Session& s, std::stop_token st);
// Ends the session for good (no more logging in again): says goodbye when the link is up
// (waiting for the device's answer when waitGoodbye) and closes it.
DWORD endSession(Session& s, bool waitGoodbye);

// What becomes of a login whose link broke: logged in again, or not (logged out, refused).
enum class SessionFate { Lives, LoggedOut, Refused };
SessionFate sessionFate(LONG loginId);
// What became of making a lost link again.
enum class Relink { Back, Lost, Stopped };
// Makes a link of a login again with `attempt` (the library error, 0 when the link is back),
// waiting for the session to be up before each try and pausing between tries. Lost when the
// device refused the login or the link; Stopped on a stop or a logout.
Relink relink(std::stop_token st, LONG loginId, const std::function<DWORD()>& attempt);

// A TCP listener that devices connect to for pushing alarms. One thread serves every link from
// one poll: each link keeps its partial record, so a slow or silent peer delays nobody.
class Listener {
 public:
  Listener(int fd, MVNET_MSGCALLBACK cb, void* user) : fd_(fd), cb_(cb), user_(user) {}
  ~Listener() { stop(); }
  void start() {
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
  }
  void stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    for (auto& l : links_) proto::closeSocket(l.fd);
    links_.clear();
    proto::closeSocket(fd_);
    fd_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Link {
    int fd = -1;
    proto::FrameReader reader;
    bool proven = false;          // has delivered a whole alarm
    Clock::time_point lastWhole;  // accepted, or the last whole alarm
  };
  void run(std::stop_token st);
  void accept();
  void makeRoom();
  // Reads what a link holds: false when it is to be closed.
  bool serve(Link& l);
  void handleFrame(const proto::Frame& f, int link);

  int fd_;
  MVNET_MSGCALLBACK cb_;
  void* user_;
  std::vector<Link> links_;
  Clock::time_point acceptPausedUntil_{};
  std::jthread thread_;
};

// A link that has not delivered a whole alarm within the first time is closed; one that has may
// stay quiet for the second. When every place is taken, the link quiet longest makes room, links
// that never delivered an alarm first.
constexpr int kAlarmLinkFirstMs = 10000;
constexpr int kAlarmLinkIdleMs = 300000;

constexpr size_t kMaxRealPlays = 1024;
constexpr int kStreamPollMs = 50;

struct LiveExtras;

// One live stream: its own link to the device and the thread that reads it and calls back.
struct RealPlay {
  LONG id = -1;
  LONG loginId = -1;
  LONG channel = -1;  // the device channel number (PTZ by handle)
  DWORD linkMode = 0;  // as asked, for asking again after a drop
  std::string host;
  uint16_t port = 0;
  std::array<uint8_t, proto::kStreamTokenSize> token{};
  int fd = -1;  // the stream link; owned by the thread once it runs
  std::mutex cbm;
  MVNET_REALDATACALLBACK callback = nullptr;
  void* user = nullptr;
  MVNET_STDDATACALLBACK stdCallback = nullptr;
  DWORD stdUser = 0;
  std::atomic<bool> finished{false};
  // What the library itself does with the stream (live_local.h): shows it, saves it. Set before
  // the thread starts; never null for a started stream.
  std::shared_ptr<LiveExtras> extras;
  std::jthread thread;
};

struct Library {
  std::mutex m;
  // MVNET_Init and MVNET_Cleanup one at a time: a start waits until a teardown that another
  // thread began has ended (the teardown takes `m` itself, so a start holding it could not wait).
  std::mutex lifecycle;
  bool initialised = false;
  int initCount = 0;  // MVNET_Init calls not yet matched by MVNET_Cleanup
  std::map<LONG, std::shared_ptr<Session>> sessions;
  std::map<LONG, std::unique_ptr<Listener>> listeners;
  std::map<LONG, std::shared_ptr<RealPlay>> realPlays;
  // Streams stopped from their own callback: joined later, from another thread.
  std::vector<std::shared_ptr<RealPlay>> stoppedPlays;
  MVNET_MSGCALLBACK msgCallback = nullptr;
  void* msgUser = nullptr;
  MVNET_EXCEPTIONCALLBACK excCallback = nullptr;
  void* excUser = nullptr;
  DWORD logLevel = 0;
  std::string logFolder;
  DWORD showMode = 0;
  COLORREF colorKey = 0;
  Dispatcher dispatcher;
};

Library& lib();

// Library's own log; never given a password.
void logLine(DWORD level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The lowest id not in the map, or -1 when `limit` ids are in use.
LONG freeId(const auto& map, size_t limit) {
  LONG id = 0;
  for (const auto& [k, v] : map) {
    if (k != id) break;
    ++id;
  }
  return static_cast<size_t>(id) < limit ? id : -1;
}

// A login ID not handed out before in this process (so a late call with an old login ID never
// reaches a newer session), or -1 when kMaxSessions are in use. Called under lib().m.
LONG newLoginId();

// Queues the exception callback on the dispatcher thread.
void raiseException(DWORD type, LONG loginId, LONG handle);
std::shared_ptr<Session> findSession(LONG id);
DWORD ioError(proto::IoResult r);
// One request and its reply on a session. Returns the library error (0 when the device
// answered with success) and the reply's data.
DWORD exchange(Session& s, proto::MsgType type, std::span<const uint8_t> payload,
               std::vector<uint8_t>* data);
bool initialised();
// Connects to a device, presents a grant's token in an `attach` frame and waits for the accepting
// reply: the link's socket, or -1 and the error (the socket closed).
int attachWithToken(const std::string& host, uint16_t port, proto::MsgType attach,
                    const proto::StreamTokenMsg& token, DWORD* error);
// Opens the stream link for a granted stream: -1 and the error when the device is gone or refuses.
int attachStream(const RealPlay& p, DWORD* error);
// Asks the session for a new grant of the stream's channel and opens its link: the library error.
DWORD regrantStream(RealPlay& p);
void deliver(RealPlay& p, DWORD type, std::vector<uint8_t>& data);
void runRealPlay(std::stop_token st, RealPlay& p);
// Takes out of `list`, under `m`, each finished worker (a stream or a device link) that is not
// the thread running this very call, and joins them once `m` is let go.
template <class Worker>
void reapFinished(std::mutex& m, std::vector<std::shared_ptr<Worker>>& list) {
  std::vector<std::shared_ptr<Worker>> done;
  {
    std::lock_guard lk(m);
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->thread.get_id() != std::this_thread::get_id() && (*it)->finished) {
        done.push_back(std::move(*it));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  done.clear();  // joins each
}
// Joins streams stopped from their own callbacks, except one running this very call.
void reapStoppedPlays();
// Stops one stream: joined here, or, from its own thread, left to finish after the callback.
void stopPlay(std::shared_ptr<RealPlay> p);
// Removes and stops every stream of a login (every stream when loginId < 0).
void stopPlaysOf(LONG loginId);

// --- Library decode, decoder card, saving and capture (live_local.h) ---
// Starts a granted stream with the given extras (client decode when their view is empty).
LONG startRealPlay(LONG loginId, const MVNET_CLIENTINFO& info, MVNET_REALDATACALLBACK callback,
                   void* user, BOOL blocked, std::shared_ptr<LiveExtras> extras);
std::shared_ptr<RealPlay> findPlay(LONG realHandle);
// On the stream's thread after the callbacks: feeds the library's own player or card, the file.
void liveDeliver(RealPlay& p, DWORD type, const std::vector<uint8_t>& data);
// Ends the stream's showing, drawing and saving; no draw callback runs after it returns.
void liveStop(RealPlay& p);

}  // namespace mvnet::detail
