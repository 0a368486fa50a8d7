// A JPEG picture taken by the device: one request on the login's session, the reply's bytes
// written to a temporary file beside the target and renamed onto it once whole.
#include "devlinks.h"
#include "local_file.h"

using namespace mvnet;
using namespace mvnet::detail;

namespace {

constexpr uint16_t kLastSizeCode = 8;
constexpr uint16_t kLastQualityCode = 2;

}  // namespace

MVNET_API BOOL MVNET_CaptureJPEGPicture(LONG loginId, LONG channel, MVNET_JPEGPARA* parameters,
                                        char* fileName) {
  if (!parameters || !fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  if (parameters->wPicSize > kLastSizeCode || parameters->wPicQuality > kLastQualityCode)
    return fail(MVNET_PARAMETER_ERROR);
  std::string host;
  if (DWORD e = targetPath(fileName, &host); e != MVNET_NOERROR) return fail(e);

  std::vector<uint8_t> picture;
  DWORD err = deviceRequest(loginId, proto::DeviceOp::CaptureJpeg, channel,
                            {parameters->wPicSize, parameters->wPicQuality, 0, 0},
                            proto::kReplyUpTo, {}, &picture, proto::kMaxPayload - 64);
  if (err != MVNET_NOERROR) return fail(err);
  if (picture.empty()) return fail(MVNET_BAD_DATA);
  if (!replaceFile(host, picture, 0666)) return fail(MVNET_FILE_ERROR);
  logLine(2, "login %d: JPEG picture of channel %d saved (%zu bytes)", loginId, channel,
          picture.size());
  return ok();
}
