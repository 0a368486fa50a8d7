// A JPEG picture taken by the device: one request on the login's session, the reply's bytes
// written to a temporary file beside the target and renamed onto it once whole.
#include "devlinks.h"

#include <win/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace mvnet;
using namespace mvnet::detail;

namespace {

// The longest Windows path the call takes, as MAX_PATH less its terminator.
constexpr size_t kMaxFileName = 259;
constexpr uint16_t kLastSizeCode = 8;
constexpr uint16_t kLastQualityCode = 2;

bool writeWhole(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes data to `target` by way of a new file in the same folder, so a reader never sees half a
// picture and a failure keeps whatever was at `target`.
bool replaceFile(const std::string& target, const std::vector<uint8_t>& data) {
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool good = writeWhole(fd, data);
  good = ::close(fd) == 0 && good;
  if (good) good = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!good) std::remove(temp.c_str());
  return good;
}

}  // namespace

MVNET_API BOOL MVNET_CaptureJPEGPicture(LONG loginId, LONG channel, MVNET_JPEGPARA* parameters,
                                        char* fileName) {
  if (!parameters || !fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  if (std::char_traits<char>::length(fileName) > kMaxFileName) return fail(MVNET_PARAMETER_ERROR);
  if (parameters->wPicSize > kLastSizeCode || parameters->wPicQuality > kLastQualityCode)
    return fail(MVNET_PARAMETER_ERROR);
  auto host = win::toHostPath(fileName);
  if (!host) return fail(MVNET_FILE_ERROR);
  std::error_code ec;
  const std::filesystem::path target(*host);
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (target.filename().empty() || !std::filesystem::is_directory(folder, ec) ||
      std::filesystem::is_directory(target, ec))
    return fail(MVNET_FILE_ERROR);

  std::vector<uint8_t> picture;
  DWORD err = deviceRequest(loginId, proto::DeviceOp::CaptureJpeg, channel,
                            {parameters->wPicSize, parameters->wPicQuality, 0, 0},
                            proto::kReplyUpTo, {}, &picture, proto::kMaxPayload - 64);
  if (err != MVNET_NOERROR) return fail(err);
  if (picture.empty()) return fail(MVNET_BAD_DATA);
  if (!replaceFile(*host, picture)) return fail(MVNET_FILE_ERROR);
  logLine(2, "login %d: JPEG picture of channel %d saved (%zu bytes)", loginId, channel,
          picture.size());
  return ok();
}
