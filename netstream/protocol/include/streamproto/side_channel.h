// The plain-text side channel both stream libraries carry beside the stream protocol: a sender
// connects to the receiver's fixed port, writes the raw text (no header, at most 1024 bytes), shuts
// the connection down and closes it. The receiver keeps texts of 1..1023 bytes in a first-in
// first-out list and tells its application.
//
// The sender is not authenticated: anyone who reaches the port can add a text. The listener
// bounds what one peer can cost (one connection at a time, a few seconds each) and the list drops
// its oldest text when it is full.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mv::streamproto {

// A read that reaches this many bytes holds no valid text.
constexpr size_t kSideTextLimit = 1024;
constexpr size_t kMaxListedTexts = 256;
// How long one peer may take to deliver its text.
constexpr int kSideReceiveLimitMs = 3000;

// Dotted decimal "%u.%u.%u.%u" of a host-order IPv4 address.
void formatIpv4(uint32_t hostOrder, char out[16]);
// Dotted IPv4 text, else the first IPv4 address of a host-name lookup; false when neither works.
bool resolveIpv4(const char* text, uint32_t* hostOrder);

class MessageList {
 public:
  explicit MessageList(size_t capacity = kMaxListedTexts) : capacity_(capacity) {}
  // Appends a text of 1..1023 bytes (others are ignored: false). A full list drops its oldest.
  bool append(const char* sender, const uint8_t* text, size_t length);
  // Removes the oldest entry and copies out its sender text (16 bytes), its text (length bytes, no
  // NUL added) and its length; each output may be null. With an empty list only *length := 0.
  void takeOldest(char* sender, char* text, uint16_t* length);
  size_t size();
  void clear();

 private:
  struct Entry {
    char sender[16];
    std::string text;
  };
  size_t capacity_;
  std::mutex lock_;
  std::deque<Entry> entries_;
};

// Accepts side-channel connections on a port and hands every valid text to its callback, on the
// listener's thread, one peer at a time.
class TextListener {
 public:
  using OnText = std::function<void(const char* senderText, uint32_t senderHostOrder, const uint8_t* text,
                                    size_t length)>;
  TextListener() = default;
  TextListener(const TextListener&) = delete;
  TextListener& operator=(const TextListener&) = delete;
  ~TextListener() { stop(); }

  // Binds the port (on the given host-order address) and starts the thread; false when the port
  // cannot be bound.
  bool start(uint16_t port, uint32_t bindHostOrder, OnText onText);
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run();
  void serve(int fd, const sockaddr_in& peer);

  OnText onText_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// TCP connect with a time limit: non-blocking connect, wait until writable, check the pending error,
// back to blocking. The socket, or -1.
int connectWithTimeout(uint32_t hostOrder, uint16_t port, int timeoutMs);
// Writes all bytes on a blocking socket: a full buffer is retried every 5 ms (within limitMs), a
// refusal for want of buffers is answered by sending the two halves separately.
bool sendAll(int fd, const uint8_t* data, size_t size, int limitMs);
// One side-channel delivery: connect, send the text, shut down, close. False on any failure.
bool deliverText(uint32_t hostOrder, uint16_t port, const uint8_t* text, size_t size, int connectTimeoutMs);

// The command thread: texts are posted and delivered one after another in posting order, so the
// caller never waits for the network. Jobs beyond the queue's bound are refused.
class TextJobQueue {
 public:
  using Deliver = std::function<void(const std::string& address, const std::string& text)>;
  static constexpr size_t kMaxAddress = 31;
  static constexpr size_t kMaxJobs = 256;

  explicit TextJobQueue(Deliver deliver) : deliver_(std::move(deliver)) {}
  TextJobQueue(const TextJobQueue&) = delete;
  TextJobQueue& operator=(const TextJobQueue&) = delete;
  ~TextJobQueue() { stop(); }

  // Copies the address (at most 31 characters) and the text; false when not queued.
  bool post(const char* address, const char* text, size_t length);
  void stop();

 private:
  void run();
  struct Job {
    std::string address;
    std::string text;
  };
  Deliver deliver_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace mv::streamproto
