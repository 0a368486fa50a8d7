// The small pictures of the client's device trees: one filled square a colour on a background of
// RGB(1, 1, 1), the mask colour the trees' image lists were drawn with.
#pragma once

#include <mfc/mfc.h>

#include <QRgb>

#include <initializer_list>

namespace client {

// Fills an empty 16 x 16 image list with one picture per colour, in order; a list that already
// has pictures is left as it is.
void fillTreeSquares(CImageList& list, std::initializer_list<QRgb> colours);

}  // namespace client
