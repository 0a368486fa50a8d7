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
#include <mfc/server_clicks.h>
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

using mfc::simulate::ServerClicks;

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
