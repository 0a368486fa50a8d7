// Drops, tooltips, icons on buttons, menu bars, topmost and frameless windows over Qt.
#include <mfc/window_extras.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QPushButton>
#include <QKeyEvent>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "internal.h"

// --- drops -----------------------------------------------------------------------------------

struct HDROP__ {
  std::vector<std::string> files;
  POINT point{};
};

namespace {

class DropFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr) return false;
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      auto* d = static_cast<QDropEvent*>(e);
      if (d->mimeData() != nullptr && d->mimeData()->hasUrls()) {
        d->acceptProposedAction();
        return true;
      }
      return false;
    }
    if (e->type() != QEvent::Drop) return false;
    auto* d = static_cast<QDropEvent*>(e);
    if (d->mimeData() == nullptr || !d->mimeData()->hasUrls()) return false;
    HDROP__ drop;
    for (const QUrl& u : d->mimeData()->urls())
      if (u.isLocalFile()) drop.files.push_back(u.toLocalFile().toStdString());
    const QPoint at = d->position().toPoint();
    drop.point = POINT{at.x(), at.y()};
    d->acceptProposedAction();
    if (CWnd* wnd = mfc::wndAtOrAbove(w); wnd != nullptr && !drop.files.empty())
      wnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
    return true;
  }
};

DropFilter* dropFilter() {
  static auto* f = new DropFilter(qApp);
  return f;
}

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  mfc::WidgetRecord* rec = mfc::recordOf(window);
  if (rec == nullptr || rec->widget == nullptr) return;
  rec->widget->setAcceptDrops(accept != FALSE);
  if (accept)
    rec->widget->installEventFilter(dropFilter());
  else
    rec->widget->removeEventFilter(dropFilter());
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  if (drop == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::string& f = drop->files[index];
  if (buffer == nullptr) return static_cast<UINT>(f.size());
  if (size == 0) return 0;
  const size_t n = std::min<size_t>(f.size(), size - 1);
  std::copy_n(f.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (drop == nullptr || point == nullptr) return FALSE;
  *point = drop->point;
  return TRUE;
}

void DragFinish(HDROP) {}  // the layer frees the drop once the handler returns

bool mfc::dropOn(QWidget* window, QDropEvent* drop) {
  return window != nullptr && window->acceptDrops() && dropFilter()->eventFilter(window, drop);
}

// --- tooltips --------------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd*, DWORD) { return TRUE; }

BOOL CToolTipCtrl::AddTool(CWnd* tool, const char* text) {
  if (tool == nullptr) return FALSE;
  DelTool(tool);
  tools_.emplace_back(tool, text != nullptr ? text : "");
  if (QWidget* w = tool->widget(); w != nullptr && active_) w->setToolTip(mfc::toQ(tools_.back().second.c_str()));
  return TRUE;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* tool) {
  for (auto& [t, s] : tools_)
    if (t == tool) {
      s = text != nullptr ? text : "";
      if (QWidget* w = tool->widget(); w != nullptr && active_) w->setToolTip(mfc::toQ(s.c_str()));
    }
}

void CToolTipCtrl::DelTool(CWnd* tool) {
  std::erase_if(tools_, [&](const auto& e) { return e.first == tool; });
  if (tool != nullptr && tool->widget() != nullptr) tool->widget()->setToolTip(QString());
}

void CToolTipCtrl::Activate(BOOL active) {
  active_ = active != FALSE;
  for (auto& [t, s] : tools_)
    if (QWidget* w = t->widget()) w->setToolTip(active_ ? mfc::toQ(s.c_str()) : QString());
}

std::string CToolTipCtrl::tipText(CWnd* tool) const {
  for (const auto& [t, s] : tools_)
    if (t == tool) return s;
  return {};
}

// --- icons -----------------------------------------------------------------------------------

struct HICON__ {
  QImage image;
};

namespace {
std::map<UINT, QImage>& icons() {
  static std::map<UINT, QImage> m;
  return m;
}
}  // namespace

void mfc::registerIcon(UINT id, const QImage& image) { icons()[id] = image.convertToFormat(QImage::Format_ARGB32); }

HICON LoadIconResource(UINT id) {
  auto it = icons().find(id);
  return it == icons().end() ? nullptr : new HICON__{it->second};
}

BOOL DestroyIcon(HICON icon) {
  delete icon;
  return icon != nullptr;
}

const QImage* mfc::iconImage(HICON icon) { return icon != nullptr ? &icon->image : nullptr; }

void CWnd::SetIcon(HICON icon, BOOL big) {
  QWidget* w = widget();
  if (w == nullptr) return;
  if (icon == nullptr) {
    if (big) w->setWindowIcon(QIcon());
    return;
  }
  if (big || w->windowIcon().isNull()) w->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
}

namespace {
// A copy of the icon with every pixel passed through f.
template <class F>
HICON mappedCopy(HICON icon, F f) {
  if (icon == nullptr) return nullptr;
  auto* out = new HICON__{icon->image};
  for (int y = 0; y < out->image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out->image.scanLine(y));
    for (int x = 0; x < out->image.width(); ++x) row[x] = f(row[x]);
  }
  return out;
}
}  // namespace

HICON mfc::greyIconCopy(HICON icon) {
  return mappedCopy(icon, [](QRgb p) {
    if ((p & 0x00FFFFFF) == 0) return p;  // black stays black
    const int g = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
    return qRgba(g, g, g, qAlpha(p));
  });
}

HICON mfc::darkerIconCopy(HICON icon) {
  return mappedCopy(icon, [](QRgb p) { return qRgba(qRed(p) * 3 / 4, qGreen(p) * 3 / 4, qBlue(p) * 3 / 4, qAlpha(p)); });
}

namespace {

// Paints an icon button itself: the button face, a raised edge under the mouse and a sunken one
// while pressed or checked, the normal icon (the hover icon under the mouse or while pressed),
// moved by a pixel while pressed, and embossed grey while disabled.
class IconButtonPainter : public QObject {
 public:
  IconButtonPainter(QAbstractButton* b, QImage normal, QImage hover)
      : QObject(b), normal_(std::move(normal)), hover_(std::move(hover)) {}
  bool checked = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* b = static_cast<QAbstractButton*>(o);
    switch (e->type()) {
      case QEvent::Enter: over_ = true; b->update(); return false;
      case QEvent::Leave: over_ = false; b->update(); return false;
      case QEvent::Paint: paint(b); return true;
      default: return false;
    }
  }
  bool over() const { return over_; }

 private:
  void paint(QAbstractButton* b) {
    QPainter p(b);
    const QRect r = b->rect();
    const QPalette& pal = b->palette();
    p.fillRect(r, pal.color(QPalette::Button));
    const bool pressed = b->isDown() || checked;
    const bool enabled = b->isEnabled();
    if (pressed || (over_ && enabled)) {
      const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
      const QColor topLeft = pressed ? dark : light, bottomRight = pressed ? light : dark;
      p.setPen(topLeft);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(bottomRight);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
    const QImage& icon = (!hover_.isNull() && (over_ || pressed)) ? hover_ : normal_;
    if (icon.isNull()) return;
    QPoint at((r.width() - icon.width()) / 2, (r.height() - icon.height()) / 2);
    if (b->isDown() && !checked) at += QPoint(1, 1);
    if (!enabled) {
      // Embossed: a light copy one pixel down-right under a grey one.
      QImage light = icon.convertToFormat(QImage::Format_ARGB32), grey = light;
      for (int y = 0; y < light.height(); ++y) {
        auto* l = reinterpret_cast<QRgb*>(light.scanLine(y));
        auto* g = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < light.width(); ++x) {
          const int a = qAlpha(l[x]);
          l[x] = qRgba(255, 255, 255, a);
          g[x] = qRgba(128, 128, 128, a);
        }
      }
      p.drawImage(at + QPoint(1, 1), light);
      p.drawImage(at, grey);
      return;
    }
    p.drawImage(at, icon);
  }
  QImage normal_, hover_;
  bool over_ = false;
};

IconButtonPainter* painterOf(QAbstractButton* b) {
  const auto found = b->findChildren<IconButtonPainter*>(QString(), Qt::FindDirectChildrenOnly);
  return found.isEmpty() ? nullptr : found.front();
}

}  // namespace

void mfc::setButtonIcons(CWnd* button, HICON normal, HICON hover) {
  auto* b = button != nullptr ? qobject_cast<QAbstractButton*>(button->widget()) : nullptr;
  if (b == nullptr) return;
  bool checked = false;
  if (IconButtonPainter* old = painterOf(b)) {
    checked = old->checked;
    b->removeEventFilter(old);
    delete old;
  }
  b->setText(QString());
  auto* painter = new IconButtonPainter(b, normal != nullptr ? normal->image : QImage(),
                                        hover != nullptr ? hover->image : QImage());
  painter->checked = checked;
  b->installEventFilter(painter);
  b->setAttribute(Qt::WA_Hover);
  b->update();
}

void mfc::setButtonChecked(CWnd* button, bool checked) {
  auto* b = button != nullptr ? qobject_cast<QAbstractButton*>(button->widget()) : nullptr;
  if (b == nullptr) return;
  if (IconButtonPainter* p = painterOf(b)) p->checked = checked;
  b->update();
}

// --- menu bar --------------------------------------------------------------------------------

namespace {

struct MenuBar {
  std::unique_ptr<CMenu> menu;
  QPointer<QMenuBar> bar;
  QPointer<QWidget> window;
  QPointer<QWidget> before;  // the control that had the keyboard when menu mode began
};

std::unordered_map<HWND, MenuBar>& menuBars() {
  static std::unordered_map<HWND, MenuBar> m;
  return m;
}

void fillMenu(QMenu* q, const std::vector<mfc::MenuItem>& items, QPointer<QWidget> window) {
  q->clear();
  for (const mfc::MenuItem& item : items) {
    if (item.flags & MF_SEPARATOR) {
      q->addSeparator();
      continue;
    }
    const QString text = mfc::toQ(item.text.c_str()).replace('&', QString());
    if (item.flags & MF_POPUP) {
      QMenu* sub = q->addMenu(text);
      sub->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
      fillMenu(sub, item.items, window);
      continue;
    }
    QAction* a = q->addAction(text);
    a->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    a->setCheckable((item.flags & MF_CHECKED) != 0);
    a->setChecked((item.flags & MF_CHECKED) != 0);
    const UINT id = item.id;
    a->setData(id);
    QObject::connect(a, &QAction::triggered, q, [window, id] {
      if (window == nullptr) return;
      if (CWnd* w = mfc::wndAtOrAbove(window)) w->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
  }
}

// A menu bar's look is the application's; its keyboard navigation is the layer's. Qt's own
// (Alt pressed and released) would bypass the window's key messages, so it is on only while the
// layer puts the bar in menu mode and while the bar is in it (the arrows, Enter, Esc, and Alt to
// leave it, as on Windows).
class MenuBarStyle : public QProxyStyle {
 public:
  explicit MenuBarStyle(QMenuBar* bar) : bar_(bar) { setParent(bar); }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return entering || (bar_ != nullptr && bar_->hasFocus());
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
  // In menu mode the highlighted menu looks as an open one does (the style marks only that).
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuBarItem && bar_ != nullptr && widget == bar_ && bar_->hasFocus() &&
        (option->state & State_Selected)) {
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QStyleOptionMenuItem shown(*item);
        shown.state |= State_Sunken;
        QProxyStyle::drawControl(element, &shown, painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  bool entering = false;

 private:
  QPointer<QMenuBar> bar_;
};

// The letter after a single '&' of a caption (0 for none), and the caption as Qt shows it
// without a mnemonic of its own ("&&" stays a literal '&').
QChar mnemonicOf(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return QChar(caption[i + 1]).toUpper();
  }
  return QChar();
}

QString barCaption(const std::string& caption) {
  QString out;
  const QString text = mfc::toQ(caption.c_str());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += QStringLiteral("&&");
      ++i;
    }
  }
  return out;
}

// Qt may end the bar's keyboard mode (a highlight taken away) and leave it the focus: the keys
// would go to an unlit bar. Once nothing is highlighted nor open, the keyboard goes back.
class BarKeeper : public QObject {
 public:
  explicit BarKeeper(QMenuBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if ((e->type() == QEvent::Paint || e->type() == QEvent::FocusIn) && unlit()) {
      QMetaObject::invokeMethod(
          this, [this] { if (unlit()) mfc::leaveMenuMode(bar_); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool unlit() const {
    return bar_ != nullptr && bar_->hasFocus() && bar_->activeAction() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
  }
  QPointer<QMenuBar> bar_;
};

class BarPlacer : public QObject {
 public:
  explicit BarPlacer(QMenuBar* bar) : QObject(bar), bar_(bar) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) place();
    return false;
  }
  void place() {
    if (QWidget* p = bar_->parentWidget()) bar_->setGeometry(0, 0, p->width(), bar_->sizeHint().height());
  }

 private:
  QMenuBar* bar_;
};

}  // namespace

CMenu* mfc::setMenuBar(CWnd* window, UINT menuId) {
  QWidget* w = window != nullptr ? window->widget() : nullptr;
  if (w == nullptr) return nullptr;
  auto menu = std::make_unique<CMenu>();
  if (!menu->LoadMenu(menuId)) return nullptr;
  MenuBar& mb = menuBars()[window->m_hWnd];
  if (mb.bar) delete mb.bar;
  mb.menu = std::move(menu);
  mb.window = w;
  auto* bar = new QMenuBar(w);
  bar->setStyle(new MenuBarStyle(bar));
  new BarKeeper(bar);
  mb.bar = bar;
  CMenu* model = mb.menu.get();
  for (int i = 0; i < model->GetMenuItemCount(); ++i) {
    QMenu* top = bar->addMenu(barCaption(model->items()[static_cast<size_t>(i)].text));
    QPointer<QWidget> target = w;
    QObject::connect(top, &QMenu::aboutToShow, top, [top, model, i, target] {
      if (i < model->GetMenuItemCount()) fillMenu(top, model->items()[static_cast<size_t>(i)].items, target);
    });
  }
  const HWND key = window->m_hWnd;
  QObject::connect(w, &QObject::destroyed, [key] { menuBars().erase(key); });
  auto* placer = new BarPlacer(bar);
  w->installEventFilter(placer);
  placer->place();
  bar->show();
  bar->raise();
  return model;
}

bool mfc::enterMenuMode(CWnd* window, UINT letter) {
  if (window == nullptr) return false;
  auto it = menuBars().find(window->m_hWnd);
  if (it == menuBars().end() || !it->second.bar || !it->second.bar->isVisible() || !it->second.bar->isEnabled()) return false;
  QMenuBar* bar = it->second.bar;
  const QList<QAction*> actions = bar->actions();
  const std::vector<MenuItem>& items = it->second.menu->items();
  QAction* chosen = nullptr;
  for (int i = 0; i < actions.size() && i < static_cast<int>(items.size()); ++i) {
    if (!actions[i]->isEnabled() || !actions[i]->isVisible()) continue;
    if (letter == 0 ? chosen == nullptr : mnemonicOf(items[static_cast<size_t>(i)].text) == QChar(static_cast<char16_t>(letter)))
      chosen = actions[i];
  }
  if (chosen == nullptr) return false;
  // Leaving menu mode gives the keyboard back to the control that had it. A window whose focused
  // control was hidden (a full screen hides the button row) has none in Qt, where Windows keeps
  // the keyboard on the window: the window itself takes it, else the bar would keep it after Esc.
  QWidget* top = bar->window();
  if (QWidget* f = QApplication::focusWidget(); (f == nullptr || f->window() != top) && top->isActiveWindow())
    top->setFocus(Qt::OtherFocusReason);
  if (!bar->hasFocus()) {
    QWidget* f = QApplication::focusWidget();
    it->second.before = f != nullptr && f->window() == top ? f : nullptr;
  }
  // Qt reaches the bar's keyboard mode from an open menu left by Esc: open the menu, leave it, and
  // the bar has the keyboard with that menu highlighted.
  auto* style = static_cast<MenuBarStyle*>(bar->style());
  style->entering = true;
  bar->setActiveAction(chosen);
  if (QWidget* popup = QApplication::activePopupWidget()) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &esc);
  }
  style->entering = false;
  if (!bar->hasFocus()) return false;
  // A letter opens its menu, as Down does in menu mode.
  if (letter != 0) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &down);
  }
  return true;
}

void mfc::leaveMenuMode(QMenuBar* bar) {
  if (bar == nullptr || !bar->hasFocus()) return;
  // Esc is Qt's way out of the bar's keyboard mode (the highlight goes, the focus goes back).
  if (bar->activeAction() != nullptr && QApplication::activePopupWidget() == nullptr) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &esc);
  }
  if (bar->activeAction() != nullptr) bar->setActiveAction(nullptr);
  QWidget* top = bar->window();
  QWidget* f = QApplication::focusWidget();
  if (f != nullptr && f != bar) return;
  QWidget* back = nullptr;
  for (auto& [hwnd, mb] : menuBars())
    if (mb.bar == bar) back = mb.before;
  if (back == nullptr || back->window() != top || !back->isVisible() || !back->isEnabled()) back = top;
  back->setFocus(Qt::MenuBarFocusReason);
  if (bar->hasFocus()) bar->clearFocus();
}

void mfc::leaveMenus() {
  // Each close hands the keyboard to the menu below it; a bounded walk, as a menu's close may
  // open nothing else.
  for (int i = 0; i < 16; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) break;
    popup->close();
  }
  QWidget* top = QApplication::activeWindow();
  if (top == nullptr) return;
  for (QMenuBar* bar : top->findChildren<QMenuBar*>()) {
    if (bar->hasFocus())
      leaveMenuMode(bar);
    else if (bar->activeAction() != nullptr)
      bar->setActiveAction(nullptr);
  }
}

CMenu* mfc::menuBarOf(const CWnd* window) {
  if (window == nullptr) return nullptr;
  auto it = menuBars().find(window->m_hWnd);
  return it == menuBars().end() ? nullptr : it->second.menu.get();
}

int mfc::menuBarHeight(const CWnd* window) {
  if (window == nullptr) return 0;
  auto it = menuBars().find(window->m_hWnd);
  if (it == menuBars().end() || !it->second.bar || it->second.bar->isHidden()) return 0;
  return it->second.bar->sizeHint().height();
}

UINT mfc::menuItemState(CMenu* menu, UINT item, UINT flags) {
  if (menu == nullptr) return static_cast<UINT>(-1);
  const auto& items = menu->items();
  if (flags & MF_BYPOSITION) return item < items.size() ? items[item].flags : static_cast<UINT>(-1);
  std::vector<const std::vector<MenuItem>*> todo{&items};
  while (!todo.empty()) {
    const auto* list = todo.back();
    todo.pop_back();
    for (const MenuItem& m : *list) {
      if (m.flags & MF_POPUP) todo.push_back(&m.items);
      else if ((m.flags & MF_SEPARATOR) == 0 && m.id == item) return m.flags;
    }
  }
  return static_cast<UINT>(-1);
}

// --- stacking and frames ---------------------------------------------------------------------

namespace {
// A shown window's frame and stacking change on its native window as it stands: QWidget's own
// way (setWindowFlag) takes the window down and maps it again, and the X input focus, gone with
// the unmapped window, is left where Qt sees no active window: keys and menu mode are lost until
// a click. The window system's hints (_MOTIF_WM_HINTS, _NET_WM_STATE) are rewritten in place
// instead; a window manager redraws the frame from them.
void setFlag(QWidget* w, Qt::WindowType flag, bool on) {
  if (w == nullptr) return;
  Qt::WindowFlags f = w->windowFlags();
  f.setFlag(flag, on);
  if (f == w->windowFlags()) return;
  QWindow* native = w->testAttribute(Qt::WA_WState_Created) ? w->windowHandle() : nullptr;
  if (native == nullptr) {
    w->setWindowFlags(f);
    return;
  }
  w->overrideWindowFlags(f);
  native->setFlags(f);
}
}  // namespace

void mfc::setTopmost(CWnd* window, bool on) {
  if (window != nullptr) setFlag(window->widget(), Qt::WindowStaysOnTopHint, on);
}

bool mfc::isTopmost(const CWnd* window) {
  QWidget* w = window != nullptr ? window->widget() : nullptr;
  return w != nullptr && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

void mfc::setFrameless(CWnd* window, bool on) {
  if (window == nullptr) return;
  setFlag(window->widget(), Qt::FramelessWindowHint, on);
  auto it = menuBars().find(window->m_hWnd);
  if (it != menuBars().end() && it->second.bar) it->second.bar->setVisible(!on);
}

bool mfc::isFrameless(const CWnd* window) {
  QWidget* w = window != nullptr ? window->widget() : nullptr;
  return w != nullptr && (w->windowFlags() & Qt::FramelessWindowHint);
}
