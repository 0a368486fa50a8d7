// The keyboard as the X server gives it to this program.
#include <QGuiApplication>

#include <optional>

#include "internal.h"

#if MFC_HAVE_XLIB
// Xlib's names clash with Qt's: included last, with nothing of Qt below.
#include <X11/XKBlib.h>
#endif

bool mfc::detectableAutoRepeat() {
#if MFC_HAVE_XLIB
  // Only Qt's xcb platform talks to a server (the offscreen one may offer the interface too).
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return false;
  Bool supported = False;
  return XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
#else
  return false;
#endif
}

std::optional<bool> mfc::xKeyDown(quint32 code) {
#if MFC_HAVE_XLIB
  if (code == 0 || code > 255) return std::nullopt;
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return std::nullopt;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return (keys[code / 8] & (1 << (code % 8))) != 0;
#else
  (void)code;
  return std::nullopt;
#endif
}
