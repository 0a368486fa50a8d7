// OSD text, logo, privacy masks and the no-signal picture: the host lays out text into glyph
// records, converts colours and bitmaps to YUV and writes them into the parameter block.
#include "bitmap_file.h"
#include "card_state.h"
#include "fonts.h"

#include <win/clock.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

using namespace qx;

namespace {

// Prepares what the DSP draws over the picture or in place of it. A call that changes data writes
// it under the group lock and only then sends the command that announces it. Text goes through
// layoutLine, which turns character units into glyph records for two picture sizes, and osdMode,
// which stores two lines at a time. The logo, colour key and mask setters also raise the changed
// flag before their command.
constexpr uint32_t kOsdBlock = 136, kOsdLine2 = 1316, kLineStream = 1300;
// The second text line ends at 136 + 1316 + 1310 = 2762, just below kLogoMode, so kLineStream
// cannot grow without moving these offsets.
constexpr uint32_t kLogoMode = 2764, kLogoWidth = 2768, kLogoHeight = 2772, kLogoY = 2776, kLogoX = 2780,
                   kLogoKey = 2784, kMasks = 2792;
constexpr uint32_t kDefaultPicture = 202752;

struct Now {
  uint32_t date, time, dayOfWeek;
};
Now hostNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // 13:05:09 becomes 13 * 65536 + 5 * 256 + 9 = 853257; the date is packed the same way, with the
  // year on top.
  return {uint32_t{t.wYear} * 65536 + uint32_t{t.wMonth} * 256 + t.wDay,
          uint32_t{t.wHour} * 65536 + uint32_t{t.wMinute} * 256 + t.wSecond, t.wDayOfWeek};
}

// Pixel widths of the units 0x9000..0x900A; the QCIF table differs only at index 6, with 36
// instead of 48.
constexpr uint8_t kFieldCif[11] = {32, 16, 24, 16, 16, 24, 48, 16, 32, 16, 16};
constexpr uint8_t kFieldQcif[11] = {32, 16, 24, 16, 16, 24, 36, 16, 32, 16, 16};

// One line's part of the OSD block: u32 x, u32 y, CIF count, QCIF count, glyph stream.
struct LineOut {
  uint32_t x = 0, y = 0;
  uint8_t cif = 0, qcif = 0;
  uint8_t stream[kLineStream] = {};
};

// Reads x, y and then up to 44 units ending at a 0, and appends one record per usable unit. A null
// line is valid and leaves both counts at 0.
CardStatus layoutLine(const uint16_t* line, LineOut& out) {
  out = LineOut{};
  if (!line) return QX_OK;
  // A 16-row glyph at y 272 ends at 288, the height of a 352 x 288 picture.
  if (line[0] >= 352 || line[1] > 272) return QX_ERR_ARGUMENT;
  out.x = line[0];
  out.y = line[1];
  const uint16_t* text = line + 2;
  uint32_t cifWidth = 0, qcifWidth = 0, length = 0;
  for (int n = 0; n < 44 && text[n] != 0; ++n) {
    const uint16_t unit = text[n];
    uint32_t cw, qw, record;
    int glyph = -1;
    bool ascii = false;
    if (unit >= 0x9000 && unit <= 0x900A) {
      cw = kFieldCif[unit - 0x9000];
      qw = kFieldQcif[unit - 0x9000];
      record = 1;
    } else if (unit >= 1 && unit <= 127) {
      cw = qw = 8;
      record = 25;
      ascii = true;
    } else if ((unit & 0x8080) == 0x8080) {
      glyph = gb2312Index(static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit));
      if (glyph < 0) continue;  // outside the tables: skipped
      cw = 16;
      qw = 12;
      record = 57;
    } else {
      continue;
    }
    // CIF and QCIF share one stream but are counted apart, since their glyphs differ in width: 22
    // GB2312 glyphs of 16 pixels fill 352, while 14 of 12 pixels fit in 176. Those 22 take 22 * 57
    // = 1254 bytes of the stream.
    const bool fitsRecord = length + record <= kLineStream;
    const bool cifFits = cifWidth + cw <= 352 && fitsRecord;
    const bool qcifFits = qcifWidth + qw <= 176 && fitsRecord;
    if (cifFits) {
      ++out.cif;
      cifWidth += cw;
    }
    if (qcifFits) {
      ++out.qcif;
      qcifWidth += qw;
    }
    // A record is stored while at least one size has room; the line ends once neither has.
    if (!cifFits && !qcifFits) break;
    uint8_t* r = out.stream + length;
    if (record == 1) {
      r[0] = static_cast<uint8_t>(unit & 0xFF);
    } else if (ascii) {
      // The tags 11 and 12 follow the field codes 0 to 10, so the first byte tells the kind of
      // record and its length: 1, 25 (1 + 16 + 8) or 57 (1 + 32 + 24) bytes.
      r[0] = 11;
      asciiGlyph16(static_cast<uint8_t>(unit), r + 1);
      asciiGlyph8(static_cast<uint8_t>(unit), r + 17);
    } else {
      r[0] = 12;
      gb2312Glyph16(glyph, r + 1);
      gb2312Glyph12(glyph, r + 33);
    }
    length += record;
  }
  // y 265 still rounds down to 264 and keeps the QCIF text; from 266 on it is dropped while the
  // CIF text stays.
  if ((out.y & ~1u) > 264) out.qcif = 0;
  return QX_OK;
}

void writeLine(uint8_t* at, const LineOut& l) {
  std::memcpy(at, &l.x, 4);
  std::memcpy(at + 4, &l.y, 4);
  at[8] = l.cif;
  at[9] = l.qcif;
  // The whole stream is copied, zeros included, so no glyph of a longer earlier text remains.
  std::memcpy(at + 10, l.stream, kLineStream);
}

CardStatus osdMode(uint32_t handle, uint32_t brightness, uint32_t mode, const uint16_t* line1, const uint16_t* line2) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (brightness > 255) return QX_ERR_ARGUMENT;
  // Both lines are laid out before the block is touched, so a bad position leaves the old text in
  // place.
  auto lines = std::make_unique<LineOut[]>(2);
  if (CardStatus st = layoutLine(line1, lines[0]); st != QX_OK) return st;
  if (CardStatus st = layoutLine(line2, lines[1]); st != QX_OK) return st;
  GroupLock lock(indexOf(c));
  uint8_t* b = block(*c) + kOsdBlock;
  b[0] = static_cast<uint8_t>(brightness);
  b[1] = static_cast<uint8_t>(mode);
  writeLine(b + 4, lines[0]);
  writeLine(b + kOsdLine2, lines[1]);
  return hostCommand(indexOf(c), 23);
}

}  // namespace

extern "C" {

CardStatus SetOsd(uint32_t handle, uint32_t on) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  const Now n = hostNow();
  return hostCommand(indexOf(c), 39, {on, n.date, n.time, n.dayOfWeek});
}

CardStatus SetOsdDisplayMode(uint32_t handle, uint32_t brightness, uint32_t mode, uint32_t, const uint16_t* line1,
                             const uint16_t* line2) {
  return osdMode(handle, brightness, mode, line1, line2);
}

CardStatus SetOsdDisplayModeEx(uint32_t handle, uint32_t brightness, uint32_t mode, uint32_t, uint32_t,
                               const uint16_t* const* line) {
  return osdMode(handle, brightness, mode, nullptr, line ? *line : nullptr);
}

CardStatus SetDefaultDisplayLanguage(uint32_t handle, uint32_t language) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (language < 1 || language > 12) return QX_ERR_ARGUMENT;
  GroupLock lock(indexOf(c));
  return hostCommand(indexOf(c), 54, {language});
}

CardStatus SetLogo(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height, const void* bitmap) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (x < 0 || y < 0 || width < 0 || height < 0 || width > 128 || height > 128 || !bitmap) return QX_ERR_ARGUMENT;
  if (!c->logoBuffer) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  setBlockWord(*c, kLogoX, static_cast<uint32_t>(x));
  setBlockWord(*c, kLogoY, static_cast<uint32_t>(y));
  setBlockWord(*c, kLogoWidth, static_cast<uint32_t>(width));
  setBlockWord(*c, kLogoHeight, static_cast<uint32_t>(height));
  // Two bytes per pixel, so at most 128 * 128 * 2 = 32768, cut to the buffer's size.
  const uint32_t bytes = std::min<uint32_t>(static_cast<uint32_t>(width * height * 2), c->logoBufferSize);
  std::memcpy(c->logoBuffer, bitmap, bytes);
  setBlockWord(*c, kChangedFlag, 1);
  const Now n = hostNow();
  return hostCommand(indexOf(c), 41, {n.date, n.time, n.dayOfWeek});
}

CardStatus SetLogoDisplayMode(uint32_t handle, uint32_t colourKey, uint32_t mode) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  uint8_t y, u, v;
  rgbToYuv(colourKey & 0xFF, (colourKey >> 8) & 0xFF, (colourKey >> 16) & 0xFF, &y, &u, &v);
  GroupLock lock(indexOf(c));
  // V, U and Y from high to low; Y 16 with U and V at 128 gives 8421392. The incoming key has red
  // in its low byte.
  setBlockWord(*c, kLogoKey, uint32_t{v} * 65536 + uint32_t{u} * 256 + y);
  block(*c)[kLogoMode] = static_cast<uint8_t>(mode);
  setBlockWord(*c, kChangedFlag, 1);
  return hostCommand(indexOf(c), 40);
}

CardStatus StopLogo(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  return hostCommand(indexOf(c), 42);
}

CardStatus SetupMask(uint32_t handle, const RECT* rectangles, uint32_t count) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (count > 32 || (count > 0 && !rectangles)) return QX_ERR_ARGUMENT;
  GroupLock lock(indexOf(c));
  uint8_t* m = block(*c) + kMasks;
  std::memset(m, 0, 32);
  for (uint32_t r = 0; r < std::min<uint32_t>(count, 2); ++r) {
    // The DSP's order is top, left, bottom, right, unlike RECT's, so the members are stored one by
    // one. Two masks of 16 bytes fill the area cleared above.
    const uint32_t v[4] = {static_cast<uint32_t>(rectangles[r].top), static_cast<uint32_t>(rectangles[r].left),
                           static_cast<uint32_t>(rectangles[r].bottom), static_cast<uint32_t>(rectangles[r].right)};
    std::memcpy(m + 16 * r, v, 16);
  }
  setBlockWord(*c, kChangedFlag, 1);
  if (CardStatus st = hostCommand(indexOf(c), 44); st != QX_OK) return st;
  return hostCommand(indexOf(c), 45);
}

CardStatus StopMask(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  return hostCommand(indexOf(c), 46);
}

CardStatus SetDefaultDisplayPicture(uint32_t handle, const char* fileName) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[kDefaultPicture]);
  if (!picture) return QX_ERR_ALLOCATION;
  // The file is loaded and checked before the window is requested, so a bad file leaves no window
  // to free.
  int w = 0, h = 0;
  if (!loadBitmapYuv422(fileName, picture.get(), kDefaultPicture, &w, &h) || w != 352 || h != 288)
    return QX_ERR_ARGUMENT;
  uint32_t window = 0, physical = 0, size = 0;
  void* host = nullptr;
  if (TMManGetPreviewWindow(&window, &host, &physical, &size) != statusSuccess || !host || size < kDefaultPicture)
    return host ? (TMManFreePreviewWindow(window, host), QX_ERR_COMMAND) : QX_ERR_COMMAND;
  std::memcpy(host, picture.get(), kDefaultPicture);
  CardStatus st;
  {
    GroupLock lock(indexOf(c));
    st = hostCommand(indexOf(c), 55, {physical});
  }
  // The DSP was given the window's physical address, so the window is freed only after the command
  // has ended.
  TMManFreePreviewWindow(window, host);
  return st;
}

}  // extern "C"
