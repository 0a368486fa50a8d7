/*
 * Lets GDI calls draw straight into a caller's pixel buffer by wrapping it, uncopied, in a QImage
 * that a locked map owns until the context is released.
 */
#include <gdi/memory_dc.h>

#include <QImage>
#include <map>
#include <memory>
#include <mutex>

#include <gdi/gdi.h>

namespace gdi {
namespace {

// The images behind memory contexts; an image context only borrows its image.
std::mutex gImagesLock;
std::map<HDC, std::unique_ptr<QImage>> gImages;

}  // namespace

HDC createMemoryDC(void* bits, int width, int height, int pitch, int bitsPerPixel) {
  if (bits == nullptr || width <= 0 || height <= 0) return nullptr;
  QImage::Format format;
  switch (bitsPerPixel) {
    case 16: format = QImage::Format_RGB16; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    default: return nullptr;
  }
  // A row must hold all its pixels: width 10 at 24 bits needs a pitch of 30 or more. The wide type
  // keeps the product from overflowing.
  if (static_cast<long long>(pitch) < static_cast<long long>(width) * (bitsPerPixel / 8)) return nullptr;
  auto image = std::make_unique<QImage>(static_cast<uchar*>(bits), width, height, pitch, format);
  HDC dc = createImageDC(image.get());
  if (dc == nullptr) return nullptr;
  std::lock_guard lock(gImagesLock);
  gImages.emplace(dc, std::move(image));
  return dc;
}

void releaseMemoryDC(HDC dc) {
  if (dc == nullptr) return;
  // Declared outside the locked block so that the image outlives both the map entry and the
  // releaseDC call.
  std::unique_ptr<QImage> image;
  {
    std::lock_guard lock(gImagesLock);
    auto it = gImages.find(dc);
    if (it != gImages.end()) {
      image = std::move(it->second);
      gImages.erase(it);
    }
  }
  releaseDC(dc);  // ends the painter before the image goes
}

}  // namespace gdi
