// The decoder object, its memory layout and the frame-level steps of a decode call.
#include "videodec/video_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "decoder_context.h"
#include "videodec/video_tables.h"

namespace mv::videodec {
namespace {

constexpr size_t kAlign = 128;
constexpr int kPlaneSets = 4;  // current, reference, and the two of the filter-picture call

size_t alignUp(size_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }

struct Layout {
  int width, height, mbCols, mbRows, stride, planeRows;
  size_t setBytes, scratchBytes, infoBytes, predBytes, total;
};

// Bytes read past a border by the predictors' wide loads (never used, but they must be there).
constexpr size_t kOverread = 64;

bool computeLayout(int width, int height, Layout& l) {
  if (width <= 0 || height <= 0) return false;
  l.mbCols = (width + 15) / 16;
  l.mbRows = (height + 15) / 16;
  if (l.mbCols > kMaxMacroblocks || l.mbRows > kMaxMacroblocks) return false;
  l.width = l.mbCols * 16;
  l.height = l.mbRows * 16;
  l.stride = l.width + 2 * kLumaBorder;
  // Each plane set as one I420 picture of planeRows rows: the luma rows with their borders and
  // a gap, then Cb and Cr at half the stride, each with its own border of kChromaBorder.
  l.planeRows = l.height + 2 * kLumaBorder;
  const size_t s = static_cast<size_t>(l.stride), cs = s / 2;
  l.setBytes = alignUp(kLumaBorder * s + kLumaBorder + s * l.planeRows + cs * (l.planeRows / 2) +
                       cs * (l.height / 2 + kChromaBorder) + kOverread);
  l.scratchBytes = alignUp(kScratchSize + kScratchPadding);
  l.infoBytes = alignUp(sizeof(uint16_t) * (l.mbCols + 2) * (l.mbRows + 1));
  l.predBytes = alignUp(sizeof(BlockPrediction) * 6 * l.mbCols);
  l.total = alignUp(sizeof(VideoDecoder)) + kPlaneSets * l.setBytes +
            l.scratchBytes + l.infoBytes + 2 * l.predBytes + kAlign;
  return true;
}

void setDefaultRecord(BlockPrediction& r, int scaler) {
  r = BlockPrediction{};
  r.dc = 1024;
  r.dcLevel = static_cast<int16_t>((1024 + scaler / 2) / scaler);
}

void chooseRoutines(VideoDsp& dsp, RoutineSet routines) {
  initPortableDsp(dsp);
  if (routines == RoutineSet::Portable) return;
#if defined(__x86_64__) || defined(__i386__)
  if (!__builtin_cpu_supports("sse2")) return;
  initSse2Dsp(dsp);
  if (routines == RoutineSet::Sse2 || !initSsse3Dsp(dsp) || routines == RoutineSet::Ssse3) return;
  initAvx2Dsp(dsp);
#endif
}

uint32_t readWord(const uint8_t* p, bool littleEndian) {
  return littleEndian ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                         uint32_t{p[3]} << 24)
                      : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                         uint32_t{p[3]});
}

}  // namespace

void setupPicture(VideoDecoder& d, int qp) {
  d.qp = qp;
  d.twoQp = 2 * qp;
  d.offset = (qp & 1) ? qp : qp - 1;
  d.dcScaler[0] = tables::kDcScalerLuma[qp];
  d.dcScaler[1] = tables::kDcScalerChroma[qp];
  setDefaultRecord(d.defaults[0], d.dcScaler[0]);
  setDefaultRecord(d.defaults[1], d.dcScaler[1]);
}

void extendBorders(VideoDecoder& d, const PlaneSet& p) {
  auto extend = [](uint8_t* origin, ptrdiff_t s, int width, int height, int border) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = origin + y * s;
      std::memset(row - border, row[0], static_cast<size_t>(border));
      std::memset(row + width, row[width - 1], static_cast<size_t>(border));
    }
    const size_t bytes = static_cast<size_t>(width + 2 * border);
    for (int i = 1; i <= border; ++i) {
      std::memcpy(origin - i * s - border, origin - border, bytes);
      std::memcpy(origin + (height - 1 + i) * s - border, origin + (height - 1) * s - border,
                  bytes);
    }
  };
  extend(p.luma, d.stride, d.width, d.height, kLumaBorder);
  extend(p.cb, d.chromaStride, d.width / 2, d.height / 2, kChromaBorder);
  extend(p.cr, d.chromaStride, d.width / 2, d.height / 2, kChromaBorder);
}

namespace {

// Checks and decodes one payload into the current planes; its length from the header, 0 when it
// is rejected. qp 0: a grey frame of level `grey`, the planes untouched.
int decodePayload(VideoDecoder& d, const uint8_t* payload, size_t length, int& qp, uint8_t& grey) {
  if (!payload) return 0;
  if (length < 8 || (length & 3) != 0) return 0;
  bool littleEndian;
  if ((payload[0] & 1) && !(payload[3] & 1)) {
    littleEndian = true;
  } else if (!(payload[0] & 1) && (payload[3] & 1)) {
    littleEndian = false;
  } else {
    return 0;
  }
  const uint32_t header = readWord(payload, littleEndian);
  const size_t size = header & 0x3FFFC;
  if (size < 8 || size > length) return 0;

  uint8_t* bits = d.scratch;
  if (littleEndian) {
    for (size_t i = 0; i < size; i += 4) {
      bits[i] = payload[i + 3];
      bits[i + 1] = payload[i + 2];
      bits[i + 2] = payload[i + 1];
      bits[i + 3] = payload[i];
    }
  } else {
    std::memcpy(bits, payload, size);
  }
  std::memset(bits + size, 0, kScratchPadding);

  const bool predicted = (header >> 1) & 1;
  qp = bits[4] >> 3;
  if (qp == 0) {
    grey = bits[5];
    return static_cast<int>(size);
  }
  setupPicture(d, qp);
  decodeMacroblocks(d, predicted, bits, size);
  d.lastQp = qp;
  return static_cast<int>(size);
}

// The decoded picture becomes the reference: its borders, which motion vectors may point into,
// are filled now while it is still in the cache, not when the next picture begins.
void endPicture(VideoDecoder& d) {
  extendBorders(d, d.planes[d.current]);
  std::swap(d.current, d.reference);
}

}  // namespace

VideoDecoder* createDecoder(int width, int height, void* memory, RoutineSet routines) {
  Layout l{};
  if (!computeLayout(width, height, l)) return nullptr;
  void* block = memory;
  void* own = nullptr;
  if (!block) {
    own = std::malloc(l.total);
    if (!own) return nullptr;
    block = own;
  }
  std::memset(block, 0, l.total);
  uint8_t* p = reinterpret_cast<uint8_t*>(
      (reinterpret_cast<uintptr_t>(block) + kAlign - 1) & ~uintptr_t{kAlign - 1});
  VideoDecoder* d = new (p) VideoDecoder{};
  p += alignUp(sizeof(VideoDecoder));

  d->realWidth = width;
  d->realHeight = height;
  d->width = l.width;
  d->height = l.height;
  d->mbCols = l.mbCols;
  d->mbRows = l.mbRows;
  d->stride = l.stride;
  d->chromaStride = l.stride / 2;
  d->planeRows = l.planeRows;
  PlaneSet sets[kPlaneSets];
  for (PlaneSet& set : sets) {
    set.luma = p + kLumaBorder * l.stride + kLumaBorder;
    set.cb = set.luma + static_cast<ptrdiff_t>(l.stride) * l.planeRows;
    set.cr = set.cb + static_cast<ptrdiff_t>(d->chromaStride) * (l.planeRows / 2);
    p += l.setBytes;
  }
  d->planes[0] = sets[0];
  d->planes[1] = sets[1];
  d->planes[2] = sets[2];
  d->filterPlanes = sets[3];
  d->current = 0;
  d->reference = 1;
  d->scratch = p;
  p += l.scratchBytes;

  auto* info = reinterpret_cast<uint16_t*>(p);
  p += l.infoBytes;
  d->mbInfoStride = l.mbCols + 2;
  // Border words: above the picture vectors (-63, -56) and (47, 63) alternately, so that the
  // median of the vector predictor picks the left vector in the first row; inter with vector 0
  // at the sides.
  for (int x = 0; x < d->mbInfoStride; ++x) info[x] = (x & 1) ? 0x7F2F : 0x91C1;
  for (int y = 1; y <= l.mbRows; ++y)
    for (int x = 0; x < d->mbInfoStride; ++x) info[y * d->mbInfoStride + x] = 0x0100;
  d->mbInfo = info + d->mbInfoStride + 1;

  d->predRows[0] = reinterpret_cast<BlockPrediction*>(p);
  p += l.predBytes;
  d->predRows[1] = reinterpret_cast<BlockPrediction*>(p);

  d->ownBlock = own;
  chooseRoutines(d->dsp, routines);
  setupPicture(*d, 1);
  d->lastQp = 0;
  d->shownGrey = -1;
  d->hasShown = false;
  return d;
}

}  // namespace mv::videodec

using namespace mv::videodec;

extern "C" {

size_t VideoDecoderMemorySize(int width, int height) {
  Layout l{};
  return computeLayout(width, height, l) ? l.total : 0;
}

VideoDecoder* VideoDecoderCreate(int width, int height, void* memory) {
  return createDecoder(width, height, memory, RoutineSet::Automatic);
}

void VideoDecoderSetOutput(VideoDecoder* d, int outputStride, uint32_t flags) {
  if (!d) return;
  OutputSettings& o = d->output;
  o.format = (flags >> 8) & 7;
  o.bytesPerPixel = static_cast<int>(flags & 7);
  o.stride = outputStride;
  o.rowPairSkip = 2 * static_cast<ptrdiff_t>(outputStride) -
                  static_cast<ptrdiff_t>(o.bytesPerPixel) * d->realWidth;
  o.startOffset =
      outputStride < 0 ? static_cast<ptrdiff_t>(d->realHeight - 1) * -outputStride : 0;
}

int VideoDecoderDecode(VideoDecoder* d, const uint8_t* payload, size_t length, uint8_t* output,
                       uint32_t flags) {
  if (!d) return 0;
  int qp = 0;
  uint8_t grey = 0;
  const int size = decodePayload(*d, payload, length, qp, grey);
  if (size == 0) return 0;
  d->hasShown = false;
  const bool raw = flags & kVideoDecodeRawPlanes;
  if (qp == 0) {
    if (output) {
      if (raw) {
        fillRawPlanes(*d, grey, output);
      } else {
        fillPicture(*d, grey, output);
      }
    }
    return size;
  }
  const PlaneSet& cur = d->planes[d->current];
  if (output) {
    if (raw) {
      copyRawPlanes(*d, cur, output);
    } else if (!(flags & kVideoDecodeNoPostFilter)) {
      // The old reference is free now and becomes the next current picture.
      const PlaneSet& spare = d->planes[d->reference];
      postFilterPicture(*d, cur, spare, qp);
      convertPicture(*d, spare, output);
    } else {
      convertPicture(*d, cur, output);
    }
  }
  endPicture(*d);
  return size;
}

int VideoDecoderDecodePlanes(VideoDecoder* d, const uint8_t* payload, size_t length, uint32_t flags,
                             VideoDecodedPlanes* planes) {
  if (!d) return 0;
  int qp = 0;
  uint8_t grey = 0;
  const int size = decodePayload(*d, payload, length, qp, grey);
  if (size == 0) return 0;
  if (qp == 0) {
    // The filter-picture call's destination is free between its calls: the grey frame lies
    // there, and the references stay as they are.
    const PlaneSet& g = d->filterPlanes;
    const size_t w = static_cast<size_t>(d->width);
    for (int y = 0; y < d->height; ++y) std::memset(g.luma + y * static_cast<ptrdiff_t>(d->stride), grey, w);
    for (int y = 0; y < d->height / 2; ++y) {
      std::memset(g.cb + y * static_cast<ptrdiff_t>(d->chromaStride), 128, w / 2);
      std::memset(g.cr + y * static_cast<ptrdiff_t>(d->chromaStride), 128, w / 2);
    }
    d->shown = g;
    d->shownGrey = grey;
  } else {
    const PlaneSet cur = d->planes[d->current];
    d->shown = cur;
    if (!(flags & kVideoDecodeNoPostFilter)) {
      d->shown = d->planes[d->reference];
      postFilterPicture(*d, cur, d->shown, qp);
    }
    d->shownGrey = -1;
    endPicture(*d);
  }
  d->hasShown = true;
  if (planes) {
    planes->y = d->shown.luma;
    planes->u = d->shown.cb;
    planes->v = d->shown.cr;
    planes->pitch = d->stride;
    planes->rows = d->planeRows;
    planes->width = d->realWidth;
    planes->height = d->realHeight;
  }
  return size;
}

int VideoDecoderWriteShown(const VideoDecoder* d, uint8_t* output) {
  if (!d || !output || !d->hasShown) return 0;
  if (d->shownGrey >= 0) {
    fillPicture(*d, static_cast<uint8_t>(d->shownGrey), output);
  } else {
    convertPicture(*d, d->shown, output);
  }
  return 1;
}

int VideoDecoderFilterPicture(VideoDecoder* d, const uint8_t* picture, uint8_t* output) {
  if (!d || !picture || !output) return 0;
  d->hasShown = false;
  // The caller's picture holds only the real rows; the rows up to the rounded height repeat
  // the last one so that the filter reads defined samples. A raw chroma row is the Cb row with
  // its right border, then the Cr row with its left border.
  const PlaneSet& src = d->planes[2];
  const size_t s = static_cast<size_t>(d->stride), cs = s / 2;
  const int chromaRows = (d->realHeight + 1) / 2;
  for (int y = 0; y < d->height; ++y)
    std::memcpy(src.luma + y * s, picture + std::min(y, d->realHeight - 1) * s, s - 32);
  const uint8_t* chroma = picture + d->realHeight * s;
  for (int y = 0; y < d->height / 2; ++y) {
    const uint8_t* row = chroma + std::min(y, chromaRows - 1) * s;
    std::memcpy(src.cb + y * cs, row, cs - kChromaBorder);
    std::memcpy(src.cr + y * cs - kChromaBorder, row + cs - kChromaBorder, cs - kChromaBorder);
  }
  postFilterPicture(*d, src, d->filterPlanes, d->lastQp);
  convertPicture(*d, d->filterPlanes, output);
  return 1;
}

void VideoDecoderDestroy(VideoDecoder* d) {
  if (!d) return;
  void* own = d->ownBlock;
  d->~VideoDecoder();
  std::free(own);
}

size_t VideoDecoderRawPlanesSize(const VideoDecoder* d) {
  if (!d) return 0;
  return static_cast<size_t>(d->stride) * (d->realHeight + (d->realHeight + 1) / 2);
}

int VideoDecoderRawStride(const VideoDecoder* d) { return d ? d->stride : 0; }

void VideoDecoderGetEntries(VideoDecoderEntries* e) {
  if (!e) return;
  e->create = VideoDecoderCreate;
  e->setOutput = VideoDecoderSetOutput;
  e->decode = VideoDecoderDecode;
  e->filterPicture = VideoDecoderFilterPicture;
  e->destroy = VideoDecoderDestroy;
  e->decodePlanes = VideoDecoderDecodePlanes;
  e->writeShown = VideoDecoderWriteShown;
}

}  // extern "C"
