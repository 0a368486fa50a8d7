// Helpers of the tests that drive the keyboard through the X server (cmake/run-under-xvfb.sh):
// who has the keyboard, as the server and Qt see it, and what typed text reaches.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include <xcb/xcb.h>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace xkeyboard {

// Runs `step` once `ready` holds, from whatever event loop runs then (a modal window's too).
inline void whenReady(std::function<bool()> ready, std::function<void()> step) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    step();
  });
  timer->start();
}

// A click on a window a modal dialog blocks reaches no widget (Qt drops it): the server's button
// releases as the program read them.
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

// A test on the X server with the pointer parked off every window.
class Test : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(testsupport::x11::available());
    testsupport::x11::parkPointer();
  }

  static std::string text(CWnd* w) { return w != nullptr ? std::string(w->GetWindowTextString().GetString()) : "?"; }

  // Whether the server gives the keyboard to the top-level window w, and Qt's focus is in it.
  static bool hasKeyboard(QWidget* w) {
    return mfc::pumpUntil(
        [&] {
          QWidget* f = QApplication::focusWidget();
          return w != nullptr && testsupport::x11::inputFocus() == static_cast<unsigned long>(w->winId()) &&
                 f != nullptr && f->window() == w;
        },
        5000);
  }

  static std::string focusDescription() {
    QWidget* f = QApplication::focusWidget();
    return "X focus " + std::to_string(testsupport::x11::inputFocus()) + ", Qt focus " +
           (f != nullptr ? f->metaObject()->className() + std::string(" in ") + std::to_string(f->window()->winId()) +
                               " '" + f->window()->windowTitle().toStdString() + "'"
                         : std::string("none"));
  }

  // What is typed reaches `control` of the window holding the keyboard.
  static ::testing::AssertionResult typesInto(CWnd* control, const std::string& typed, const std::string& want) {
    testsupport::x11::type(typed);
    if (mfc::pumpUntil([&] { return text(control) == want; }, 5000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "text '" << text(control) << "', " << focusDescription();
  }
};

}  // namespace xkeyboard
