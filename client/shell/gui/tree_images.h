// The device tree's state pictures, drawn here: root, the five device states, the eight channel
// states (the image numbers the tree's items use).
#pragma once

#include <QImage>

namespace client {

constexpr int kTreeImageCount = 14;

// Picture `index` (0..13), 16 x 16 with a transparent background; a null image outside the range.
QImage TreeStateImage(int index);

}  // namespace client
