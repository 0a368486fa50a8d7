// What every link of a simulated device shares: the library's error numbers it answers with
// (the same numbers MVNET_GetLastError gives), and how long a frame to a peer or a link's token
// may take. Internal to sim/.
#pragma once

#include <chrono>
#include <cstdint>

namespace mvdevsim::detail {

namespace status {
constexpr uint32_t kOk = 0;
constexpr uint32_t kPasswordError = 1;
constexpr uint32_t kParameterError = 3;
constexpr uint32_t kConnectFailed = 4;
constexpr uint32_t kReceiveFailed = 6;  // also a search the device gave up midway
constexpr uint32_t kBadData = 8;
constexpr uint32_t kInvalidHandle = 9;  // a handle (a passive sink's) the device has not open
constexpr uint32_t kChannelError = 10;
constexpr uint32_t kUnsupported = 11;
constexpr uint32_t kSizeError = 12;
constexpr uint32_t kTooManyLinks = 16;
constexpr uint32_t kNotSupported = 23;
constexpr uint32_t kNoRight = 24;  // the user lacks the right (MVNET_NO_RIGHT)
}  // namespace status

// A frame that does not go out in this time ends its link.
constexpr int kIoTimeoutMs = 5000;
// A token that opens a second link (arming, serial, voice) is good this long after it is given.
constexpr auto kGrantLife = std::chrono::seconds(10);

}  // namespace mvdevsim::detail
