// Pictures out of a port and the decode and display callbacks.
#include "pictures.h"

#include <jpeg/jpeg_encoder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gdi/bitmap.h>

#include "colour.h"
#include "library.h"
#include "port_decoder.h"

namespace qxplay {
namespace {

uint8_t clampTrunc(double v) {
  auto t = static_cast<int>(v);  // toward zero
  return static_cast<uint8_t>(std::clamp(t, 0, 255));
}

}  // namespace

void decodedPictureCallback(LONG port) {
  PortRecord& p = portOf(port);
  QXPlayDecCallBack cb = sideOf(port).decCallBack;
  if (cb == nullptr || !packPicture(port)) return;
  DEC_FRAME_INFO info{};
  info.width = static_cast<LONG>(p.width);
  info.height = static_cast<LONG>(p.height);
  info.stamp = p.videoStamp;
  info.type = QXPLAY_T_YV12;
  info.rate.frameRate = p.fileTime != 0 ? static_cast<float>(p.totalFrames) * 1000.0f / static_cast<float>(p.fileTime) : 0.0f;
  cb(port, reinterpret_cast<char*>(p.picture), static_cast<LONG>(size_t{p.width} * p.height * 3 / 2), &info,
     static_cast<LONG>(p.totalFrames), static_cast<LONG>(p.playedFrames));
}

void decodedAudioCallback(LONG port, uint8_t* pcm) {
  PortRecord& p = portOf(port);
  QXPlayDecCallBack cb = sideOf(port).decCallBack;
  if (cb == nullptr || pcm == nullptr) return;
  DEC_FRAME_INFO info{};
  info.stamp = p.audioStamp;
  info.type = QXPLAY_T_AUDIO16;
  info.rate.sampleRate = 8000;
  // The size is that of pcm; the block itself is 640 bytes.
  cb(port, reinterpret_cast<char*>(pcm), static_cast<LONG>(kPcmBytes), &info, static_cast<LONG>(p.totalFrames),
     static_cast<LONG>(p.playedFrames));
}

bool writeBmpFile(const uint8_t* picture, size_t size, int width, int height, int type, const char* path) {
  if (picture == nullptr || path == nullptr || width < 0) return false;
  long long rows = std::max(height, 0);
  long long pixels = static_cast<long long>(width) * rows;
  long long typeBytes = type == 1 ? pixels * 2 : type == 3 ? pixels * 3 / 2 : type == 7 ? pixels * 4 : pixels;
  // Whatever the type says, the data is read as planar 4:2:0.
  if (static_cast<long long>(size) < std::max(typeBytes, pixels * 3 / 2)) return false;
  // Rows are padded to whole 32-bit words, as every bitmap reader expects (padding the pixel
  // count to a multiple of four instead would skew pictures whose width is not a multiple of 4).
  long long rowBytes = (static_cast<long long>(width) * 3 + 3) & ~3LL;
  long long imageBytes = rowBytes * rows;
  if (54 + imageBytes > 0xFFFFFFFFLL) return false;
  FILE* f = win::openFile(path, "wb");
  if (f == nullptr) return false;
  uint8_t head[gdi::kBitmapHeader24Bytes];
  gdi::writeBitmapHeader24(head, width, height, static_cast<DWORD>(rowBytes));
  bool ok = std::fwrite(head, sizeof head, 1, f) == 1;
  const int cw = width / 2, ch = static_cast<int>(rows / 2);
  const uint8_t* cbPlane = picture + pixels;
  const uint8_t* crPlane = cbPlane + static_cast<size_t>(cw) * ch;
  std::vector<uint8_t> image(static_cast<size_t>(imageBytes), 0);
  for (long long r = 0; r < rows && ok; ++r) {
    const uint8_t* yRow = picture + r * width;
    // Odd sizes have no chroma for the last column or row: the nearest one serves.
    int cy = ch > 0 ? std::min(static_cast<int>(r / 2), ch - 1) : -1;
    uint8_t* out = &image[static_cast<size_t>((rows - 1 - r) * rowBytes)];
    for (int x = 0; x < width; ++x) {
      int cx = cw > 0 ? std::min(x / 2, cw - 1) : -1;
      double y = yRow[x];
      double cb = (cy >= 0 && cx >= 0) ? cbPlane[static_cast<size_t>(cy) * cw + cx] : 128;
      double cr = (cy >= 0 && cx >= 0) ? crPlane[static_cast<size_t>(cy) * cw + cx] : 128;
      out[x * 3] = clampTrunc(y + 1.734375 * (cb - 128));
      out[x * 3 + 1] = clampTrunc(y - 0.34375 * (cb - 128) - 0.703125 * (cr - 128));
      out[x * 3 + 2] = clampTrunc(y + 1.375 * (cr - 128));
    }
  }
  if (ok && !image.empty()) ok = std::fwrite(image.data(), image.size(), 1, f) == 1;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace qxplay

using namespace qxplay;

// Registers the callback that sees every decoded picture and audio block; null is refused.
BOOL QXPlay_SetDecCallBack(LONG port, QXPlayDecCallBack callback) {
  if (!validPort(port) || callback == nullptr) return 0;
  sideOf(port).decCallBack = callback;
  return 1;
}

// Registers the callback that sees every captured picture (null removes it).
BOOL QXPlay_SetDisplayCallBack(LONG port, QXPlayDisplayCallBack callback) {
  if (!validPort(port)) return 0;
  sideOf(port).displayCallBack = callback;
  return 1;
}

// Writes a planar 4:2:0 picture of at least width x height x 3/2 bytes as a 24-bit BMP file.
BOOL QXPlay_ConvertToBmpFile(char* buffer, LONG size, LONG width, LONG height, LONG type, char* fileName) {
  if (size < 0) return 0;
  return writeBmpFile(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(size), width, height, type,
                      fileName)
             ? 1
             : 0;
}

// Writes the current picture of a playing or paused port as a BMP file.
BOOL QXPlay_CaptureImage(LONG port, char* fileName) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.streamMode == kFileMode ? !p.fileOpen : !p.streamOpen) {
    setError(port, p.streamMode == kFileMode ? kNoFile : kNoStream);
    return 0;
  }
  if (p.playState != kPlaying && p.playState != kPaused) {
    setError(port, kNotAllowed);
    return 0;
  }
  std::vector<uint8_t> copy;
  uint32_t w, h;
  int32_t stamp;
  {
    std::lock_guard guard(sideOf(port).portLock);
    if (!packPicture(port)) return 0;
    w = p.width;
    h = p.height;
    stamp = p.videoStamp;
    copy.assign(p.picture, p.picture + size_t{w} * h * 3 / 2);
  }
  if (QXPlayDisplayCallBack cb = sideOf(port).displayCallBack)
    cb(port, reinterpret_cast<char*>(copy.data()), static_cast<LONG>(copy.size()), static_cast<LONG>(w),
       static_cast<LONG>(h), stamp, QXPLAY_T_YV12, 0);
  return QXPlay_ConvertToBmpFile(reinterpret_cast<char*>(copy.data()), static_cast<LONG>(copy.size()),
                                 static_cast<LONG>(w), static_cast<LONG>(h), QXPLAY_T_YV12, fileName);
}

// Copies the current picture as 32-bit pixels into buffer (capacity: *size when not 0, else a
// CIF picture's 405504 bytes). Stream mode 1 reports success without a picture.
BOOL QXPlay_CaptureImageEx(LONG port, BYTE* buffer, DWORD* size, LONG* width, LONG* height, DWORD* stamp) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.streamMode == kStreamMode1) return 1;
  uint32_t w, h;
  DWORD bytes;
  int32_t videoStamp;
  {
    std::lock_guard guard(sideOf(port).portLock);
    if (!packPicture(port)) return 0;
    w = p.width;
    h = p.height;
    bytes = w * h * 4;
    size_t capacity = (size != nullptr && *size != 0) ? *size : QXPLAY_CAPTURE_CIF_BYTES;
    if (buffer == nullptr || bytes > capacity) {
      setError(port, kBadParameter);
      return 0;
    }
    videoStamp = p.videoStamp;
    if (!convertToRgb(buffer, static_cast<int>(w * 4), p.picture, static_cast<int>(w), static_cast<int>(h), 32))
      return 0;
  }
  if (size != nullptr) *size = bytes;
  if (width != nullptr) *width = static_cast<LONG>(w);
  if (height != nullptr) *height = static_cast<LONG>(h);
  if (stamp != nullptr) *stamp = static_cast<DWORD>(videoStamp);
  if (QXPlayDisplayCallBack cb = sideOf(port).displayCallBack)
    cb(port, reinterpret_cast<char*>(buffer), static_cast<LONG>(bytes), static_cast<LONG>(w), static_cast<LONG>(h),
       videoStamp, QXPLAY_T_RGB32, 0);
  return 1;
}

// Writes the current picture as a JPEG file at quality 1..100: 0 when written, 1 otherwise.
LONG QXPlay_GetJpegImageFile(LONG port, char* fileName, LONG quality) {
  if (!validPort(port) || fileName == nullptr || quality == 0 || quality > 100) return 1;
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  if (!packPicture(port)) return 1;
  auto host = win::toHostPath(fileName);
  if (!host) return 1;
  return jpeg::EncodeJpegFile(host->c_str(), p.picture, static_cast<int>(p.width), static_cast<int>(p.height),
                              quality) == 1
             ? 0
             : 1;
}
