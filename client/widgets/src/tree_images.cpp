/*
 * Draws each colour as a 10 x 10 square, pixels 3 to 12 both ways, so a border 3 pixels wide keeps
 * the mask colour.
 */
#include <widgets/tree_images.h>

#include <QImage>

namespace client {

void fillTreeSquares(CImageList& list, std::initializer_list<QRgb> colours) {
  if (list.GetImageCount() > 0) return;
  list.Create(16, 16, ILC_COLOR32 | ILC_MASK, static_cast<int>(colours.size()), 0);
  for (QRgb c : colours) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(qRgb(1, 1, 1));
    for (int y = 3; y < 13; ++y)
      for (int x = 3; x < 13; ++x) img.setPixel(x, y, c);
    list.Add(img);
  }
}

}  // namespace client
