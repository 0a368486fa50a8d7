/*
 * Loads a picture file whole into memory, decodes it with Qt and paints it scaled through the
 * device context's painter. Load frees the old picture first, so after a failure the object is
 * empty and not still showing the previous one. Sizes are held in HIMETRIC and turned back into
 * pixels on request.
 */
#include "pdc_picture.h"

#include <QImage>
#include <QPainter>

#include <win/files.h>

namespace {

constexpr int kScreenDpi = 96;
constexpr int kHimetricPerInch = 2540;

// a * b / c rounded to the nearest, as MulDiv does.
int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  // Half of c is added away from zero because the division truncates: 100 pixels give 254048 / 96
  // = 2646 HIMETRIC, and 2646 converts back to 100.
  return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// Pictures larger than this are refused rather than decoded.
constexpr long kMaxPictureBytes = 64L << 20;

}  // namespace

BOOL CFileHelper::Open(const char* path, int mode) {
  Close();
  if (path == nullptr) return FALSE;
  // Any mode but 1 opens for writing, which empties an existing file.
  file_ = win::openFile(path, mode == 1 ? "rb" : "wb");
  return file_ != nullptr;
}

BOOL CFileHelper::Read(void* buffer, size_t n) {
  return file_ != nullptr && std::fread(buffer, 1, n, file_) == n;
}

long CFileHelper::Length() {
  if (file_ == nullptr) return -1;
  const long at = std::ftell(file_);
  if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
  const long n = std::ftell(file_);
  std::fseek(file_, at, SEEK_SET);
  return n;
}

void CFileHelper::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

// Defined here, where QImage is complete, as the unique_ptr member needs for deletion.
CPicture::CPicture() = default;
CPicture::~CPicture() { Free(); }

BOOL CPicture::Load(const char* path) {
  Free();
  CFileHelper f;
  if (!f.Open(path, 1)) return FALSE;
  const long n = f.Length();
  // Early returns leave the closing to CFileHelper's destructor.
  if (n <= 0 || n > kMaxPictureBytes) return FALSE;
  bytes_.resize(static_cast<size_t>(n));
  if (!f.Read(bytes_.data(), bytes_.size())) {
    bytes_.clear();
    return FALSE;
  }
  f.Close();
  auto img = std::make_unique<QImage>();
  if (!img->loadFromData(bytes_.data(), static_cast<int>(bytes_.size())) || img->isNull()) {
    bytes_.clear();
    return FALSE;
  }
  image_ = std::move(img);
  himetricWidth_ = mulDiv(image_->width(), kHimetricPerInch, kScreenDpi);
  himetricHeight_ = mulDiv(image_->height(), kHimetricPerInch, kScreenDpi);
  return TRUE;
}

int CPicture::Width() const { return image_ ? mulDiv(himetricWidth_, kScreenDpi, kHimetricPerInch) : 0; }
int CPicture::Height() const { return image_ ? mulDiv(himetricHeight_, kScreenDpi, kHimetricPerInch) : 0; }

void CPicture::Render(HDC dc, int x, int y, int width, int height) const {
  if (!image_) return;
  QPainter* p = gdi::painterOf(dc);
  if (p == nullptr) return;
  if (width == -1) width = Width();
  if (height == -1) height = Height();
  // Only -1 means the picture's own size; zero and other negative sizes draw nothing.
  if (width <= 0 || height <= 0) return;
  // The painter belongs to the device context, so the hint is undone for later drawing.
  p->save();
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(QRect(x, y, width, height), *image_);
  p->restore();
}

void CPicture::Free() {
  image_.reset();
  bytes_.clear();
  himetricWidth_ = himetricHeight_ = 0;
}

bool CPicture::IsLoaded() const { return image_ != nullptr; }
