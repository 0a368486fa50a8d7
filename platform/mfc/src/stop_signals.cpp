#include <mfc/stop_signals.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

namespace mfc {
namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gStopping{false};
std::function<void()> gOnStop;
QSocketNotifier* gNotifier = nullptr;

void onSignal(int) {
  const char c = 1;
  const int saved = errno;
  (void)!::write(gPipe[1], &c, 1);  // async-signal-safe; a full pipe already holds a wake-up
  errno = saved;
}

// Qt's own modal windows (message boxes, choosers) and open menus; true when one was still shown.
bool closeQtModals() {
  bool any = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* d = qobject_cast<QDialog*>(w)) {
      d->reject();
      any = true;
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
      m->close();
      any = true;
    }
  }
  return any;
}

void finishWhenUnwound() {
  const bool qtModals = closeQtModals();
  detail::endModalDialogsAboveMain();
  if (qtModals || detail::modalDialogsAboveMain()) {
    // Their loops return once control is back in them; look again shortly.
    QTimer::singleShot(10, qApp, finishWhenUnwound);
    return;
  }
  if (auto f = std::exchange(gOnStop, nullptr)) f();
}

void onPipe() {
  char buf[64];
  while (::read(gPipe[0], buf, sizeof buf) > 0) {
  }
  if (gStopping.exchange(true)) return;
  finishWhenUnwound();
}

}  // namespace

void installStopSignals(std::function<void()> onStop) {
  gOnStop = std::move(onStop);
  if (gPipe[0] < 0) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(gNotifier, &QSocketNotifier::activated, qApp, [] { onPipe(); });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
}

bool stopping() { return gStopping.load(); }

}  // namespace mfc
