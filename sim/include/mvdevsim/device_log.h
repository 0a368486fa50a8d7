// A simulated device's own log: what the device did for its network users (logins and logouts
// with the user and the peer's address, configuration reads and writes with their parameter
// type, reboots, talks, playbacks and downloads, locks), entries a test adds as raw records, and
// the service of the log search.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <mvnet/device_log.h>

namespace mvdevsim {

struct Event;

// The log's parameter type of a configuration command (0 for one the log names no type for).
uint32_t logParameterType(uint32_t command);

class DeviceLog {
 public:
  DeviceLog();
  ~DeviceLog();
  DeviceLog(const DeviceLog&) = delete;
  DeviceLog& operator=(const DeviceLog&) = delete;

  // --- control interface ---
  // Appends an entry exactly as given (texts unterminated, lengths beyond the field: as they are).
  void add(const DEVICE_LOG_RECORD& entry);
  std::vector<DEVICE_LOG_RECORD> entries() const;
  void clear();
  // Entries the device notes get this time (nullopt: the local clock's).
  void setClock(std::optional<DEVICE_TIME> fixed);
  // Every search answers "still searching" this many times before each of its results.
  void setBusyAnswers(int count);
  // A search fails (as a busy device's does) after giving this many entries; -1: never.
  void failFindAfter(int entries);
  int openFinds() const;

  // --- what the device notes, from its link threads ---
  // Any entry at the device's clock.
  void noteEntry(uint32_t majorType, uint32_t minorType, const std::string& text);
  // An operation over the network (minor type 0x70..0x8D).
  void noteRemote(uint32_t minorType, const std::string& user, const std::string& peer,
                  uint32_t parameterType = 0, uint32_t channel = 0, const std::string& text = {});
  // A session event (logins, logouts, configuration, device requests) answered with success.
  void noteEvent(const Event& e, const std::string& peer);
  // A file request of the session answered with success (playbacks and downloads, by name and
  // by time, and locks are logged).
  void noteFileRequest(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                       const std::string& user, const std::string& peer);

  // A device request of the log operations: its status and reply data; nullopt when the request
  // is none of them.
  std::optional<uint32_t> request(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                  std::vector<uint8_t>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mvdevsim
