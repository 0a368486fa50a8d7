// The server's half of the text side channel: the list of texts received from client
// applications, and the command thread that delivers texts to them without making the caller wait
// on the network.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <win/types.h>

#include "request_dispatch.h"

namespace qxserver {

class MessageList {
 public:
  void append(const char* sender, const uint8_t* text, size_t length);
  // Removes the oldest entry and copies it out; with an empty list only *length := 0.
  void takeOldest(char* sender, char* text, WORD* length);

 private:
  struct Entry {
    char sender[16];
    std::string text;
  };
  std::mutex lock_;
  std::deque<Entry> entries_;
};

class CommandSender {
 public:
  static CommandSender& instance();
  ~CommandSender();
  bool post(const char* address, const char* text, size_t length);
  // Destination port of direct deliveries (the client applications' side-channel port).
  void setDirectPort(uint16_t port) { directPort_ = port; }

 private:
  CommandSender();
  void run();
  void deliver(const std::string& address, const std::string& text);

  struct Job {
    std::string address;
    std::string text;
  };
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
  uint16_t directPort_;
};

MessageList& serverMessages();

}  // namespace qxserver
