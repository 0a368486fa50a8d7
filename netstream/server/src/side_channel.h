// The server's half of the text side channel: the list of texts received from client
// applications on port 29998, the listener that fills it, and the command thread that delivers
// texts to client applications without making the caller wait on the network.
#pragma once

#include <cstdint>
#include <string>

#include <streamproto/side_channel.h>

namespace qxserver {

using MessageList = mv::streamproto::MessageList;

class CommandSender {
 public:
  static CommandSender& instance();
  bool post(const char* address, const char* text, size_t length) { return queue_.post(address, text, length); }
  // Destination port of direct deliveries (the client applications' side-channel port).
  void setDirectPort(uint16_t port) { directPort_ = port; }

 private:
  CommandSender();
  void deliver(const std::string& address, const std::string& text);

  uint16_t directPort_;
  mv::streamproto::TextJobQueue queue_;
};

MessageList& serverMessages();

// Starts the side-channel listener on the port (29998 for the library); false when it cannot be
// bound. Texts are kept only while a notification message is set; each posts code 0.
bool startSideChannel(uint16_t port, uint32_t bindHostOrder);
void stopSideChannel();

}  // namespace qxserver
