// Picture capture (the DSP's current picture on command 47) and picture files.
#include "bitmap_file.h"
#include "card_state.h"

#include <jpeg/jpeg_encoder.h>
#include <win/files.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace qx;

namespace {

// Fetches the DSP's current picture and converts it. takeRaw is the one way to the DSP here: under
// the group lock and then the picture lock it sends command 47 and copies the picture out behind a
// 4-byte size header. The image getters build on it and deliver raw UYVY, luma only, or JPEG made
// from 4:2:0 planes. The bitmap calls work on the caller's memory and files and send no command.
constexpr uint32_t kRawWork = 1451524;

// The raw picture (u16 width, u16 height, UYVY rows) into buffer; capacity in, size out.
CardStatus takeRaw(uint32_t handle, uint8_t* buffer, uint32_t* size) {
  if (!size) return QX_ERR_HANDLE;
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock group(indexOf(c));
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  win::CsLock picture(card().pictureLock);
  // Sent before the capacity check, so a call that only asks for the needed size also costs a
  // capture.
  CardStatus st = hostCommand(indexOf(c), 47);
  if (st != QX_OK) return st;
  // Success with size 0 means that there is no picture, so callers have to test the size before
  // they read the header.
  if (!c->pictureBuffer) {
    *size = 0;
    return QX_OK;
  }
  const uint16_t w = 352, h = c->videoStandard == 2 ? 288 : 240;
  // A row of 352 UYVY pixels takes 704 bytes: 288 rows need 202756 bytes and 240 need 168964,
  // header included.
  const uint32_t need = h * 704u + 4;
  if (*size < need || !buffer) {
    *size = need;
    return QX_ERR_BUFFER_SMALL;
  }
  std::memcpy(buffer, &w, 2);
  std::memcpy(buffer + 2, &h, 2);
  std::memcpy(buffer + 4, c->pictureBuffer, need - 4);
  *size = need;
  return QX_OK;
}

// Raw picture to planar 4:2:0 (chroma of each row pair averaged).
std::vector<uint8_t> rawTo420(const uint8_t* raw) {
  uint16_t w, h;
  std::memcpy(&w, raw, 2);
  std::memcpy(&h, raw + 2, 2);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t* y = out.data();
  uint8_t* u = y + w * h;
  uint8_t* v = u + (w / 2) * (h / 2);
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = raw + 4 + static_cast<size_t>(r) * w * 2;
    for (int x = 0; x < w / 2; ++x) {
      // UYVY holds U, Y, V, Y for two pixels, so luma sits at the odd bytes and one chroma pair
      // serves both.
      y[r * w + 2 * x] = s[4 * x + 1];
      y[r * w + 2 * x + 1] = s[4 * x + 3];
      uint8_t& cu = u[(r / 2) * (w / 2) + x];
      uint8_t& cv = v[(r / 2) * (w / 2) + x];
      if (r % 2 == 0) {
        cu = s[4 * x];
        cv = s[4 * x + 2];
      } else {
        // The odd row is averaged into what the even row above left here, rounded down: 100 and
        // 103 give 101. The rows must therefore run in order.
        cu = static_cast<uint8_t>((cu + s[4 * x]) / 2);
        cv = static_cast<uint8_t>((cv + s[4 * x + 2]) / 2);
      }
    }
  }
  return out;
}

// The current picture as planar 4:2:0 with its size.
CardStatus take420(uint32_t handle, std::vector<uint8_t>& planes, int* w, int* h) {
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kRawWork]);
  if (!work) return QX_ERR_ALLOCATION;
  uint32_t size = kRawWork;
  CardStatus st = takeRaw(handle, work.get(), &size);
  if (st != QX_OK) return st;
  if (size < 4) return QX_ERR_NO_DATA;
  uint16_t pw, ph;
  std::memcpy(&pw, work.get(), 2);
  std::memcpy(&ph, work.get() + 2, 2);
  *w = pw;
  *h = ph;
  planes = rawTo420(work.get());
  return QX_OK;
}

}  // namespace

extern "C" {

CardStatus GetOriginalImage(uint32_t handle, void* buffer, uint32_t* size) {
  return takeRaw(handle, static_cast<uint8_t*>(buffer), size);
}

// Only the luma goes out, one byte per pixel. size is purely an output here, so buffer must have
// room for the whole picture, 101376 bytes at 352 x 288. Without a picture the call succeeds with
// a size of 0.
CardStatus GetOriginalImageEx(uint32_t handle, void* buffer, uint32_t* size, uint32_t* width, uint32_t* height) {
  if (!buffer) return QX_ERR_HANDLE;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kRawWork]);
  if (!work) return QX_ERR_ALLOCATION;
  uint32_t got = kRawWork;
  CardStatus st = takeRaw(handle, work.get(), &got);
  if (st != QX_OK) return st;
  uint16_t w = 0, h = 0;
  if (got >= 4) {
    std::memcpy(&w, work.get(), 2);
    std::memcpy(&h, work.get() + 2, 2);
  }
  auto* out = static_cast<uint8_t*>(buffer);
  const uint8_t* s = work.get() + 4;
  for (uint32_t i = 0; i < uint32_t{w} * h; ++i) out[i] = s[2 * i + 1];
  if (size) *size = uint32_t{w} * h;
  if (width) *width = w;
  if (height) *height = h;
  return QX_OK;
}

CardStatus GetJpegImage(uint32_t handle, void* buffer, uint32_t* size, uint32_t quality) {
  if (!buffer || quality < 1 || quality > 100) return QX_ERR_ARGUMENT;
  std::vector<uint8_t> planes;
  int w = 0, h = 0;
  CardStatus st = take420(handle, planes, &w, &h);
  if (st != QX_OK) return st;
  // The caller gives no size: it provides room for the encoder's largest picture of this size.
  const size_t n = jpeg::EncodeJpegMemory(static_cast<uint8_t*>(buffer), jpeg::JpegWorstCaseSize(w, h), planes.data(),
                                          w, h, static_cast<int>(quality));
  // A failed encoding gives 0 bytes, which is reported here before the error is returned.
  if (size) *size = static_cast<uint32_t>(n);
  return n ? QX_OK : QX_ERR_COMMAND;
}

CardStatus GetJpegImageFile(uint32_t handle, const char* fileName, uint32_t quality) {
  if (!fileName || quality < 1 || quality > 100) return QX_ERR_ARGUMENT;
  std::vector<uint8_t> planes;
  int w = 0, h = 0;
  CardStatus st = take420(handle, planes, &w, &h);
  if (st != QX_OK) return st;
  if (const std::optional<std::string> host = win::toHostPath(fileName))
    jpeg::EncodeJpegFile(host->c_str(), planes.data(), w, h, static_cast<int>(quality));
  return QX_OK;
}

CardStatus SaveYUVToBmpFile(const char* fileName, const void* picture, uint32_t width, uint32_t height) {
  if (!fileName || !picture) return QX_ERR_ARGUMENT;
  const auto* p = static_cast<const uint8_t*>(picture);
  uint16_t fw, fh;
  std::memcpy(&fw, p, 2);
  std::memcpy(&fh, p + 2, 2);
  // A size below 176 x 120 leaves the choice to the 4-byte header. Otherwise a header that matches
  // the given size is skipped, and four bytes that do not match are taken as pixels.
  if (width < 176 || height < 120) {
    width = fw;
    height = fh;
    p += 4;
  } else if (fw == width && fh == height) {
    p += 4;
  }
  // Also catches a zero or oversized value taken from the header.
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return QX_ERR_ARGUMENT;
  std::vector<uint8_t> file;
  try {
    file = uyvyToBitmap(p, static_cast<int>(width), static_cast<int>(height));
  } catch (const std::bad_alloc&) {
    return QX_ERR_ARGUMENT;
  }
  FILE* fp = win::openFile(fileName, "wb");
  if (!fp) return QX_ERR_ARGUMENT;
  const bool ok = std::fwrite(file.data(), 1, file.size(), fp) == file.size();
  // fclose comes first in the test, so the file is closed after a failed write too, and an error
  // in flushing the last data counts as a failure.
  return std::fclose(fp) == 0 && ok ? QX_OK : QX_ERR_ARGUMENT;
}

CardStatus LoadYUVFromBmpFile(const char* fileName, void* buffer, uint32_t bufferSize, uint32_t* width,
                              uint32_t* height) {
  int w = 0, h = 0;
  if (!buffer || !loadBitmapYuv422(fileName, static_cast<uint8_t*>(buffer), bufferSize, &w, &h))
    return QX_ERR_ARGUMENT;
  if (width) *width = static_cast<uint32_t>(w);
  if (height) *height = static_cast<uint32_t>(h);
  return QX_OK;
}

}  // extern "C"
