// Simulated hardware decoders: decode channels that really pull their sources over the network
// protocol, cycles, passive sinks, remote playback, display outputs, transparent channels, logos.
#include <mvdevsim/decoder.h>

#include <mvnet/proto_matrix.h>

#include <streamfmt/frame_parser.h>

#include "device_status.h"
#include "record_bytes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace mvdevsim {

namespace proto = mvnet::proto;
using proto::MatrixOp;
using Clock = std::chrono::steady_clock;

bool isDecoderType(int t) { return t == 4 || t == 20 || t == 27 || t == 28 || t == 102; }

namespace {

// Takes plain digits, no sign or blanks. At most nine of them are let through, so the largest,
// 999999999, still fits an int and stoi cannot overflow. *out is written on success alone.
bool number(const std::string& v, int lo, int hi, int* out) {
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int n = std::stoi(v);
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

// Fills a list of its own first, so *out keeps its old content when an item is bad or there are
// more than `most`: with most = 4 the fifth item fails. An empty value gives an empty list and
// counts as good.
bool numberList(const std::string& v, int lo, int hi, size_t most, std::vector<int>* out) {
  std::vector<int> list;
  std::stringstream items(v);
  std::string item;
  while (std::getline(items, item, ',')) {
    // For an item of blanks alone the search finds nothing and this erases the whole item;
    // number() then refuses it as empty.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    int n = 0;
    if (!number(item, lo, hi, &n) || list.size() >= most) return false;
    list.push_back(n);
  }
  *out = std::move(list);
  return true;
}

// The items of a list, each without surrounding blanks.
std::vector<std::string> split(const std::string& v, char sep) {
  std::vector<std::string> out;
  std::stringstream items(v);
  std::string item;
  while (std::getline(items, item, sep)) {
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    out.push_back(item);
  }
  return out;
}

// This form of std::equal compares the lengths too, so a key that is merely the beginning of
// another does not match.
bool keyIs(const std::string& a, const char* b) {
  return std::equal(a.begin(), a.end(), b, b + std::strlen(b),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// Has three answers: nothing when the key is not one of the decoder's, false when it is but the
// value is bad, true when it was taken. cfg is changed once the whole value has been checked, so a
// bad line leaves no half-read cycle or passive behind.
std::optional<bool> parseDecoderKey(DecoderConfig& cfg, const std::string& key,
                                    const std::string& value) {
  if (keyIs(key, "vgaOutputs")) return number(value, 0, 255, &cfg.vgaOutputs);
  if (keyIs(key, "bncOutputs")) return number(value, 0, 255, &cfg.bncOutputs);
  if (keyIs(key, "vgaModes")) return numberList(value, 1, 255, 12, &cfg.vgaModes);
  if (keyIs(key, "bncModes")) return numberList(value, 1, 255, 4, &cfg.bncModes);
  if (keyIs(key, "vgaResolutions")) return numberList(value, 0, 31, 32, &cfg.vgaResolutions);
  if (keyIs(key, "cycleUnitMs")) return number(value, 1, 3600000, &cfg.cycleUnitMs);
  if (keyIs(key, "playSeconds")) return number(value, 1, 86400, &cfg.playSeconds);
  if (keyIs(key, "playStepMs")) return number(value, 1, 60000, &cfg.playStepMs);
  if (keyIs(key, "cycle")) {
    // The value is the decode channel, the hold in cycle units, then the sources:
    // "1,5,hostA:8000:1,hostB:8000:2:user:pass" shows channel 1 of hostA for 5 units, then channel
    // 2 of hostB with an account. The size is tested against 3 first because size() - 2 would wrap
    // around on a shorter list.
    auto items = split(value, ',');
    StartingCycle c;
    if (items.size() < 3 || items.size() - 2 > MVNET_MAX_CYCLE_CHAN ||
        !number(items[0], 0, 255, &c.decChan) || !number(items[1], 1, 3600, &c.holdUnits))
      return false;
    for (size_t i = 2; i < items.size(); ++i) {
      auto parts = split(items[i], ':');
      StartingCycle::Source s;
      // A source has three parts without an account and five with one. The texts must be shorter
      // than their record fields, which leaves room for the closing zero. As the colon and the
      // comma separate, neither can be part of a user name or password here.
      if ((parts.size() != 3 && parts.size() != 5) || parts[0].empty() ||
          parts[0].size() >= sizeof(MVNET_PU_STREAMCFG{}.sDevIP) ||
          !number(parts[1], 1, 65535, &s.port) || !number(parts[2], 1, 255, &s.channel))
        return false;
      s.address = parts[0];
      if (parts.size() == 5) {
        if (parts[3].size() >= sizeof(MVNET_PU_STREAMCFG{}.sUserName) ||
            parts[4].size() >= sizeof(MVNET_PU_STREAMCFG{}.sPassword))
          return false;
        s.user = parts[3];
        s.password = parts[4];
      }
      c.sources.push_back(std::move(s));
    }
    cfg.cycles.push_back(std::move(c));
    return true;
  }
  // Decode channel, transport, port and stream kind, all four required. The constructor of
  // Decoder::Impl opens a sink from it.
  if (keyIs(key, "passive")) {
    auto items = split(value, ',');
    StartingPassive p;
    if (items.size() != 4 || !number(items[0], 0, 255, &p.decChan) ||
        !number(items[1], 0, 1, &p.transport) || !number(items[2], 1, 65535, &p.port) ||
        !number(items[3], 1, 2, &p.kind))
      return false;
    cfg.passives.push_back(p);
    return true;
  }
  return std::nullopt;
}

namespace {

using namespace detail::status;
using detail::bytesOf;

// Given to each connect, send and receive on its own, so a login, which makes several of them in a
// row, can wait several times as long.
constexpr int kLinkTimeoutMs = 3000;
// 4 MiB: what a passive sink may hold without finding a whole frame before receive() drops it.
constexpr size_t kMaxPendingParse = 4u << 20;

// Accepts exactly the size of T, neither shorter nor longer. The bytes are copied instead of cast
// because the payload need not be aligned for T.
template <class T>
bool readRecord(std::span<const uint8_t> in, T* out) {
  if (in.size() != sizeof(T)) return false;
  std::memcpy(out, in.data(), sizeof(T));
  return true;
}

// A decoder's own link to a source device: a session, one live stream of it.
class SourceLink {
 public:
  // from: the decoder's own address, which its links come from (a source that knows its callers
  // by address sees the decoder's).
  explicit SourceLink(std::string from) : from_(std::move(from)) {}
  ~SourceLink() { close(); }

  // Sends the user name, gets a nonce as the challenge and answers with a proof made from
  // password, nonce and user, so the password itself does not travel. On success the session stays
  // open and host and port are kept for startStream(); any failure after the connect closes it
  // through fail(). The result is kOk, a link error of this side, or the source's own refusal
  // code.
  uint32_t login(const std::string& host, uint16_t port, const std::string& user,
                 const std::string& password) {
    host_ = host;
    port_ = port;
    fd_ = proto::connectTcpFrom(from_, host, port, kLinkTimeoutMs);
    if (fd_ < 0) return kConnectFailed;
    proto::LoginBeginMsg begin{};
    proto::copyText(begin.userName, sizeof(begin.userName), user);
    proto::Frame f;
    if (proto::sendFrame(fd_, proto::MsgType::LoginBegin, 1, proto::bytesOf(begin),
                         kLinkTimeoutMs) != proto::IoResult::Ok ||
        proto::recvFrame(fd_, &f, kLinkTimeoutMs) != proto::IoResult::Ok ||
        f.type != proto::MsgType::Challenge || f.payload.size() != proto::kNonceSize)
      return fail(kReceiveFailed);
    proto::LoginProofMsg proofMsg{};
    auto proof = proto::loginProof(
        password, std::span<const uint8_t, proto::kNonceSize>(f.payload.data(), proto::kNonceSize),
        user);
    std::memcpy(proofMsg.proof, proof.data(), proof.size());
    if (proto::sendFrame(fd_, proto::MsgType::LoginProof, 2, proto::bytesOf(proofMsg),
                         kLinkTimeoutMs) != proto::IoResult::Ok ||
        proto::recvFrame(fd_, &f, kLinkTimeoutMs) != proto::IoResult::Ok ||
        f.type != proto::MsgType::LoginResult || f.payload.size() != sizeof(proto::LoginResultMsg))
      return fail(kReceiveFailed);
    proto::LoginResultMsg result;
    std::memcpy(&result, f.payload.data(), sizeof(result));
    if (result.status != kOk) return fail(result.status);
    return kOk;
  }

  // One request of the session: its status; *data gets the reply's data.
  uint32_t exchange(proto::MsgType type, std::span<const uint8_t> payload,
                    std::vector<uint8_t>* data) {
    // One request is under way at a time: the reply is waited for right here, so a link belongs to
    // a single thread.
    const uint32_t seq = seq_++;
    proto::Frame f;
    if (proto::sendFrame(fd_, type, seq, payload, kLinkTimeoutMs) != proto::IoResult::Ok ||
        proto::recvFrame(fd_, &f, kLinkTimeoutMs) != proto::IoResult::Ok ||
        f.type != proto::MsgType::Reply || f.payload.size() < sizeof(proto::ReplyMsg))
      return kReceiveFailed;
    proto::ReplyMsg head;
    std::memcpy(&head, f.payload.data(), sizeof(head));
    // The data is handed over whatever the status says, so the caller must look at the status
    // first.
    if (data) data->assign(f.payload.begin() + sizeof(head), f.payload.end());
    return head.status;
  }

  // Works over two connections: the session asks for the channel and gets a token, and a second
  // connection presents that token and then carries the stream. The session must stay open beside
  // it. After a failure halfway the sockets are left to close(), which the destructor calls.
  uint32_t startStream(int32_t channel, bool sub) {
    proto::RealPlayRequestMsg req{channel, sub ? 0x80000000u : 0u};
    std::vector<uint8_t> grant;
    uint32_t err = exchange(proto::MsgType::RealPlayStart, proto::bytesOf(req), &grant);
    if (err != kOk) return err;
    // The token goes back to the source as it came, so a grant of another size is refused before a
    // connection is spent on it.
    if (grant.size() != proto::kStreamTokenSize) return kBadData;
    stream_ = proto::connectTcpFrom(from_, host_, port_, kLinkTimeoutMs);
    if (stream_ < 0) return kConnectFailed;
    proto::Frame f;
    if (proto::sendFrame(stream_, proto::MsgType::StreamAttach, 1, grant, kLinkTimeoutMs) !=
            proto::IoResult::Ok ||
        proto::recvFrame(stream_, &f, kLinkTimeoutMs) != proto::IoResult::Ok ||
        f.type != proto::MsgType::Reply || f.payload.size() != sizeof(proto::ReplyMsg))
      return kReceiveFailed;
    proto::ReplyMsg head;
    std::memcpy(&head, f.payload.data(), sizeof(head));
    return head.status;
  }

  proto::IoResult readStream(proto::Frame* f, int waitMs) { return reader_.read(stream_, f, waitMs); }

  // Can be called again, as pull() does before the destructor does: both descriptors become -1 and
  // the logout is sent once. The logout gets a shorter time-out and its result is ignored, so a
  // dead source does not hold up the closing for long.
  void close() {
    proto::closeSocket(stream_);
    stream_ = -1;
    if (fd_ >= 0) {
      proto::sendFrame(fd_, proto::MsgType::Logout, seq_++, {}, 500);
      proto::closeSocket(fd_);
      fd_ = -1;
    }
  }

 private:
  // Closes and passes the code on, so each failing step of login() can leave with one return.
  uint32_t fail(uint32_t e) {
    close();
    return e;
  }
  std::string from_;
  std::string host_;
  uint16_t port_ = 0;
  int fd_ = -1, stream_ = -1;
  // The login frames use numbers 1 and 2, so the requests of the session go on from 3.
  uint32_t seq_ = 3;
  proto::FrameReader reader_;
};

std::string field(const char* f, size_t width) { return proto::fieldText(f, width); }

// A running SHA-256 over what a sink receives. It owns its OpenSSL context, and copying is
// forbidden because two objects would free the same one.
struct Sha256 {
  Sha256() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::span<const uint8_t> d) { EVP_DigestUpdate(ctx, d.data(), d.size()); }
  std::array<uint8_t, 32> digest() const {
    std::array<uint8_t, 32> out{};
    // Finishing a digest ends its context, so a copy is finished and the original can take more
    // bytes. That lets passiveSinks() show the hash of a sink that is still open.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    EVP_MD_CTX_copy_ex(copy, ctx);
    unsigned n = 0;
    EVP_DigestFinal_ex(copy, out.data(), &n);
    EVP_MD_CTX_free(copy);
    return out;
  }
  EVP_MD_CTX* ctx;
};

}  // namespace

// All state of the decoder, guarded by m. Requests, workers and the public readers each take the
// lock for short steps; network calls and joins are made without it. The channels are created in
// the constructor and stay until the end, so a Chan pointer remains valid while its contents still
// need the lock.
struct Decoder::Impl {
  // What one passive decode has received. A closed sink stays in the map so that its totals,
  // frames and hash can still be read; a new start under the same handle replaces it.
  struct Sink {
    PassiveSink seen;
    // Held by pointer because Sha256 can be neither copied nor moved, while StartPassive assigns a
    // fresh Sink over an old one.
    std::unique_ptr<Sha256> sha = std::make_unique<Sha256>();
    std::vector<uint8_t> pending;  // bytes not yet a whole frame
  };
  struct Chan {
    uint32_t enable = 1;
    MVNET_MATRIX_DEC_CHAN_CFG cfg{};
    MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop{};
    uint32_t loopOn = 0;
    // Its state goes 0 idle, 1 logging in, 2 linked or open for passive data, 3 decoding. Its kind
    // is 0 for a dynamic decode, 1 for a cycle, 2 or 3 for remote play.
    DecodeChannelState st;
    // When the present decode began: the start of the time over which GetDecChanStatus averages
    // the rate.
    Clock::time_point since{};
    RemotePlayState play;
    Logo logo;
    std::jthread worker;  // dynamic, cycle or remote play
  };

  DecoderConfig cfg;
  int first, count, type;
  std::function<void(uint32_t, int32_t)> raise;
  mutable std::mutex m;
  // The _any kind is needed for sleepFor(), whose wait takes a stop token; mutable so that the
  // const waitFor functions can use it.
  mutable std::condition_variable_any cv;
  std::map<int32_t, Chan> chans;
  std::map<int32_t, Sink> sinks;
  // Holds the displays a client has written; display() makes up the record of the others.
  std::map<int32_t, MVNET_MATRIX_DISPLAY_CFG> displays;
  MVNET_MATRIX_TRAN_CHAN_INFO_V30 tran{};
  uint64_t tranGeneration = 0;  // each written table makes its channels anew
  std::jthread tranWorker;      // makes the channels of the last table written
  uint8_t talk = 0;
  std::vector<int32_t> lastDisplayControl;
  // Errors to give once, by request code: handleRequest() removes the entry as it uses it.
  std::map<uint32_t, uint32_t> failNext;
  std::map<uint32_t, int> calls;

  Impl(const DecoderConfig& c, int f, int n, int t, std::function<void(uint32_t, int32_t)> r)
      : cfg(c), first(f), count(n), type(t), raise(std::move(r)) {
    for (int i = 0; i < n; ++i) {
      Chan& ch = chans[f + i];
      ch.cfg.dwSize = sizeof(ch.cfg);
      ch.loop.dwSize = sizeof(ch.loop);
    }
    tran.dwSize = sizeof(tran);
    for (const StartingCycle& sc : cfg.cycles) {
      Chan* ch = chan(sc.decChan);
      // A configured channel the decoder does not have is passed over without an error.
      if (!ch) continue;
      // The cycle is just loaded here. loopOn is still 0, so nothing runs until it is switched on.
      ch->loop.dwPoolTime = static_cast<uint32_t>(sc.holdUnits);
      for (size_t j = 0; j < sc.sources.size() && j < MVNET_MAX_CYCLE_CHAN; ++j) {
        const auto& from = sc.sources[j];
        MVNET_PU_STREAMCFG& e = ch->loop.struchanConInfo[j];
        e.dwSize = 1;  // the entry's enable flag
        proto::copyText(e.sDevIP, sizeof(e.sDevIP), from.address);
        e.wDevPort = static_cast<uint16_t>(from.port);
        e.byChannel = static_cast<uint8_t>(from.channel);
        proto::copyText(e.sUserName, sizeof(e.sUserName), from.user);
        proto::copyText(e.sPassword, sizeof(e.sPassword), from.password);
      }
    }
    // A standing passive decode has a handle no client is given (clients get 0 and up), so a
    // client's own start on that channel takes its place.
    for (const StartingPassive& sp : cfg.passives) {
      Chan* ch = chan(sp.decChan);
      // The first standing passive of a channel counts; a second one for it is passed over.
      if (!ch || ch->st.passive) continue;
      // Channel 0 gets -1 and channel 3 gets -4, so two channels cannot share a handle.
      const int32_t handle = -1 - sp.decChan;
      Sink& sink = sinks[handle];
      sink.seen.handle = handle;
      sink.seen.decChan = sp.decChan;
      sink.seen.mode.wTransProtol = static_cast<uint16_t>(sp.transport);
      sink.seen.mode.wPassivePort = static_cast<uint16_t>(sp.port);
      sink.seen.mode.byStreamType = static_cast<uint8_t>(sp.kind);
      sink.seen.open = true;
      ch->st.passive = true;
      ch->st.state = 2;
      ch->since = Clock::now();
    }
  }

  // Gives null for a channel the decoder does not have. The caller holds the lock, both for the
  // search and for as long as it uses the result.
  Chan* chan(int32_t c) {
    auto it = chans.find(c);
    return it == chans.end() ? nullptr : &it->second;
  }

  void notify() { cv.notify_all(); }

  // Stops what the channel runs (called without the lock held: the worker takes it).
  void stopWorker(int32_t c) {
    // The thread is moved out under the lock and joined after it is released. Joining with the
    // lock held would never end, since the worker needs it for its next state change. A later call
    // finds no thread and just resets the state.
    std::jthread w;
    {
      std::lock_guard lk(m);
      Chan* ch = chan(c);
      if (!ch) return;
      w = std::move(ch->worker);
    }
    if (w.joinable()) {
      w.request_stop();
      cv.notify_all();
      w.join();
    }
    std::lock_guard lk(m);
    Chan* ch = chan(c);
    // The state of a passive channel belongs to its open sink, not to a worker, so it is left as
    // it is.
    if (!ch->st.passive) ch->st.state = 0;
    ch->st.cycleEntry = -1;
    notify();
  }

  // True when the time has passed, false when a stop was asked for, so it can be the condition of
  // a worker's loop. State changes wake it as well, but the predicate sends it back to wait. A
  // time already over returns at once.
  bool sleepFor(std::stop_token st, std::chrono::milliseconds d) {
    std::unique_lock lk(m);
    return !cv.wait_for(lk, st, d, [&] { return st.stop_requested(); });
  }

  // A reason of 0 means "leave it": the final setState(c, 0) of a pull keeps what was noted
  // earlier. Clearing a reason has to be done directly, as pull() does once the stream runs.
  void setState(int32_t c, uint32_t state, uint32_t reason = 0) {
    std::lock_guard lk(m);
    Chan& ch = chans[c];
    ch.st.state = state;
    if (reason) ch.st.reason = reason;
    notify();
  }

  // Pulls one source's live channel until the stop or the deadline.
  void pull(std::stop_token st, int32_t c, const MVNET_PU_STREAMCFG& src,
            std::optional<Clock::time_point> until) {
    // Without a deadline, as for a dynamic decode, the stop alone ends the pull. The deadline
    // covers the login too, since the cycle sets it before calling.
    auto expired = [&] { return st.stop_requested() || (until && Clock::now() >= *until); };
    setState(c, 1);
    SourceLink link(cfg.linkAddress);
    uint32_t err = link.login(field(src.sDevIP, sizeof(src.sDevIP)), src.wDevPort,
                              field(src.sUserName, sizeof(src.sUserName)),
                              field(src.sPassword, sizeof(src.sPassword)));
    if (err == kOk) {
      setState(c, 2);
      // A byTransMode of 1 asks for the sub stream, any other value for the main one.
      err = link.startStream(src.byChannel, src.byTransMode == 1);
    }
    // With a deadline the rest of the time is slept through, so a cycle gives an unreachable
    // source its full turn instead of racing through the table. Without one the pull ends here,
    // and the channel keeps the error as its reason.
    if (err != kOk) {
      setState(c, 0, err);
      if (until) sleepFor(st, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  *until - Clock::now()));
      return;
    }
    {
      std::lock_guard lk(m);
      chans[c].st.reason = 0;
    }
    while (!expired()) {
      proto::Frame f;
      // The short wait bounds how long a stop or the deadline goes unnoticed while the source is
      // silent.
      auto r = link.readStream(&f, 50);
      if (r == proto::IoResult::Timeout) continue;
      if (r != proto::IoResult::Ok) {
        setState(c, 0, kReceiveFailed);
        if (until) sleepFor(st, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    *until - Clock::now()));
        return;
      }
      if (f.type != proto::MsgType::StreamData) continue;
      // Each stream message counts as one frame here, whereas receive() counts the frames it finds
      // by parsing.
      std::lock_guard lk(m);
      Chan& ch = chans[c];
      ch.st.state = 3;
      ++ch.st.frames;
      ch.st.bytes += f.payload.size();
      notify();
    }
    // Logs out before the state falls to 0, so whoever sees the channel idle can expect the logout
    // to have been tried.
    link.close();
    setState(c, 0);
  }

  // The old worker must be gone before the state is reset, or its last updates would land in the
  // new decode's numbers. The source is captured by value because the request's record is gone
  // once the reply is made.
  void startDynamic(int32_t c, const MVNET_PU_STREAMCFG& src) {
    stopWorker(c);
    std::lock_guard lk(m);
    Chan& ch = chans[c];
    ch.st = {};
    ch.st.source = src;
    ch.st.kind = 0;
    ch.since = Clock::now();
    ch.worker = std::jthread([this, c, src](std::stop_token st) { pull(st, c, src, {}); });
  }

  // Also the way to restart: it stops whatever runs and starts again if loopOn is set, so callers
  // set that flag first. With the flag off the channel is simply left stopped.
  void startCycle(int32_t c) {
    stopWorker(c);
    std::lock_guard lk(m);
    Chan& ch = chans[c];
    if (!ch.loopOn) return;
    ch.st = {};
    ch.st.kind = 1;
    ch.since = Clock::now();
    ch.worker = std::jthread([this, c](std::stop_token st) {
      while (!st.stop_requested()) {
        MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop;
        {
          // The table is copied once a round, so the lock is not held while the sources are
          // pulled.
          std::lock_guard lk(m);
          loop = chans[c].loop;
        }
        // Stays false when no entry is enabled; the worker then sleeps one unit a round instead of
        // spinning.
        bool any = false;
        for (int j = 0; j < MVNET_MAX_CYCLE_CHAN && !st.stop_requested(); ++j) {
          if (loop.struchanConInfo[j].dwSize == 0) continue;
          any = true;
          {
            std::lock_guard lk(m);
            Chan& ch = chans[c];
            // Written before the pull, so the channel names its entry and source even while the
            // login is still going on.
            ch.st.cycleEntry = j;
            ++ch.st.cycleSwitches;
            ch.st.source = loop.struchanConInfo[j];
            notify();
          }
          // A pool time of 5 with units of 1000 ms holds a source for 5000 ms; 0 counts as 1. The
          // product needs 64 bits: the configured maxima, 3600 units of 3600000 ms, give
          // 12960000000.
          const auto hold = std::chrono::milliseconds(
              static_cast<int64_t>(std::max<uint32_t>(loop.dwPoolTime, 1)) * cfg.cycleUnitMs);
          pull(st, c, loop.struchanConInfo[j], Clock::now() + hold);
        }
        if (!any && !sleepFor(st, std::chrono::milliseconds(cfg.cycleUnitMs))) return;
      }
    });
  }

  // Plays without fetching a recording: the login proves that the recorder and account work, then
  // each step of playStepMs counts as one played second of 25 frames. With playSeconds 10 and
  // playStepMs 100 it finishes after about one second.
  void startPlay(int32_t c) {
    stopWorker(c);
    std::lock_guard lk(m);
    Chan& ch = chans[c];
    ch.play.playing = true;
    ch.play.paused = false;
    ch.play.playedSeconds = 0;
    ch.play.state = 1;
    ch.play.reason = 0;
    ch.st = {};
    ch.st.kind = ch.play.source.dwPlayMode == 1 ? 2 : 3;
    ch.since = Clock::now();
    // A copy, so a SetRemotePlay during the play changes the next start and not this one.
    const MVNET_MATRIX_REMOTE_PLAY src = ch.play.source;
    ch.worker = std::jthread([this, c, src](std::stop_token st) {
      setState(c, 1);
      SourceLink link(cfg.linkAddress);
      const uint32_t err = link.login(field(src.sDVRIP, sizeof(src.sDVRIP)), src.wDVRPort,
                                      field(src.sUserName, sizeof(src.sUserName)),
                                      field(src.sPassword, sizeof(src.sPassword)));
      if (err != kOk) {
        // The error is set for the channel and for the play alike, because clients read them
        // through different requests.
        std::lock_guard lk(m);
        Chan& ch = chans[c];
        ch.st.state = 0;
        ch.st.reason = err;
        ch.play.playing = false;
        ch.play.reason = err;
        ch.play.state = 0;
        notify();
        return;
      }
      setState(c, 3);
      while (sleepFor(st, std::chrono::milliseconds(cfg.playStepMs))) {
        std::lock_guard lk(m);
        Chan& ch = chans[c];
        // The steps go on during a pause but count nothing, so resuming needs no new worker.
        if (ch.play.paused) continue;
        ++ch.play.playedSeconds;
        ch.st.frames += 25;
        if (ch.play.playedSeconds >= static_cast<uint32_t>(cfg.playSeconds)) {
          // The channel stays on the ended recording (decoding) until it is stopped, so a client
          // reading the channel state before the play state sees the end.
          ch.play.state = MVNET_REMOTE_PLAY_FINISHED;
          ch.play.playing = false;
          notify();
          return;
        }
        notify();
      }
    });
  }

  // Takes one passive send, with the lock held by the caller. Totals and hash cover all bytes,
  // while the head and the list of send sizes stop at their limits. Frames may be split or joined
  // over sends in any way: the bytes are queued in pending and parsed as far as they go.
  void receive(Sink& s, std::span<const uint8_t> d) {
    s.seen.bytes += d.size();
    ++s.seen.sends;
    s.sha->update(d);
    if (s.seen.head.size() < kPassiveHeadBytes)
      s.seen.head.insert(s.seen.head.end(), d.begin(),
                         d.begin() + static_cast<ptrdiff_t>(std::min(
                                         d.size(), kPassiveHeadBytes - s.seen.head.size())));
    if (s.seen.sendSizes.size() < kPassiveSendsKept)
      s.seen.sendSizes.push_back(static_cast<uint32_t>(d.size()));
    s.pending.insert(s.pending.end(), d.begin(), d.end());
    // Counts the parsed bytes, which are then erased together after the loop instead of frame by
    // frame.
    size_t at = 0;
    for (;;) {
      std::span<const uint8_t> rest(s.pending.data() + at, s.pending.size() - at);
      if (rest.empty()) break;
      streamfmt::FrameView v;
      auto r = streamfmt::parseFrame(rest, v);
      if (r == streamfmt::ParseResult::Frame) {
        s.seen.frames.emplace_back(v.frame.begin(), v.frame.end());
        at += v.frame.size();
        if (Chan* ch = chan(s.seen.decChan)) {
          ++ch->st.frames;
          ch->st.state = 3;
        }
      } else if (r == streamfmt::ParseResult::NoSync) {
        // The search starts at byte 1, as the parser has just rejected byte 0, so each turn moves
        // forward. If there is no other sync, all that is left is skipped.
        size_t next = streamfmt::findFrameSync(rest, 1);
        at = next == streamfmt::kNoSync ? s.pending.size() : at + next;
      } else {
        // Nothing more can be taken from these bytes now; they wait for the next send.
        break;
      }
    }
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<ptrdiff_t>(at));
    if (s.pending.size() > kMaxPendingParse) s.pending.clear();
    if (Chan* ch = chan(s.seen.decChan)) ch->st.bytes += d.size();
  }

  // A closed sink is still in the map but is treated like an unknown handle, so requests on it get
  // kInvalidHandle. The caller holds the lock.
  Sink* openSink(int32_t handle) {
    auto it = sinks.find(handle);
    return it != sinks.end() && it->second.seen.open ? &it->second : nullptr;
  }

  // Fixes the hash and frees the channel, but does not erase the entry or wake the waiters:
  // StartPassive calls it while walking the map, and the callers notify themselves.
  void closeSink(Sink& s) {
    s.seen.open = false;
    s.seen.sha256 = s.sha->digest();
    if (Chan* ch = chan(s.seen.decChan)) {
      ch->st.passive = false;
      ch->st.state = 0;
    }
  }

  // Returns the written record, or a default joining the first four decode channels to the
  // windows. With first = 1 and count = 2 the windows get 1, 2, 0, 0, where 0 is an empty window.
  MVNET_MATRIX_DISPLAY_CFG display(int32_t d) const {
    auto it = displays.find(d);
    if (it != displays.end()) return it->second;
    MVNET_MATRIX_DISPLAY_CFG r{};
    r.reserved1[0] = sizeof(r);
    r.byVGAResolution = cfg.vgaResolutions.empty() ? 0 : static_cast<uint8_t>(cfg.vgaResolutions[0]);
    r.byVedioFormat = 2;
    r.dwWindowMode = 4;
    for (int k = 0; k < 4 && k < count; ++k) r.byJoinDecChan[k] = static_cast<uint8_t>(first + k);
    return r;
  }

  MVNET_DECODER_ABILITY ability() const {
    MVNET_DECODER_ABILITY a{};
    a.dwSize = sizeof(a);
    // The counts are clamped because the record has one byte for each; 300 would otherwise turn
    // into 44.
    a.byDecChanNum = static_cast<uint8_t>(std::clamp(count, 0, 255));
    a.byStartChan = static_cast<uint8_t>(std::clamp(first, 0, 255));
    a.byVGANums = static_cast<uint8_t>(std::clamp(cfg.vgaOutputs, 0, 255));
    a.byBNCNums = static_cast<uint8_t>(std::clamp(cfg.bncOutputs, 0, 255));
    // The same window modes are announced for all eight VGA entries, whatever the number of
    // outputs.
    for (int v = 0; v < 8; ++v)
      for (size_t k = 0; k < cfg.vgaModes.size() && k < 12; ++k)
        a.byVGAWindowMode[v][k] = static_cast<uint8_t>(cfg.vgaModes[k]);
    for (size_t k = 0; k < cfg.bncModes.size() && k < 4; ++k)
      a.byBNCWindowMode[k] = static_cast<uint8_t>(cfg.bncModes[k]);
    // The record has one flag per resolution code, so code 5 sets element 5.
    for (int code : cfg.vgaResolutions)
      if (code >= 0 && code < 32) a.bySupportResolution[code] = 1;
    return a;
  }

  // Lists the channels by ascending number in the first 32 slots, so a slot is a position and not
  // a channel number. Picture size, rate and load are fixed figures for a channel in state 3; the
  // decoded frame count is the real one.
  MVNET_MATRIX_DEVICE_STATUS deviceStatus() const {
    MVNET_MATRIX_DEVICE_STATUS s{};
    int i = 0;
    for (const auto& [c, ch] : chans) {
      if (i >= 32) break;
      auto& e = s.struDecChanStatus[i++];
      e.byDecodeStatus = ch.st.state == 3 ? 1 : 0;
      if (ch.st.state == 3) {
        e.byStreamType = 1;
        e.byPacketType = 1;
        e.byFpsDecV = 13;  // 25 pictures a second
        e.byFpsDecA = 0;
        e.byCpuLoad = 20;
        const bool sub = ch.st.source.byTransMode == 1;
        e.wImgW = sub ? 176 : 352;
        e.wImgH = sub ? 144 : 288;
        e.byVideoFormat = 2;
      }
      e.dwDecodedV = static_cast<uint32_t>(ch.st.frames);
    }
    auto fillDisplay = [&](MVNET_DISP_CHAN_STATUS& e, int32_t dispChan, bool vga) {
      const auto d = display(dispChan);
      e.byDispStatus = 1;
      e.byBVGA = vga ? 1 : 0;
      e.byVideoFormat = d.byVedioFormat;
      e.byWindowMode = static_cast<uint8_t>(d.dwWindowMode);
      for (int k = 0; k < 16; ++k) {
        e.byJoinDecChan[k] = d.byJoinDecChan[k];
        // A window without a decode channel shows 0 pictures a second.
        e.byFpsDisp[k] = d.byJoinDecChan[k] ? 25 : 0;
      }
    };
    // Status slots 0 to 7 are for VGA and 8 to 23 for BNC. With first = 1 the VGA outputs are
    // displays 1 to 8, and the BNC outputs follow from 9.
    for (int v = 0; v < std::min(cfg.vgaOutputs, 8); ++v)
      fillDisplay(s.struDispChanStatus[v], first + v, true);
    for (int b = 0; b < std::min(cfg.bncOutputs, 16); ++b)
      fillDisplay(s.struDispChanStatus[8 + b], 9 + b, false);
    s.talkState = talk;
    return s;
  }

  MVNET_MATRIX_DEC_CHAN_INFO_V30 info(const Chan& ch, int32_t c) const {
    MVNET_MATRIX_DEC_CHAN_INFO_V30 r{};
    r.streamInfo = ch.st.source;
    r.dwDecState = ch.st.kind;
    // For remote play the address, port and channel come from the play request, since startPlay()
    // leaves the channel's stream source empty.
    if (ch.st.kind >= 2) {
      const auto& p = ch.play.source;
      proto::copyText(r.streamInfo.sDevIP, sizeof(r.streamInfo.sDevIP),
                      field(p.sDVRIP, sizeof(p.sDVRIP)));
      r.streamInfo.wDevPort = p.wDVRPort;
      r.streamInfo.byChannel = p.byChannel;
      std::copy(std::begin(p.StartTime), std::end(p.StartTime), r.StartTime);
      std::copy(std::begin(p.StopTime), std::end(p.StopTime), r.StopTime);
      std::memcpy(r.sFileName, p.sFileName, sizeof(r.sFileName));
    }
    r.streamInfo.dwSize = sizeof(r);
    r.dwGetStreamMode = ch.st.passive ? 2 : 1;
    // An open sink of the channel supplies the passive fields; without one they stay 0.
    for (const auto& [h, s] : sinks)
      if (s.seen.open && s.seen.decChan == c) {
        r.wPassiveTrans = s.seen.mode.wTransProtol;
        r.wPassivePort = s.seen.mode.wPassivePort;
        r.byPassiveStreamType = s.seen.mode.byStreamType;
      }
    return r;
  }

  // Makes each switched-on transparent channel of the table written as `generation`, after the
  // reply (each login may take its whole time-out): logs in to the remote device with the
  // entry's account and sends a greeting through its serial port; byte 150 says whether it
  // worked. A newer table stops it.
  void establish(std::stop_token st, MVNET_MATRIX_TRAN_CHAN_INFO_V30 t, uint64_t generation) {
    for (int j = 0; j < MVNET_MAX_SERIAL_TRAN && !st.stop_requested(); ++j) {
      const auto& e = t.struTranInfo[j];
      if (!e.byEnable) continue;
      // Done without the lock, as the login and the request can wait on the network.
      const uint8_t made = establishOne(e, j) ? 1 : 0;
      std::lock_guard lk(m);
      // If a newer table has been written meanwhile, this result belongs to an entry that may no
      // longer exist, so it is dropped.
      if (generation != tranGeneration) return;
      tran.struTranInfo[j].byIsEstablished = made;
      notify();
    }
  }

  // The link lives for this one try: it logs out on return, whether or not the greeting got
  // through.
  bool establishOne(const MVNET_MATRIX_TRAN_CHAN_CONFIG& e, int j) {
    {
      SourceLink link(cfg.linkAddress);
      if (link.login(field(e.sDesIP, sizeof(e.sDesIP)), e.wDesPort,
                     field(e.sUserName, sizeof(e.sUserName)),
                     field(e.sPassword, sizeof(e.sPassword))) != kOk)
        return false;
      const std::string hello = "MVDEC TRAN " + std::to_string(j + 1);
      proto::DeviceRequestMsg req{};
      req.op = static_cast<uint32_t>(proto::DeviceOp::SendToSerial);
      req.arg[0] = e.byDesChanType == 1 ? 1 : 2;
      req.arg[1] = 1;
      req.inSize = static_cast<uint32_t>(hello.size());
      // The request header comes first and the text right behind it, its length given in inSize.
      // For j = 0 the text is "MVDEC TRAN 1".
      std::vector<uint8_t> payload(sizeof(req) + hello.size());
      std::memcpy(payload.data(), &req, sizeof(req));
      std::memcpy(payload.data() + sizeof(req), hello.data(), hello.size());
      return link.exchange(proto::kDeviceRequest, payload, nullptr) == kOk;
    }
  }

  // Stops the making of the last table's channels and waits for it (called without the lock).
  void stopTranWorker() {
    std::jthread w;
    {
      std::lock_guard lk(m);
      // Moved out so that the join happens without the lock, which establish() needs to store its
      // results.
      w = std::move(tranWorker);
    }
    if (w.joinable()) {
      w.request_stop();
      w.join();
    }
  }

  uint32_t handle(uint32_t op, int32_t c, const int32_t* args, std::span<const uint8_t> in,
                  std::vector<uint8_t>* out);
};

// Works in two rounds. The first switch takes the requests where c is not a decode channel: those
// on the whole device, on a display, or on a sink whose handle is in args[0]. Then c is checked
// once, so the second switch can use chan(c) without a null test. The result is a status code;
// data for the client goes to *out.
uint32_t Decoder::Impl::handle(uint32_t op, int32_t c, const int32_t* args,
                               std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  const auto mop = static_cast<MatrixOp>(op);
  // Requests on the whole device or on a handle.
  switch (mop) {
    case MatrixOp::GetLoopEnable: {
      std::lock_guard lk(m);
      uint32_t mask = 0;
      int i = 0;
      for (const auto& [n, ch] : chans) {
        if (i >= 32) break;
        // Bit i is the i-th channel by ascending number: with first = 1, channels 1 and 3 switched
        // on give bits 0 and 2, so 5.
        if (ch.loopOn) mask |= 1u << i;
        ++i;
      }
      *out = bytesOf(mask);
      return kOk;
    }
    case MatrixOp::StopPassive: {
      std::lock_guard lk(m);
      Sink* s = openSink(args[0]);
      if (!s) return kInvalidHandle;
      closeSink(*s);
      notify();
      return kOk;
    }
    case MatrixOp::PassiveSend: {
      std::lock_guard lk(m);
      Sink* s = openSink(args[0]);
      if (!s) return kInvalidHandle;
      if (in.empty()) return kParameterError;
      receive(*s, in);
      notify();
      return kOk;
    }
    // Answers 2 once the sink has received a byte and 1 before that.
    case MatrixOp::PassiveStatus: {
      std::lock_guard lk(m);
      Sink* s = openSink(args[0]);
      if (!s) return kInvalidHandle;
      *out = bytesOf(uint32_t{s->seen.bytes > 0 ? 2u : 1u});
      return kOk;
    }
    case MatrixOp::GetDisplayCfg: {
      std::lock_guard lk(m);
      *out = bytesOf(display(c));
      return kOk;
    }
    case MatrixOp::SetDisplayCfg: {
      MVNET_MATRIX_DISPLAY_CFG r;
      if (!readRecord(in, &r)) return kSizeError;
      std::lock_guard lk(m);
      displays[c] = r;
      return kOk;
    }
    case MatrixOp::DisplayControl: {
      if (args[0] != 1 && args[0] != 2) return kParameterError;
      std::lock_guard lk(m);
      // Has no effect on the display record; the call is kept for lastDisplayControl() to show.
      lastDisplayControl = {c, args[0], args[1]};
      return kOk;
    }
    case MatrixOp::GetTranInfo: {
      std::lock_guard lk(m);
      *out = bytesOf(tran);
      return kOk;
    }
    case MatrixOp::SetTranInfo: {
      MVNET_MATRIX_TRAN_CHAN_INFO_V30 r;
      if (!readRecord(in, &r) || r.dwSize != sizeof(r)) return kSizeError;
      if (r.by232IsDualChan > MVNET_MAX_SERIAL_TRAN || r.by485IsDualChan > MVNET_MAX_SERIAL_TRAN)
        return kParameterError;
      // The reply comes first: making the channels is the decoder's business after it. A table
      // still being made stops first (its login ends within its time-out).
      stopTranWorker();
      // What the client sent in these flags does not count: an entry becomes established when the
      // worker has reached its device.
      for (auto& e : r.struTranInfo) e.byIsEstablished = 0;
      std::jthread older;  // one another session's write started meanwhile: joined unlocked
      {
        std::lock_guard lk(m);
        tran = r;
        // Raised under the same lock that stores the table, so a number stands for exactly one
        // table and establish() can tell whether its own is still current.
        const uint64_t generation = ++tranGeneration;
        // The member must be empty before the next line: assigning over a running jthread joins
        // it, and that thread may be waiting for the lock held here.
        older = std::move(tranWorker);
        tranWorker = std::jthread([this, r, generation](std::stop_token st) { establish(st, r, generation); });
      }
      return kOk;
    }
    default:
      break;
  }

  {
    std::lock_guard lk(m);
    // Channels are not removed, so the answer still holds after the lock is let go.
    if (!chan(c)) return kChannelError;
  }
  switch (mop) {
    case MatrixOp::GetDecChanEnable: {
      std::lock_guard lk(m);
      *out = bytesOf(chan(c)->enable);
      return kOk;
    }
    case MatrixOp::SetDecChanEnable: {
      if (args[0] != 0 && args[0] != 1) return kParameterError;
      std::lock_guard lk(m);
      // Just stored for reading back; a running decode goes on.
      chan(c)->enable = static_cast<uint32_t>(args[0]);
      return kOk;
    }
    case MatrixOp::GetDecChanCfg: {
      std::lock_guard lk(m);
      *out = bytesOf(chan(c)->cfg);
      return kOk;
    }
    case MatrixOp::SetDecChanCfg: {
      MVNET_MATRIX_DEC_CHAN_CFG r;
      if (!readRecord(in, &r) || r.dwSize != sizeof(r)) return kSizeError;
      if (r.byScaling > 1) return kParameterError;
      std::lock_guard lk(m);
      chan(c)->cfg = r;
      return kOk;
    }
    case MatrixOp::StartDynamic: {
      MVNET_PU_STREAMCFG r;
      if (!readRecord(in, &r) || r.dwSize != sizeof(r)) return kSizeError;
      startDynamic(c, r);
      return kOk;
    }
    // Stops whatever worker the channel has, a cycle or a remote play included. loopOn is not
    // touched, so a cycle stopped this way starts again with the next SetLoopInfo.
    case MatrixOp::StopDynamic:
      stopWorker(c);
      return kOk;
    case MatrixOp::GetLoopInfo: {
      std::lock_guard lk(m);
      *out = bytesOf(chan(c)->loop);
      return kOk;
    }
    case MatrixOp::SetLoopInfo: {
      MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 r;
      if (!readRecord(in, &r) || r.dwSize != sizeof(r)) return kSizeError;
      bool on;
      {
        std::lock_guard lk(m);
        chan(c)->loop = r;
        // The flag is read under the lock but acted on after it, since startCycle() takes the same
        // lock, which is not recursive.
        on = chan(c)->loopOn != 0;
      }
      if (on) startCycle(c);
      return kOk;
    }
    case MatrixOp::GetLoopChanEnable: {
      std::lock_guard lk(m);
      *out = bytesOf(chan(c)->loopOn);
      return kOk;
    }
    case MatrixOp::SetLoopChanEnable: {
      if (args[0] != 0 && args[0] != 1) return kParameterError;
      {
        std::lock_guard lk(m);
        // Set before startCycle() is called, which does nothing but stop when it finds the flag
        // off.
        chan(c)->loopOn = static_cast<uint32_t>(args[0]);
      }
      if (args[0])
        startCycle(c);
      else
        stopWorker(c);
      return kOk;
    }
    case MatrixOp::StartPassive: {
      MVNET_MATRIX_PASSIVE_MODE mode;
      if (!readRecord(in, &mode)) return kSizeError;
      if (mode.wTransProtol > 1 || (mode.byStreamType != 1 && mode.byStreamType != 2))
        return kParameterError;
      // A dynamic decode, cycle or play ends before the sinks are checked, so it is gone even when
      // the start is then refused.
      stopWorker(c);
      std::lock_guard lk(m);
      for (auto& [h, s] : sinks) {
        if (!s.seen.open || s.seen.decChan != c) continue;
        if (h >= 0) return kParameterError;  // one at a time
        closeSink(s);                        // a standing one gives way
      }
      // args[0] is the handle the new sink gets; one still open on another channel must not be
      // overwritten.
      if (sinks.count(args[0]) && sinks[args[0]].seen.open) return kParameterError;
      Sink& s = sinks[args[0]];
      // A fresh sink under a used handle starts with empty totals and a new hash.
      s = Sink{};
      s.seen.handle = args[0];
      s.seen.decChan = c;
      s.seen.mode = mode;
      s.seen.open = true;
      Chan* ch = chan(c);
      ch->st = {};
      ch->st.passive = true;
      ch->st.state = 2;
      ch->since = Clock::now();
      notify();
      return kOk;
    }
    case MatrixOp::PassiveControl: {
      MVNET_MATRIX_PASSIVE_CONTROL r;
      if (!readRecord(in, &r) || r.dwSize != sizeof(r)) return kSizeError;
      std::lock_guard lk(m);
      for (auto& [h, s] : sinks)
        if (s.seen.open && s.seen.decChan == c) {
          // The command is recorded for reading and does not change how later data is taken.
          s.seen.commands.push_back(r.dwPlayCmd);
          return kOk;
        }
      return kParameterError;  // nothing passive on the channel
    }
    case MatrixOp::SetRemotePlay: {
      MVNET_MATRIX_REMOTE_PLAY r;
      if (!readRecord(in, &r) || r.dwSize != sizeof(r) || r.dwPlayMode > 1) return kSizeError;
      std::lock_guard lk(m);
      // Stored alone; nothing plays until the start command, which refuses when no source has been
      // set.
      chan(c)->play.source = r;
      chan(c)->play.set = true;
      return kOk;
    }
    case MatrixOp::RemotePlayControl: {
      const uint32_t cmd = static_cast<uint32_t>(args[0]);
      {
        std::lock_guard lk(m);
        // Noted before it is checked, so refused commands appear in the list too.
        chan(c)->play.commands.push_back(cmd);
      }
      *out = bytesOf(uint32_t{0});
      switch (cmd) {
        case MVNET_PLAYSTART: {
          std::lock_guard lk(m);
          if (!chan(c)->play.set) return kParameterError;
          // Leaves the switch, and with it the lock, to reach startPlay() below. The other cases
          // return by themselves.
          break;
        }
        case MVNET_PLAYSTOP: {
          // The worker goes first: a step still running could otherwise set the play state again
          // after it was cleared.
          stopWorker(c);
          std::lock_guard lk(m);
          chan(c)->play.playing = chan(c)->play.paused = false;
          chan(c)->play.state = 0;
          return kOk;
        }
        case MVNET_PLAYPAUSE:
        case MVNET_PLAYRESTART: {
          std::lock_guard lk(m);
          if (!chan(c)->play.playing) return kParameterError;
          chan(c)->play.paused = cmd == MVNET_PLAYPAUSE;
          return kOk;
        }
        case MVNET_PLAYSETPOS: {
          if (args[1] < 0 || args[1] > 100) return kParameterError;
          std::lock_guard lk(m);
          auto& p = chan(c)->play;
          if (!p.playing) return kParameterError;
          // The position is a percentage: 50 of 60 seconds gives 30. At 100 the count is already
          // at the end, so the next step finishes the play.
          p.playedSeconds = static_cast<uint32_t>(cfg.playSeconds * args[1] / 100);
          return kOk;
        }
        // Accepted without effect: speed and sound are not simulated.
        case MVNET_PLAYFAST:
        case MVNET_PLAYSLOW:
        case MVNET_PLAYNORMAL:
        case MVNET_PLAYSTARTAUDIO:
        case MVNET_PLAYSTOPAUDIO:
          return kOk;
        default:
          return kParameterError;
      }
      startPlay(c);
      return kOk;
    }
    case MatrixOp::GetRemotePlayStatus: {
      std::lock_guard lk(m);
      const auto& p = chan(c)->play;
      MVNET_MATRIX_REMOTE_PLAY_STATUS s{};
      s.dwSize = sizeof(s);
      const uint32_t total = static_cast<uint32_t>(cfg.playSeconds);
      s.dwPlayLength = total * 100000;
      s.dwCurPlayPos = p.playedSeconds * 100000;
      s.dwTotalTime = total;
      s.dwPlayedTime = p.playedSeconds;
      // Matches the 25 frames a played second adds in startPlay(): 4 seconds give frame 100.
      s.dwCurFrame = p.playedSeconds * 25;
      s.dwPlayState = p.state;
      *out = bytesOf(s);
      return kOk;
    }
    case MatrixOp::GetDecChanStatus: {
      std::lock_guard lk(m);
      const Chan& ch = *chan(c);
      MVNET_MATRIX_DEC_CHAN_STATUS s{};
      s.dwSize = sizeof(s);
      s.dwIsLinked = ch.st.state;
      // At least one second, so a channel just started does not report a huge rate.
      const double secs =
          std::max(1.0, std::chrono::duration<double>(Clock::now() - ch.since).count());
      // An average in kilobits per second since the start: 500000 bytes in 10 seconds give 400.
      s.dwStreamCpRate = static_cast<uint32_t>(static_cast<double>(ch.st.bytes) * 8 / 1000 / secs);
      *out = bytesOf(s);
      return kOk;
    }
    case MatrixOp::GetDecChanInfo: {
      std::lock_guard lk(m);
      *out = bytesOf(info(*chan(c), c));
      return kOk;
    }
    case MatrixOp::UploadLogo: {
      MVNET_MATRIX_LOGO_CFG r;
      if (in.size() < sizeof(r)) return kSizeError;
      std::memcpy(&r, in.data(), sizeof(r));
      // The picture must fill the rest of the payload exactly and may not be empty. The size test
      // above comes first, or this subtraction would wrap around.
      if (r.dwLogoLen == 0 || r.dwLogoLen != in.size() - sizeof(r)) return kSizeError;
      std::lock_guard lk(m);
      chan(c)->logo.cfg = r;
      chan(c)->logo.picture.assign(in.begin() + sizeof(r), in.end());
      return kOk;
    }
    case MatrixOp::LogoSwitch: {
      if (args[0] != 1 && args[0] != 2) return kParameterError;
      std::lock_guard lk(m);
      // There must be an uploaded picture, even for switching the logo off.
      if (chan(c)->logo.picture.empty()) return kParameterError;
      chan(c)->logo.shown = static_cast<uint32_t>(args[0]);
      return kOk;
    }
    default:
      return kUnsupported;
  }
}

Decoder::Decoder(const DecoderConfig& cfg, int firstChannel, int channels, int deviceType,
                 std::function<void(uint32_t, int32_t)> raise)
    : impl_(std::make_unique<Impl>(cfg, firstChannel, channels, deviceType, std::move(raise))) {}

// Ends the threads while Impl is still whole, since they use its lock, channels and settings.
Decoder::~Decoder() { stop(); }

// The channel numbers are collected under the lock and the workers stopped without it, as
// stopWorker() requires. Calling it twice does no harm, because a stopped channel has no thread
// left.
void Decoder::stop() {
  std::vector<int32_t> list;
  {
    std::lock_guard lk(impl_->m);
    for (auto& [c, ch] : impl_->chans) list.push_back(c);
  }
  for (int32_t c : list) impl_->stopWorker(c);
  impl_->stopTranWorker();
}

// The entry for requests. The call is counted first, then a planned error is given and used up, so
// a forced failure counts as a call but does nothing else. Device status and ability are answered
// here; the rest goes to Impl::handle().
uint32_t Decoder::handleRequest(uint32_t op, int32_t channel, const int32_t args[4],
                                std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  {
    std::lock_guard lk(impl_->m);
    ++impl_->calls[op];
    auto it = impl_->failNext.find(op);
    if (it != impl_->failNext.end()) {
      const uint32_t e = it->second;
      impl_->failNext.erase(it);
      return e;
    }
  }
  if (op == proto::kDecoderStatusOp) {
    std::lock_guard lk(impl_->m);
    *out = bytesOf(impl_->deviceStatus());
    return kOk;
  }
  if (op == static_cast<uint32_t>(proto::DeviceOp::Ability)) {
    if (static_cast<uint32_t>(args[0]) != mvnet::layout::kAbilityDecoder) return kUnsupported;
    std::lock_guard lk(impl_->m);
    *out = bytesOf(impl_->ability());
    return kOk;
  }
  return impl_->handle(op, channel, args, in, out);
}

// A copy of the moment; a channel the decoder does not have gives a default state.
DecodeChannelState Decoder::channel(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? DecodeChannelState{} : it->second.st;
}

// Returns at once if the state is already there, and false when the time runs out. It wants
// exactly this state, so one that came and went before the waiter woke is missed.
bool Decoder::waitForState(int32_t c, uint32_t state, int timeoutMs) const {
  std::unique_lock lk(impl_->m);
  return impl_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    auto it = impl_->chans.find(c);
    return it != impl_->chans.end() && it->second.st.state == state;
  });
}

// Satisfied by this many frames or more. The count begins again at 0 with each start on the
// channel, but runs on from source to source within a cycle.
bool Decoder::waitForFrames(int32_t c, uint64_t frames, int timeoutMs) const {
  std::unique_lock lk(impl_->m);
  return impl_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    auto it = impl_->chans.find(c);
    return it != impl_->chans.end() && it->second.st.frames >= frames;
  });
}

uint32_t Decoder::decChanEnable(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? 0 : it->second.enable;
}

MVNET_MATRIX_DEC_CHAN_CFG Decoder::decChanCfg(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? MVNET_MATRIX_DEC_CHAN_CFG{} : it->second.cfg;
}

MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 Decoder::loopInfo(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30{} : it->second.loop;
}

uint32_t Decoder::loopEnable(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? 0 : it->second.loopOn;
}

// The local counterpart of the SetLoopChanEnable request, except that any value but 0 means on and
// an unknown channel is ignored. The lock is released before the worker is started or stopped.
void Decoder::setLoopEnable(int32_t c, uint32_t on) {
  {
    std::lock_guard lk(impl_->m);
    auto it = impl_->chans.find(c);
    if (it == impl_->chans.end()) return;
    it->second.loopOn = on ? 1 : 0;
  }
  if (on)
    impl_->startCycle(c);
  else
    impl_->stopWorker(c);
}

std::vector<PassiveSink> Decoder::passiveSinks() const {
  std::lock_guard lk(impl_->m);
  std::vector<PassiveSink> out;
  for (const auto& [h, s] : impl_->sinks) {
    out.push_back(s.seen);
    // Worked out anew for the copy, so an open sink shows the hash of the bytes so far.
    out.back().sha256 = s.sha->digest();
  }
  return out;
}

// An unknown handle is waited for too, so this may be called before the client has started the
// passive decode.
bool Decoder::waitForPassiveBytes(int32_t handle, uint64_t bytes, int timeoutMs) const {
  std::unique_lock lk(impl_->m);
  return impl_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    auto it = impl_->sinks.find(handle);
    return it != impl_->sinks.end() && it->second.seen.bytes >= bytes;
  });
}

// Ends a passive decode from the decoder's side; false if the handle is not open.
bool Decoder::endPassive(int32_t handle) {
  {
    std::lock_guard lk(impl_->m);
    Impl::Sink* s = impl_->openSink(handle);
    if (!s) return false;
    impl_->closeSink(*s);
    impl_->notify();
  }
  // Called after the lock is released, so the receiver may call back into this decoder without
  // blocking itself.
  if (impl_->raise) impl_->raise(0x8012, handle);
  return true;
}

RemotePlayState Decoder::remotePlay(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? RemotePlayState{} : it->second.play;
}

// Gives the made-up default for a display nobody has written; hasDisplayCfg() tells the two apart.
MVNET_MATRIX_DISPLAY_CFG Decoder::displayCfg(int32_t d) const {
  std::lock_guard lk(impl_->m);
  return impl_->display(d);
}

bool Decoder::hasDisplayCfg(int32_t d) const {
  std::lock_guard lk(impl_->m);
  return impl_->displays.count(d) != 0;
}

MVNET_MATRIX_TRAN_CHAN_INFO_V30 Decoder::tranInfo() const {
  std::lock_guard lk(impl_->m);
  return impl_->tran;
}

Logo Decoder::logo(int32_t c) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->chans.find(c);
  return it == impl_->chans.end() ? Logo{} : it->second.logo;
}

// Shown to clients as talkState in the device status.
void Decoder::setTalkState(uint8_t bits) {
  std::lock_guard lk(impl_->m);
  impl_->talk = bits;
}

std::vector<int32_t> Decoder::lastDisplayControl() const {
  std::lock_guard lk(impl_->m);
  return impl_->lastDisplayControl;
}

// A second call for the same request before it arrives replaces the first error; they do not add
// up.
void Decoder::failNext(uint32_t op, uint32_t error) {
  std::lock_guard lk(impl_->m);
  impl_->failNext[op] = error;
}

int Decoder::calls(uint32_t op) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->calls.find(op);
  return it == impl_->calls.end() ? 0 : it->second;
}

}  // namespace mvdevsim
