// Helpers of the tests that drive the keyboard through the X server (cmake/run-under-xvfb.sh):
// who has the keyboard, as the server and Qt see it, and what typed text reaches.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace xkeyboard {

namespace x11 = testsupport::x11;

inline std::string text(CWnd* w) { return w != nullptr ? std::string(w->GetWindowTextString().GetString()) : "?"; }

// Whether the server gives the keyboard to the top-level window w, and Qt's focus is in it.
inline bool hasKeyboard(QWidget* w) {
  return mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return w != nullptr && x11::inputFocus() == static_cast<unsigned long>(w->winId()) && f != nullptr &&
               f->window() == w;
      },
      5000);
}

inline std::string focusDescription() {
  QWidget* f = QApplication::focusWidget();
  return "X focus " + std::to_string(x11::inputFocus()) + ", Qt focus " +
         (f != nullptr ? f->metaObject()->className() + std::string(" in ") + std::to_string(f->window()->winId()) + " '" +
                             f->window()->windowTitle().toStdString() + "'"
                       : std::string("none"));
}

// What is typed reaches `control` of the window holding the keyboard.
inline ::testing::AssertionResult typesInto(CWnd* control, const std::string& typed, const std::string& want) {
  x11::type(typed);
  if (mfc::pumpUntil([&] { return text(control) == want; }, 5000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "text '" << text(control) << "', " << focusDescription();
}

// Runs `step` from whatever event loop runs once `ready` holds.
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

}  // namespace xkeyboard
