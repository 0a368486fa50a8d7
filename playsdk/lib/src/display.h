// Display: the library's DirectDraw object, primary surface and clipper, one surface per port,
// and the presentation of each decoded picture.
#pragma once

#include <win/types.h>

#include "port_record.h"

namespace qxplay {

// Library start and end of the display objects.
bool startDisplay();
void endDisplay();

// Makes the port's surface for width x height (error 10 when no placement works).
bool makeSurface(LONG port, uint32_t width, uint32_t height);
// Releases the port's surface (the closes call it).
void releaseSurface(LONG port);
// Fills the window's client area with the colour key.
void paintColourKey(HWND window);

// What the decoders call after each picture: the DecCallBack, then the presentation step. False
// when nothing was shown.
bool presentPicture(LONG port);
// A library built on this engine may be told of every picture a port decodes for showing (before
// it is shown, on the decoding thread, with the picture in the port record); null in the player
// library's own build.
using PictureHook = void (*)(LONG port);
void setPictureHook(PictureHook hook);

}  // namespace qxplay
