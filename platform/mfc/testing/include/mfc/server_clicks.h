// A click on a window a modal dialog blocks reaches no widget (Qt drops it), so a test waits for
// the server's button release as the program read it (tests under cmake/run-under-xvfb.sh).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>

#include <xcb/xcb.h>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace mfc::simulate {

class ServerClicks : public QAbstractNativeEventFilter {
 public:
  ServerClicks() { qApp->installNativeEventFilter(this); }
  ~ServerClicks() override { qApp->removeNativeEventFilter(this); }
  int releases = 0;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    const int kind = e->response_type & 0x7f;
    // Qt reads the pointer by XInput 2 where the server has it (XI_ButtonRelease is 5).
    if (kind == XCB_BUTTON_RELEASE ||
        (kind == XCB_GE_GENERIC && reinterpret_cast<const xcb_ge_generic_event_t*>(e)->event_type == 5))
      ++releases;
    return false;
  }
  // A click at a point of the screen, once the program has read it; the pointer parked after.
  bool click(int x, int y) {
    const int before = releases;
    testsupport::x11::click(x, y);
    testsupport::x11::parkPointer();
    return mfc::pumpUntil([&] { return releases > before; }, 5000);
  }
};

}  // namespace mfc::simulate
