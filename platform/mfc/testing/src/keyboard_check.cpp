// The keyboard check: what of a dialog, as its class made it, a user cannot drive by keys. It reads
// the message maps and the dialog's overrides, and where that leaves the answer open it drives the
// dialog by the same input the user gives and looks at what followed: the layer's own input
// (mfc::simulate) for what the maps decide, and on an X server the server's keys (XTEST, through
// xdotool) for what only a person's keys show: the tab order, the X input focus, held keys, menu
// mode, the context-menu keys and what a page keeps of what was typed.
#include <mfc/simulate.h>

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <mfc/app.h>
#include <mfc/check_boxes.h>
#include <mfc/prompt.h>
#include <mfc/sight.h>
#include <testsupport/x_server.h>

#include "internal.h"

#if !defined(__GXX_ABI_VERSION)
#error "the keyboard check reads virtual function tables as the Itanium C++ ABI lays them out"
#endif


namespace mfc::simulate {

namespace {

namespace x11 = testsupport::x11;

// The messages delivered while it lives.
struct Watch {
  std::vector<Delivered> log;
  Watch() { watchMessages(&log, true); }
  ~Watch() { watchMessages(&log, false); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

// The menus and dialogs the program asks for while it lives (it stands between the program and the
// installed prompt service, which still answers).
class PromptWatch : public PromptService {
 public:
  PromptWatch() : inner_(&prompts()) { setPromptService(this); }
  ~PromptWatch() override { setPromptService(inner_); }
  int messageBox(const MessageBoxRequest& r) override { return inner_->messageBox(r); }
  std::optional<std::string> chooseFile(const FileRequest& r) override { return inner_->chooseFile(r); }
  std::optional<std::string> chooseFolder(const FolderRequest& r) override { return inner_->chooseFolder(r); }
  UINT popupMenu(const MenuRequest& r) override {
    ++menus;
    return inner_->popupMenu(r);
  }
  void modalShown(CDialog& d) override {
    ++dialogs;
    inner_->modalShown(d);
  }
  int menus = 0;
  int dialogs = 0;

 private:
  PromptService* inner_;
};

// Key events that reached the program from the window system (counted once, at its window).
class KeyCounter : public QObject {
 public:
  KeyCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~KeyCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if ((e->type() == QEvent::KeyRelease || e->type() == QEvent::KeyPress) && o->isWindowType() && e->spontaneous())
      ++(e->type() == QEvent::KeyRelease ? releases : presses);
    return false;
  }
  int presses = 0;
  int releases = 0;
};

// Button releases the X server sent the program, whatever window they went to (a window a modal
// dialog blocks gets no Qt event for them).
class ButtonCounter : public QAbstractNativeEventFilter {
 public:
  ButtonCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~ButtonCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // An xcb event's first byte is its type (the top bit marks a sent one): 5 is a core
    // ButtonRelease; Qt takes the pointer by XInput 2, whose events come as generic events (35)
    // with their own type at byte 8, 5 again for XI_ButtonRelease.
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* bytes = static_cast<const uint8_t*>(message);
    uint16_t xiType = 0;
    std::memcpy(&xiType, bytes + 8, sizeof xiType);
    if ((bytes[0] & 0x7f) == 5 || ((bytes[0] & 0x7f) == 35 && xiType == 5)) ++releases;
    return false;
  }
  int releases = 0;
};

bool onXServer() {
  static const bool x = QGuiApplication::platformName() == "xcb" && x11::available();
  return x;
}

// Keys through the X server ("Tab", "shift+F10", "ctrl+a Delete"): returns once the program has the
// release of each, or false when they did not come (the keyboard is elsewhere).
bool xKeys(const std::string& names) {
  int expected = 1;
  for (char ch : names) expected += ch == '+' || ch == ' ' ? 1 : 0;
  KeyCounter counter;
  x11::keys(names, 0);  // the releases are waited for below: no pause of xdotool's own is needed
  const bool came = pumpUntil([&] { return counter.releases >= expected; }, 700);
  processEvents(5);  // what the releases set off
  return came;
}

// Presses a key `count` times through the server at once; `moves` gets where the focus went at each
// move, mapped by `where` (a press that moves nothing adds nothing). False when not every release
// came.
bool xPresses(const std::string& key, int count, const std::function<QWidget*(QWidget*)>& where,
              std::vector<QWidget*>* moves) {
  int each = 1;
  for (char ch : key) each += ch == '+' ? 1 : 0;
  KeyCounter counter;
  const QMetaObject::Connection c = QObject::connect(
      qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) { moves->push_back(now != nullptr ? where(now) : nullptr); });
  std::string names;
  for (int i = 0; i < count; ++i) names += key + " ";
  x11::keys(names, 0);  // they wait in the program's queue until the releases are pumped below
  const bool came = pumpUntil([&] { return counter.releases >= each * count; }, 700);
  processEvents(5);
  QObject::disconnect(c);
  return came;
}

unsigned long xIdOf(const QWidget* top) { return top != nullptr ? static_cast<unsigned long>(top->winId()) : 0; }

// The window of the program that has the X input focus, named for a finding.
std::string xFocusName(unsigned long focus) {
  if (focus == 0) return "no window has it";
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->testAttribute(Qt::WA_WState_Created) || xIdOf(w) != focus) continue;
    auto* d = dynamic_cast<CDialog*>(windowOf(w));
    return d != nullptr ? "window " + std::to_string(d->templateId()) + " has it" : "another window of the program has it";
  }
  return "a window of no program here has it";
}

// The X input focus is in the window, and Qt's focus too.
bool xFocusIn(QWidget* top, int timeoutMs) {
  return pumpUntil(
      [&] {
        // A window with nothing to focus has the keyboard itself.
        QWidget* f = QApplication::focusWidget();
        const bool qt = f != nullptr ? f == top || top->isAncestorOf(f) : QApplication::activeWindow() == top;
        // Qt's focus window follows the server's focus events; the server is asked once it agrees.
        return qt && QGuiApplication::focusWindow() == top->windowHandle() && x11::inputFocus() == xIdOf(top);
      },
      timeoutMs);
}

// A window's message map (protected in CWnd: read through a derived class's view of the member).
struct MapReader : CWnd {
  static const MsgMap* of(const CWnd* w) {
    return w != nullptr ? (w->*static_cast<const MsgMap* (CWnd::*)() const>(&MapReader::GetMessageMap))() : nullptr;
  }
};

// Entries of the window's own class and its bases up to the layer's CDialog / CWnd (whose entries,
// IDOK -> OnOK and the like, are the default every dialog has).
template <typename F>
bool anyOwnEntry(const CWnd* w, F match) {
  const MsgMap* stop1 = CDialog::GetThisMessageMap();
  for (const MsgMap* map = MapReader::of(w); map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    if (map == stop1) break;
    for (const MsgEntry* e = map->entries; e != nullptr && e->sig != Sig::End; ++e)
      if (match(*e)) return true;
  }
  return false;
}

// Whether the owner's map or the control's own class (reflection) takes notification `code`.
bool notified(const CWnd* owner, const CWnd* control, UINT code, UINT id) {
  return owner->handlesNotify(code, id) || (control != nullptr && control->reflectsNotify(code));
}
// Whether the window maps the command (a menu item or a button's BN_CLICKED) of `id`.
bool handlesCommand(const CWnd* owner, UINT id) {
  return anyOwnEntry(owner, [&](const MsgEntry& e) {
    return e.message == WM_COMMAND && e.code == 0 && (e.sig == Sig::Command || e.sig == Sig::CommandRange) &&
           id >= e.firstId && id <= e.lastId;
  });
}
bool handlesMessage(const CWnd* w, UINT message) {
  return anyOwnEntry(w, [&](const MsgEntry& e) { return e.message == message; });
}

// Whether the dialog's class overrides a virtual function of CDialog: its table's slot differs
// from a plain CDialog's. A pointer to a virtual member holds 1 + the byte offset of its slot.
template <typename Pmf>
bool overrides(const CDialog& d, Pmf pmf) {
  struct Rep {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  static_assert(sizeof(Pmf) == sizeof(Rep));
  Rep rep{};
  std::memcpy(&rep, &pmf, sizeof rep);
  if ((rep.ptr & 1u) == 0) return false;  // not virtual
  const std::size_t slot = (rep.ptr - 1) / sizeof(void*);
  static const CDialog plain(0);
  auto table = [](const CDialog& x) { return *reinterpret_cast<void* const* const*>(&x); };
  return table(d)[slot] != table(plain)[slot];
}

Kind kindOf(const CWnd* c) {
  const WidgetRecord* r = recordOf(c);
  return r != nullptr ? r->kind : Kind::Frame;
}
// The object that receives the control's messages (a member bound with DDX_Control).
CWnd* receiverOf(CWnd* c) {
  WidgetRecord* r = recordOf(c);
  return r != nullptr && r->current != nullptr ? r->current : c;
}

bool usable(const CWnd* c) {
  const QWidget* w = c != nullptr ? c->widget() : nullptr;
  return w != nullptr && w->isVisible() && w->isEnabled();
}

std::string line(const char* rule, const CDialog& d, int control, const std::string& what) {
  return std::string(rule) + " " + std::to_string(d.templateId()) + " " + std::to_string(control) + ": " + what;
}

std::string describeFocus() {
  QWidget* f = QApplication::focusWidget();
  if (f == nullptr) return "no control of the program has it";
  CWnd* w = windowOf(f);
  auto* d = w != nullptr ? dynamic_cast<CDialog*>(windowOf(f->window())) : nullptr;
  std::string where = d != nullptr ? "window " + std::to_string(d->templateId()) : "another window";
  return "it stays in " + where;
}

// What the user sees of the dialog's other controls: text, check, enabled and shown.
std::vector<std::string> seen(CDialog& d, const CWnd* except) {
  std::vector<std::string> out;
  for (CWnd* c : d.controls()) {
    if (c == except || c->widget() == nullptr) continue;
    std::string s = std::to_string(c->GetDlgCtrlID()) + " \"" + std::string(c->GetWindowTextString().GetString()) + "\"";
    if (auto* b = qobject_cast<QAbstractButton*>(c->widget()); b != nullptr && b->isCheckable())
      s += b->isChecked() ? " checked" : " unchecked";
    if (!c->widget()->isEnabled()) s += " disabled";
    if (!c->widget()->isVisibleTo(d.widget())) s += " hidden";
    out.push_back(std::move(s));
  }
  return out;
}

// The keyboard goes to the window: it is made active and the control (or the window) focused.
bool giveKeyboard(CDialog& d, CWnd* control) {
  QWidget* top = d.widget();
  if (top == nullptr) return false;
  top->activateWindow();
  QWidget* target = control != nullptr && control->widget() != nullptr ? control->widget() : top;
  target->setFocus(Qt::OtherFocusReason);
  return pumpUntil([&] { return QApplication::activeWindow() == top; }, 500);
}

bool closedOrEnded(CDialog& d) {
  return d.ended() || d.widget() == nullptr || !d.widget()->isVisible();
}

// --- the rules ------------------------------------------------------------------------------------

// A top-level window takes the keyboard when it is shown: on an X server the server's input focus,
// where a person's keys go.
void focusRule(CDialog& d, std::vector<std::string>* faults) {
  QWidget* top = d.widget();
  if (onXServer()) {
    if (!xFocusIn(top, 1000))
      faults->push_back(line("focus", d, 0, "shown without the X input focus: " + xFocusName(x11::inputFocus()) +
                                                "; Qt's focus: " + describeFocus()));
    return;
  }
  auto holds = [&] {
    QWidget* f = QApplication::focusWidget();
    return QApplication::activeWindow() == top && f != nullptr && (f == top || top->isAncestorOf(f));
  };
  if (!pumpUntil(holds, 200))
    faults->push_back(line("focus", d, 0, "shown without the keyboard focus: " + describeFocus()));
}

// A report list or tree whose click handler takes the row (or the item under the cursor) while no
// selection change keeps it current: the row chosen by the arrows is not the row acted on.
void listRule(CDialog& d, std::vector<std::string>* faults) {
  for (CWnd* c : d.controls()) {
    const Kind kind = kindOf(c);
    if (kind != Kind::Report && kind != Kind::Tree) continue;
    const UINT id = static_cast<UINT>(c->GetDlgCtrlID());
    CWnd* control = receiverOf(c);
    if (!notified(&d, control, NM_CLICK, id)) continue;
    const bool tree = kind == Kind::Tree;
    const UINT change = tree ? TVN_SELCHANGED : LVN_ITEMCHANGED;
    if (notified(&d, control, change, id) || notified(&d, control, tree ? TVN_SELCHANGING : LVN_ITEMCHANGING, id))
      continue;
    const char* changeName = tree ? "TVN_SELCHANGED" : "LVN_ITEMCHANGED";
    const bool boxes = recordOf(c) != nullptr && (recordOf(c)->flags & kCheckBoxes) != 0;
    const bool keys = notified(&d, control, tree ? TVN_KEYDOWN : LVN_KEYDOWN, id);
    if (!boxes || !keys) {
      faults->push_back(line("list", d, static_cast<int>(id),
                             std::string("NM_CLICK takes the ") + (tree ? "item" : "row") + " clicked and no " +
                                 changeName + " keeps it current: one chosen by the keys is not the one acted on"));
      continue;
    }
    // A check-box control ticked by click and by Space: a fault only where the click also takes the
    // item for the dialog. Compared: the dialog after a click on one item and the arrow to the next,
    // and after a click on that next one.
    if (!usable(c)) continue;
    std::vector<std::string> byKeys, byClick;
    if (tree) {
      auto* t = static_cast<CTreeCtrl*>(c);
      HTREEITEM a = t->GetRootItem();
      HTREEITEM b = a != nullptr ? t->GetNextVisibleItem(a) : nullptr;
      if (b == nullptr || !clickTreeItem(t, a)) continue;
      processEvents(10);
      key(&d, VK_DOWN);
      processEvents(10);
      if (t->GetSelectedItem() != b) continue;
      byKeys = seen(d, c);
      if (!clickTreeItem(t, b)) continue;
      processEvents(10);
      byClick = seen(d, c);
    } else {
      auto* l = static_cast<CListCtrl*>(c);
      if (l->GetItemCount() < 2 || !clickListItem(l, 0)) continue;
      processEvents(10);
      key(&d, VK_DOWN);
      processEvents(10);
      byKeys = seen(d, c);
      if (!clickListItem(l, 1)) continue;
      processEvents(10);
      byClick = seen(d, c);
    }
    for (size_t i = 0; i < byKeys.size() && i < byClick.size(); ++i) {
      if (byKeys[i] == byClick[i]) continue;
      faults->push_back(line("list", d, static_cast<int>(id),
                             std::string("the ") + (tree ? "item" : "row") + " the arrows choose is not taken up (no " +
                                 changeName + "): control " + byKeys[i] + " after the arrow, " + byClick[i] +
                                 " after a click on it"));
      break;
    }
  }
}

// Enter in a top-level dialog sends IDOK (or its default button's command). Where nothing of the
// dialog's own takes it, CDialog::OnOK ends the dialog as confirmed with nothing done.
void enterRule(CDialog& d, std::vector<std::string>* faults) {
  int target = IDOK;
  for (CWnd* c : d.controls())
    if (kindOf(c) == Kind::DefButton) target = c->GetDlgCtrlID();
  CWnd* item = d.GetDlgItem(target);
  if (item != nullptr && !item->IsWindowEnabled()) return;  // Enter does nothing
  if (target != IDOK) return;  // a default button of its own: its command is the dialog's action
  if (item != nullptr && item->widget() != nullptr) return;  // its IDOK button: Enter is that button
  if (handlesCommand(&d, IDOK) || overrides(d, &CDialog::OnOK)) return;
  // Enter where the user types or chooses: edits, drop-downs, check boxes.
  std::vector<CWnd*> places;
  for (CWnd* c : d.controls()) {
    switch (kindOf(c)) {
      case Kind::Edit:
      case Kind::Password:
      case Kind::Combo:
      case Kind::DropList:
      case Kind::Check:
        if (usable(c)) places.push_back(c);
        break;
      default:
        break;
    }
  }
  // Without them: the first other control that takes the keyboard and is no push button (Enter on
  // a push button clicks it); with none, Enter reaches only buttons.
  for (CWnd* c : places.empty() ? d.controls() : std::vector<CWnd*>{}) {
    const Kind k = kindOf(c);
    if (k == Kind::Button || k == Kind::DefButton || k == Kind::Static || k == Kind::GroupBox || k == Kind::Frame ||
        k == Kind::Progress || !usable(c) || c->widget()->focusPolicy() == Qt::NoFocus)
      continue;
    places.push_back(c);
    break;
  }
  for (CWnd* c : places) {
    if (!giveKeyboard(d, c)) return;
    key(&d, VK_RETURN);
    processEvents(10);
    if (d.ended() && d.endResult() == IDOK) {
      faults->push_back(line("enter", d, c->GetDlgCtrlID(),
                             "Enter ends the dialog as confirmed (IDOK) and no action of its own runs: no IDOK "
                             "button, no default button, no OnOK of its own"));
      if (!d.isModal() && d.widget() != nullptr) d.widget()->show();  // a tool window stays for the rest
      return;
    }
  }
}

// A top-level window must be closable without a window manager: by Esc or by a button of its own.
void closeRule(CDialog& d, std::vector<std::string>* faults) {
  for (int id : {IDCANCEL, IDOK})
    if (usable(d.GetDlgItem(id))) return;
  // A main window's menu bar holds its exit.
  if (auto* bar = d.widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly); bar != nullptr && !bar->actions().isEmpty())
    return;
  // Esc sends IDCANCEL; nothing of the dialog's own in between: CDialog::OnCancel ends it.
  if (!overrides(d, &CDialog::PreTranslateMessage) && !handlesCommand(&d, IDCANCEL) &&
      !overrides(d, &CDialog::OnCancel))
    return;
  if (giveKeyboard(d, nullptr)) {
    key(&d, VK_ESCAPE);
    processEvents(10);
  }
  if (closedOrEnded(d)) return;
  // A button whose caption says it closes the window, pressed.
  static const char* const kCloseWords[] = {"退出", "关闭", "取消", "返回", "Exit", "Close", "Cancel"};
  for (CWnd* c : d.controls()) {
    if (kindOf(c) != Kind::Button && kindOf(c) != Kind::DefButton) continue;
    if (!usable(c)) continue;
    const std::string text = c->GetWindowTextString().GetString();
    bool closes = false;
    for (const char* w : kCloseWords) closes = closes || text.find(w) != std::string::npos;
    if (!closes) continue;
    clickControl(&d, c->GetDlgCtrlID());
    processEvents(10);
    if (closedOrEnded(d)) return;
  }
  faults->push_back(line("close", d, 0, "no button ends it and Esc does not: without a window manager it cannot be closed"));
}

// A push button whose own class acts on the mouse's press and release: Space and Enter, which
// click, do nothing there.
void pressRule(CDialog& d, std::vector<std::string>* faults) {
  for (CWnd* c : d.controls()) {
    if (kindOf(c) != Kind::Button && kindOf(c) != Kind::DefButton) continue;
    CWnd* button = receiverOf(c);
    if (!handlesMessage(button, WM_LBUTTONDOWN) || !handlesMessage(button, WM_LBUTTONUP)) continue;
    if (handlesCommand(&d, static_cast<UINT>(c->GetDlgCtrlID()))) continue;
    faults->push_back(line("press", d, c->GetDlgCtrlID(),
                           "acts on the mouse's press and release only: no key presses it"));
  }
}


// --- rules by the X server's keys -----------------------------------------------------------------

bool controlKind(Kind k) {
  switch (k) {
    case Kind::Static:
    case Kind::GroupBox:
    case Kind::Frame:
    case Kind::Progress:
    case Kind::Spin: return false;
    default: return true;
  }
}

// The control of the layer a widget is part of: itself or the nearest recorded control above it.
QWidget* controlOf(QWidget* w, const QWidget* top) {
  for (; w != nullptr && w != top; w = w->parentWidget()) {
    if (w->isWindow()) return nullptr;
    if (WidgetRecord* r = recordOf(w); r != nullptr && r->widget == w && dynamic_cast<WindowWidget*>(w) == nullptr)
      return controlKind(r->kind) ? w : nullptr;
  }
  return nullptr;
}

// The dialog a widget lies in (its own window of the layer, a child dialog or the top-level one).
CDialog* dialogOf(QWidget* w) {
  for (; w != nullptr; w = w->parentWidget())
    if (auto* d = dynamic_cast<CDialog*>(windowOf(w)); d != nullptr && d->widget() == w) return d;
  return nullptr;
}

int idOf(QWidget* control) {
  WidgetRecord* r = recordOf(control);
  return r != nullptr ? static_cast<int>(r->id) : 0;
}

bool takesTab(const QWidget* w) {
  if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return true;
  for (QWidget* c : w->findChildren<QWidget*>())
    if (recordOf(c) == nullptr && c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
      return true;
  return false;
}

// The visible, enabled tab stops in a dialog, child dialogs' included, in the order of its window's
// focus chain.
std::vector<QWidget*> tabStops(QWidget* dialog) {
  QWidget* top = dialog->window();
  std::set<QWidget*> all;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (w->window() != top || !w->isVisible() || !w->isEnabled() || controlOf(w, top) != w || !takesTab(w)) continue;
    all.insert(w);
  }
  std::vector<QWidget*> ordered;
  std::set<QWidget*> placed;
  for (QWidget* w = top->nextInFocusChain(); w != nullptr && w != top; w = w->nextInFocusChain()) {
    QWidget* c = controlOf(w, top);
    if (c != nullptr && all.count(c) && placed.insert(c).second) ordered.push_back(c);
  }
  for (QWidget* w : all)  // outside the chain: never reached by Tab
    if (placed.insert(w).second) ordered.push_back(w);
  return ordered;
}

// Radio buttons of one parent are one stop for the order (the arrows move within them).
const void* unitOf(QWidget* stop) {
  return qobject_cast<QRadioButton*>(stop) != nullptr ? static_cast<const void*>(stop->parentWidget()) : stop;
}

std::string named(QWidget* stop, CDialog& d) {
  std::string s = "control " + std::to_string(idOf(stop));
  if (CDialog* owner = dialogOf(stop->parentWidget()); owner != nullptr && owner != &d)
    s += " of child dialog " + std::to_string(owner->templateId());
  return s;
}

// The keyboard is in the window, for the server's keys: the control focused and the X input focus
// in its window.
bool keyboardOn(QWidget* control) {
  QWidget* top = control->window();
  control->setFocus(Qt::OtherFocusReason);
  processEvents(0);
  // Qt's focus window follows the server's focus events: while it is this window the keys come here.
  const bool inQt = QApplication::activeWindow() == top && QGuiApplication::focusWindow() == top->windowHandle();
  if (!inQt && !xFocusIn(top, 300)) {
    top->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
    if (!xFocusIn(top, 1000)) return false;
  }
  return pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return f != nullptr && (f == control || control->isAncestorOf(f));
      },
      300);
}

// Tab from the first tab stop visits each tab stop once and comes back; Shift+Tab the same way
// back. Then no stop may lie under another window of the program (judged by the stacking at its
// centre, which the server reports for top-level windows).
// Presses of Tab sent at once, and presses one control may keep before Tab counts as unable to
// leave it.
constexpr int kTabBatch = 8;
constexpr int kStuckPresses = 4;

// The stops the layer's own Tab goes through in the window of `within`, those inside it.
std::vector<QWidget*> layerTabStops(QWidget* within) {
  QWidget* top = within->window();
  std::vector<QWidget*> out;
  QWidget* first = nextTabStop(top, nullptr, true);
  for (QWidget* w = first; w != nullptr && out.size() < 1000;) {
    if (w == within || within->isAncestorOf(w)) out.push_back(w);
    w = nextTabStop(top, w, true);
    if (w == first) break;
  }
  return out;
}

// Where a window covers some of its controls (a full screen, an enlarged list): Tab and
// Shift+Tab round the window, the arrows, and Space where no control has the focus, pressed through
// the server. Neither the focus nor any message of those keys reaches a control out of sight:
// the layer keeps its own keys out, and a page that acts on keys itself must too.
void coveredKeys(CDialog& d, size_t stops, std::vector<std::string>* faults) {
  QWidget* top = d.widget();
  struct Unseen {
    int id;
    HWND owner;
  };
  std::map<HWND, Unseen> unseen;
  bool covers = false;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    WidgetRecord* r = recordOf(w);
    if (r == nullptr || r->widget != w || w->window() != top || !controlKind(r->kind) || !mfc::outOfSight(w)) continue;
    CDialog* owner = dialogOf(w->parentWidget());
    unseen[r->hwnd] = {static_cast<int>(r->id), owner != nullptr ? owner->m_hWnd : nullptr};
    covers = covers || (w->isVisible() && mfc::coverOf(w) != nullptr);
  }
  if (!covers) return;
  QWidget* f = QApplication::focusWidget();
  if (!keyboardOn(f != nullptr && f->window() == top ? f : top)) return;
  std::set<int> reported;
  auto report = [&](int id, const std::string& what) {
    if (reported.insert(id).second)
      faults->push_back(line("covered", d, id, "control " + std::to_string(id) + ", which the windows above it hide wholly, " + what));
  };
  Watch watch;
  const QMetaObject::Connection c = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
    QWidget* control = now != nullptr && now->window() == top ? controlOf(now, top) : nullptr;
    if (control != nullptr && mfc::outOfSight(control)) report(idOf(control), "takes the focus");
  });
  const int n = static_cast<int>(std::min<size_t>(stops + 1, 12));
  std::vector<QWidget*> moves;
  auto same = [](QWidget* w) { return w; };
  xPresses("Tab", n, same, &moves);
  xPresses("shift+Tab", n, same, &moves);
  xKeys("Left Right");
  if (QApplication::focusWidget() == nullptr || QApplication::focusWidget() == top) xKeys("space");
  QObject::disconnect(c);
  for (const Delivered& m : watch.log) {
    const Unseen* u = nullptr;
    const bool key = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN || m.message == WM_CHAR;
    if (auto it = unseen.find(m.hwnd); key && it != unseen.end()) {
      u = &it->second;  // a key to the control itself
    } else if ((m.message == WM_COMMAND || m.message == WM_HSCROLL || m.message == WM_VSCROLL) && m.lParam != 0) {
      if (auto from = unseen.find(reinterpret_cast<HWND>(m.lParam)); from != unseen.end()) u = &from->second;
    } else if (m.message == WM_NOTIFY) {
      for (const auto& [hwnd, x] : unseen)
        if (x.owner == m.hwnd && x.id == static_cast<int>(m.from)) u = &x;
    }
    if (u == nullptr) continue;
    const std::string what = m.message == WM_COMMAND ? "sent its command"
                             : m.message == WM_NOTIFY ? "sent notification " + std::to_string(static_cast<int>(m.code))
                             : key                    ? "got key message " + std::to_string(m.message)
                                                      : "sent a scroll";
    report(u->id, what + " for the keys pressed: the keyboard reaches what the user cannot see");
  }
}

void tabRule(CDialog& d, std::vector<std::string>* faults, bool tab, bool covered) {
  QWidget* top = d.widget()->window();
  const std::vector<QWidget*> stops = tabStops(d.widget());
  if (covered) {
    // Out of sight in its own window (the layer's one definition): the layer's Tab must not stop
    // there, nor the focus stay.
    for (QWidget* s : layerTabStops(d.widget())) {
      if (!mfc::outOfSight(s)) continue;
      faults->push_back(line("covered", d, idOf(s),
                             "a tab stop (" + named(s, d) + ") that the windows above it in its window hide wholly: "
                             "the keyboard reaches what the user cannot see"));
    }
    if (QWidget* f = top->focusWidget(); f != nullptr && (f == d.widget() || d.widget()->isAncestorOf(f))) {
      QWidget* c = controlOf(f, top);
      if (c != nullptr && mfc::outOfSight(c))
        faults->push_back(line("covered", d, idOf(c),
                               "the focus stays in " + named(c, d) + " while the windows above it hide it wholly"));
    }
    // Another window of the program over a stop, by the stacking at its centre.
    for (QWidget* s : stops) {
      if (mfc::outOfSight(s)) continue;  // judged above
      const QPoint at = s->mapToGlobal(s->rect().center());
      QWidget* hit = QApplication::widgetAt(at);
      if (hit == nullptr || hit == s || s->isAncestorOf(hit)) continue;
      std::string by;
      if (hit->window() != top) {
        CDialog* other = dialogOf(hit->window());
        by = other != nullptr ? "window " + std::to_string(other->templateId()) : "another window of the program";
      } else {
        CDialog* hd = dialogOf(hit);
        CDialog* sd = dialogOf(s->parentWidget());
        if (hd == nullptr || hd == sd || hd->widget()->isAncestorOf(s)) continue;  // its own window's label or frame
        by = "child dialog " + std::to_string(hd->templateId());
      }
      faults->push_back(line("covered", d, idOf(s),
                             "a tab stop (" + named(s, d) + ") that " + by + " lies over: the keyboard reaches what the user cannot see"));
    }
    if (d.widget() == top) coveredKeys(d, stops.size(), faults);
  }
  if (!tab || stops.size() < 2) return;
  std::set<QWidget*> set(stops.begin(), stops.end());
  auto stopOf = [&](QWidget* f) -> QWidget* {
    QWidget* c = controlOf(f, top);
    return c != nullptr && set.count(c) ? c : nullptr;
  };
  QWidget* first = stops.front();
  if (!keyboardOn(first)) return;  // the focus rule tells why
  std::vector<QWidget*> visited{first};
  std::set<const void*> reached{unitOf(first)};
  std::vector<QWidget*> stuck;  // stops Tab did not leave
  QWidget* at = first;
  int within = 0;  // presses that moved the focus inside `at`
  bool round = false, ended = false;
  auto nextAfter = [&](QWidget* from) -> QWidget* {
    auto it = std::find(stops.begin(), stops.end(), from);
    for (++it; it != stops.end(); ++it)
      if (!reached.count(unitOf(*it))) return *it;
    return nullptr;
  };
  // The focus moved to `m` by one press: a new stop, the first again (round) or one seen before.
  auto arrive = [&](QWidget* m) {
    if (m == nullptr || m == at) {
      ++within;
      return;
    }
    if (unitOf(m) == unitOf(at)) {  // the next radio button of the group
      at = m;
      return;
    }
    if (within > 0 && qobject_cast<QRadioButton*>(at) == nullptr)
      faults->push_back(line("tab", d, idOf(at),
                             named(at, d) + " takes " + std::to_string(within + 1) + " presses of Tab: it is one tab stop"));
    within = 0;
    if (unitOf(m) == unitOf(first)) {
      round = true;
    } else if (reached.count(unitOf(m))) {
      faults->push_back(line("tab", d, idOf(m),
                             "Tab comes back to " + named(m, d) + " and never to the first tab stop (" + named(first, d) + ")"));
      ended = true;
    } else {
      visited.push_back(m);
      reached.insert(unitOf(m));
    }
    at = m;
  };
  for (int budget = static_cast<int>(stops.size()) * 2 + 10; budget > 0 && !round && !ended;) {
    const int n = std::min(budget, kTabBatch);
    budget -= n;
    // Presses sent at once; where one of them moved nothing, they are pressed again one by one
    // from the same stop, to see which control kept them.
    QWidget* from = at;
    std::vector<QWidget*> moves;
    const bool came = xPresses("Tab", n, stopOf, &moves);
    bool stays = false;
    if (came && static_cast<int>(moves.size()) >= n) {
      for (QWidget* m : moves)
        if (!round && !ended) arrive(m);
    } else if (keyboardOn(from)) {
      at = from;
      for (int i = 0; i < n + kStuckPresses && !round && !ended; ++i) {
        if (!xKeys("Tab")) break;
        QWidget* before = at;
        const int inside = within;
        arrive(stopOf(QApplication::focusWidget()));
        if (at == before && within > inside && within >= kStuckPresses) {
          stays = true;
          break;
        }
      }
    }
    if (round || ended) break;
    QWidget* f = QApplication::focusWidget();
    if (x11::inputFocus() != xIdOf(top) || f == nullptr || f->window() != top) {
      faults->push_back(line("tab", d, idOf(at),
                             "Tab from " + named(at, d) + " takes the keyboard out of the window (" +
                                 xFocusName(x11::inputFocus()) + ")"));
      break;
    }
    if (!stays) continue;
    // Tab cannot leave where it is. Go on from the next stop.
    stuck.push_back(at);
    QWidget* next = nextAfter(at);
    if (next == nullptr || !keyboardOn(next)) break;
    visited.push_back(next);
    reached.insert(unitOf(next));
    at = next;
    within = 0;
    if (stuck.size() >= 3 && stuck.size() == visited.size() - 1) break;  // Tab moves nowhere here
  }
  // A window where Tab leaves no stop at all is one finding, else one per stop it cannot leave.
  if (stuck.size() >= 3 && stuck.size() == visited.size() - 1) {
    faults->push_back(line("tab", d, 0,
                           "Tab leaves none of the first " + std::to_string(stuck.size()) + " tab stops (from " +
                               named(first, d) + "): the window has no tab order"));
    return;
  }
  for (QWidget* s : stuck) faults->push_back(line("tab", d, idOf(s), "Tab cannot leave " + named(s, d) + ": it stays there"));
  if (!round) return;
  // Stops never reached: one finding per control of the window, one per child dialog never entered.
  std::map<CDialog*, std::vector<QWidget*>> missed;
  for (QWidget* s : stops)
    if (!reached.count(unitOf(s))) missed[dialogOf(s->parentWidget())].push_back(s);
  for (auto& [owner, list] : missed) {
    if (owner == &d || owner == nullptr) {
      for (QWidget* s : list) faults->push_back(line("tab", d, idOf(s), "a tab stop Tab never reaches (" + named(s, d) + ")"));
    } else {
      faults->push_back(line("tab", d, static_cast<int>(owner->templateId()),
                             std::to_string(list.size()) + " tab stops of child dialog " +
                                 std::to_string(owner->templateId()) + " are never reached by Tab (first: control " +
                                 std::to_string(idOf(list.front())) + ")"));
    }
  }
  // Shift+Tab: the same stops the other way (where Tab went its way).
  if (!stuck.empty() || visited.size() < 2 || !keyboardOn(first)) return;
  std::vector<QWidget*> moves;
  xPresses("shift+Tab", static_cast<int>(visited.size()) - 1, stopOf, &moves);
  size_t k = visited.size() - 1;
  const void* last = unitOf(first);
  for (QWidget* m : moves) {
    if (m != nullptr && unitOf(m) == last) continue;  // inside one stop
    if (m == nullptr || unitOf(m) != unitOf(visited[k])) {
      faults->push_back(line("tab", d, idOf(visited[k]),
                             "Shift+Tab goes to " + (m != nullptr ? named(m, d) : std::string("no tab stop")) +
                                 " where Tab came from " + named(visited[k], d)));
      return;
    }
    last = unitOf(m);
    if (--k == 0) return;
  }
  if (k > 0)
    faults->push_back(line("tab", d, idOf(visited[k]), "Shift+Tab does not reach " + named(visited[k], d) + " (it stays)"));
}

// How soon a held key repeats for the check and how often; a hold lasts until several repeats have
// reached the page, as a two-second hold with the server's default rate gives, or kHoldMs where
// they do not come.
constexpr int kRepeatDelayMs = 100;
constexpr int kRepeatsPerSecond = 40;
constexpr int kRepeatsHeld = 3;
constexpr int kHoldMs = 300;

struct Held {
  int downs = 0, ups = 0, fresh = 0, endTracks = 0, toggles = 0;
  qint64 ms = 0;  // how long it was held
  bool known = true;  // the state toggled was there to see (an item or row current)
  std::vector<Delivered> log;  // what the layer delivered meanwhile
  std::vector<std::string> opened;  // what the windows the hold opened took of it
};

// A key held through the server, as the windows it opens see it.
struct Hold {
  std::string key;
  QElapsedTimer since;
  bool released = false;
};

// Lets the held key go (once) and waits until the program has the release.
void releaseHold(Hold& h) {
  if (h.released) return;
  h.released = true;
  KeyCounter counter;
  x11::keyUp(h.key);
  pumpUntil([&] { return counter.releases > 0; }, 700);
  processEvents(5);
}

// Stands between the program and the installed prompt service while a key is held: a message box
// asked meanwhile is shown for real, with the key still down, and must stay open until the key is
// let go (then it gets the script's answer); a modal dialog opened meanwhile sees the rest of the
// hold and must not act on it. The script still answers everything.
class HoldPrompts : public PromptService {
 public:
  explicit HoldPrompts(Hold& h, std::vector<std::string>* faults) : hold_(h), faults_(faults), inner_(&prompts()) {
    setPromptService(this);
  }
  ~HoldPrompts() override { setPromptService(inner_); }
  int messageBox(const MessageBoxRequest& r) override {
    const int answer = inner_->messageBox(r);
    if (hold_.released) return answer;
    bool closedByCheck = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || hold_.since.elapsed() < kHoldMs) return;
      timer.stop();
      releaseHold(hold_);
      if (box != nullptr && box->isVisible()) {
        closedByCheck = true;
        box->done(0);
      }
    });
    timer.start(10);
    QtPrompts real;
    real.messageBox(r);
    timer.stop();
    releaseHold(hold_);
    if (!closedByCheck)
      faults_->push_back("the box \"" + r.text + "\" it opened was answered by the held key (the script answers it)");
    return answer;
  }
  std::optional<std::string> chooseFile(const FileRequest& r) override { return inner_->chooseFile(r); }
  std::optional<std::string> chooseFolder(const FolderRequest& r) override { return inner_->chooseFolder(r); }
  UINT popupMenu(const MenuRequest& r) override { return inner_->popupMenu(r); }
  void modalShown(CDialog& d) override {
    if (!hold_.released) {
      Watch watch;
      pumpUntil([&] { return d.ended() || hold_.since.elapsed() >= kHoldMs; }, kHoldMs + 100);
      releaseHold(hold_);
      bool acted = d.ended();
      for (const Delivered& m : watch.log)
        acted = acted || (m.hwnd == d.m_hWnd && m.message == WM_COMMAND && HIWORD(m.wParam) == 0);
      if (acted)
        faults_->push_back("dialog " + std::to_string(d.templateId()) + ", which it opened, took the held key" +
                           (d.ended() ? " and ended" : " as a command"));
    }
    inner_->modalShown(d);
  }

 private:
  Hold& hold_;
  std::vector<std::string>* faults_;
  PromptService* inner_;
};

// The server repeats a held key soon and often while it lives.
struct FastRepeat {
  FastRepeat() : wasOn(x11::autoRepeatOn()) { x11::autoRepeatRate(kRepeatDelayMs, kRepeatsPerSecond); }  // and on
  ~FastRepeat() {
    x11::autoRepeatRate();
    if (!wasOn) x11::autoRepeat(false);
  }
  bool wasOn;
};

// Holds a key through the server with auto-repeat on on the focused control; what the page got.
bool holdKey(CWnd* c, const char* key, UINT vk, const std::function<int()>& state, Held* out,
             QWidget* focus = nullptr) {
  if (!keyboardOn(focus != nullptr ? focus : c->widget())) return false;
  Watch watch;
  Hold hold{key, {}, false};
  HoldPrompts asked(hold, &out->opened);
  int last = state ? state() : 0;
  out->known = last >= 0;
  auto sample = [&] {
    if (!state) return;
    const int now = state();
    if (now != last) ++out->toggles;
    last = now;
  };
  // The hold lasts until its repeats have reached the program, whichever window took them (a
  // window the hold closed hands them on; the one that takes the keyboard back may drop them).
  KeyCounter reached;
  auto repeated = [&] {
    sample();
    return reached.presses > kRepeatsHeld;
  };
  x11::keyDown(key);
  hold.since.start();
  pumpUntil([&] { return hold.released || repeated(); }, kHoldMs);
  out->ms = hold.since.elapsed();
  const bool mine = !hold.released;  // else a window the hold opened let it go
  releaseHold(hold);
  auto upCame = [&] {
    for (const Delivered& m : watch.log)
      if (m.message == WM_KEYUP && m.wParam == vk) return true;
    return false;
  };
  // The key-up reaches the control's window while it is shown (one that closed hears none).
  if (mine && c->widget() != nullptr && c->widget()->isVisible()) pumpUntil(upCame, 700);
  processEvents(20);
  sample();
  const HWND hwnd = c->m_hWnd;
  for (const Delivered& m : watch.log) {
    if (m.message == WM_KEYDOWN && m.wParam == vk) {
      if (++out->downs > 1 && (m.lParam & 0x40000000) == 0) ++out->fresh;
    } else if (m.message == WM_KEYUP && m.wParam == vk) {
      ++out->ups;
    } else if ((m.message == WM_HSCROLL || m.message == WM_VSCROLL) && LOWORD(m.wParam) == TB_ENDTRACK &&
               m.lParam == reinterpret_cast<LPARAM>(hwnd)) {
      ++out->endTracks;
    }
  }
  out->log = std::move(watch.log);
  return true;
}

// Messages of the log: WM_NOTIFY `code` from control `id`, and a control's command (BN_CLICKED
// from it, or its ID as the dialog's default command).
int notifications(const std::vector<Delivered>& log, UINT code, UINT id) {
  int n = 0;
  for (const Delivered& m : log) n += m.message == WM_NOTIFY && m.code == code && m.from == id ? 1 : 0;
  return n;
}
int commands(const std::vector<Delivered>& log, UINT id, HWND control, HWND except = nullptr) {
  int n = 0;
  for (const Delivered& m : log)
    n += m.message == WM_COMMAND && LOWORD(m.wParam) == id && HIWORD(m.wParam) == 0 && m.hwnd != except &&
                 (m.lParam == 0 || control == nullptr || m.lParam == reinterpret_cast<LPARAM>(control))
             ? 1
             : 0;
  return n;
}
const char* keyName(const char* key) {
  return std::strcmp(key, "Return") == 0 ? "Enter" : std::strcmp(key, "space") == 0 ? "Space" : std::strcmp(key, "Escape") == 0 ? "Esc" : key;
}

// A held key reaches the page as Windows delivers it, and a hold button, a check tree or list and a
// slider do one thing for it. One control of each kind is held.
void repeatRule(CDialog& d, std::vector<std::string>* faults) {
  CWnd* hold = nullptr;
  CWnd* ticks = nullptr;
  CWnd* list = nullptr;
  CWnd* slider = nullptr;
  for (CWnd* c : d.controls()) {
    if (!usable(c) || c->widget()->window() != d.widget()->window()) continue;
    const Kind k = kindOf(c);
    const bool boxes = recordOf(c) != nullptr && (recordOf(c)->flags & kCheckBoxes) != 0;
    CWnd* r = receiverOf(c);
    if ((k == Kind::Button || k == Kind::DefButton) && hold == nullptr && handlesMessage(r, WM_LBUTTONDOWN) &&
        handlesMessage(r, WM_LBUTTONUP))
      hold = c;
    else if (k == Kind::Tree && boxes && ticks == nullptr)
      ticks = c;
    else if ((k == Kind::Report || k == Kind::ListBox) && list == nullptr)
      list = c;
    else if (k == Kind::Slider && slider == nullptr)
      slider = c;
  }
  if (hold == nullptr && ticks == nullptr && list == nullptr && slider == nullptr) return;
  FastRepeat fast;
  auto judge = [&](CWnd* c, const char* key, UINT vk, const std::function<int()>& state, const char* what) {
    Held h;
    if (!holdKey(c, key, vk, state, &h)) return;
    std::string bad;
    if (h.downs < 2) bad += "; no repeated key-down reached it";
    if (h.fresh > 0) bad += "; " + std::to_string(h.fresh) + " repeats came as new presses (bit 30 clear)";
    if (h.ups != 1) bad += "; " + std::to_string(h.ups) + " key-ups (one, at the release, on Windows)";
    if (vk == VK_RIGHT || (kindOf(c) == Kind::Slider && vk == VK_DOWN)) {
      if (h.endTracks != 1) bad += "; " + std::to_string(h.endTracks) + " TB_ENDTRACK (one, at the release)";
    } else if (state && h.toggles != 1 && h.known) {
      bad += "; " + std::to_string(h.toggles) + " toggles (one)";
    }
    if (!bad.empty())
      faults->push_back(line("repeat", d, c->GetDlgCtrlID(),
                             std::string(what) + " held " + std::to_string(h.ms) + " ms with auto-repeat on: " +
                                 std::to_string(h.downs) + " key-downs" + bad));
  };
  if (hold != nullptr) judge(hold, "space", VK_SPACE, nullptr, "Space");
  if (ticks != nullptr) {
    auto* t = static_cast<CTreeCtrl*>(ticks);
    auto state = [t] {
      HTREEITEM i = t->GetSelectedItem();
      return i != nullptr ? (t->GetCheck(i) ? 1 : 0) : -1;
    };
    judge(ticks, "space", VK_SPACE, state, "Space on a check-box tree");
  }
  if (list != nullptr) {
    const bool boxes = recordOf(list) != nullptr && (recordOf(list)->flags & kCheckBoxes) != 0;
    if (boxes && kindOf(list) == Kind::Report) {
      auto* l = static_cast<CListCtrl*>(list);
      auto state = [l] {
        const int row = l->GetNextItem(-1, LVNI_FOCUSED);
        return row >= 0 ? (l->GetCheck(row) ? 1 : 0) : -1;
      };
      judge(list, "space", VK_SPACE, state, "Space on a check-box list");
    } else {
      judge(list, "Down", VK_DOWN, nullptr, "Down in a list");
    }
  }
  if (slider != nullptr) {
    const bool vertical = recordOf(slider) != nullptr && (recordOf(slider)->flags & kVertical) != 0;
    judge(slider, vertical ? "Down" : "Right", vertical ? VK_DOWN : VK_RIGHT, nullptr, vertical ? "Down on a slider" : "Right on a slider");
  }
}

// One action a hold: Enter held on a push button clicks it once, held on a tree or list whose
// owner handles NM_RETURN sends one NM_RETURN; Space held on a check-box tree or list sends one
// TVN_KEYDOWN / LVN_KEYDOWN (its repeats none); Esc held in a modal dialog sends one IDCANCEL, and
// nothing of it reaches the window that takes the keyboard back. A box the hold opens stays open
// until the key is let go, and a dialog it opens takes nothing of it.
std::vector<std::string> judgeHold(CDialog& d, CWnd* c, const char* key, const Held& h) {
  std::vector<std::string> out;
  const std::string what = std::string(keyName(key)) + " held " + std::to_string(h.ms) + " ms";
  const int id = c != nullptr ? c->GetDlgCtrlID() : 0;
  for (const std::string& o : h.opened) out.push_back(line("hold", d, id, what + ": " + o));
  if (c == nullptr) return out;
  const Kind k = kindOf(c);
  const UINT uid = static_cast<UINT>(id);
  int acts = -1;
  std::string counted;
  if ((k == Kind::Button || k == Kind::DefButton) && std::strcmp(key, "Escape") != 0) {
    acts = commands(h.log, uid, c->m_hWnd);
    counted = "clicks";
  } else if ((k == Kind::Tree || k == Kind::Report || k == Kind::ListBox) && std::strcmp(key, "Return") == 0) {
    acts = notifications(h.log, NM_RETURN, uid);
    counted = "NM_RETURN";
  } else if ((k == Kind::Tree || k == Kind::Report) && std::strcmp(key, "space") == 0) {
    acts = notifications(h.log, k == Kind::Tree ? TVN_KEYDOWN : LVN_KEYDOWN, uid);
    counted = k == Kind::Tree ? "TVN_KEYDOWN" : "LVN_KEYDOWN";
  }
  if (acts > 1)
    out.push_back(line("hold", d, id, what + ": " + std::to_string(acts) + " " + counted + " (one a hold)"));
  return out;
}

void holdRule(CDialog& d, std::vector<std::string>* faults) {
  CWnd* tree = nullptr;
  CWnd* list = nullptr;
  for (CWnd* c : d.controls()) {
    if (!usable(c) || c->widget()->window() != d.widget()->window()) continue;
    const Kind k = kindOf(c);
    if (k == Kind::Tree && tree == nullptr) tree = c;
    if ((k == Kind::Report || k == Kind::ListBox) && list == nullptr) list = c;
  }
  if (tree == nullptr && list == nullptr) return;
  FastRepeat fast;
  for (CWnd* c : {tree, list}) {
    if (c == nullptr) continue;
    const UINT id = static_cast<UINT>(c->GetDlgCtrlID());
    const bool boxes = recordOf(c) != nullptr && (recordOf(c)->flags & kCheckBoxes) != 0;
    std::vector<const char*> keys;
    if (notified(&d, receiverOf(c), NM_RETURN, id)) keys.push_back("Return");
    if (boxes && kindOf(c) != Kind::ListBox) keys.push_back("space");
    for (const char* key : keys) {
      if (closedOrEnded(d) || !usable(c)) return;
      Held h;
      if (!holdKey(c, key, std::strcmp(key, "space") == 0 ? VK_SPACE : VK_RETURN, nullptr, &h)) continue;
      for (std::string& f : judgeHold(d, c, key, h)) faults->push_back(std::move(f));
      if (std::strcmp(key, "space") == 0) xKeys("space");  // the tick back as it was
    }
  }
}

// Space pressed first in a check-box tree just opened toggles the item the page reads as the
// selected one (one caret: GetSelectedItem is the item Space ticks).
void caretRule(CDialog& d, std::vector<std::string>* faults) {
  for (CWnd* c : d.controls()) {
    if (kindOf(c) != Kind::Tree || !usable(c) || recordOf(c) == nullptr || (recordOf(c)->flags & kCheckBoxes) == 0)
      continue;
    auto* t = static_cast<CTreeCtrl*>(c);
    std::vector<std::pair<HTREEITEM, BOOL>> before;
    std::function<void(HTREEITEM)> all = [&](HTREEITEM i) {
      for (; i != nullptr; i = t->GetNextSiblingItem(i)) {
        before.emplace_back(i, t->GetCheck(i));
        all(t->GetChildItem(i));
      }
    };
    all(t->GetRootItem());
    if (before.empty() || !keyboardOn(c->widget())) continue;
    xKeys("space");
    if (closedOrEnded(d)) return;
    HTREEITEM toggled = nullptr;
    int changed = 0;
    for (const auto& [i, was] : before)
      if (t->GetCheck(i) != was) {
        toggled = i;
        ++changed;
      }
    HTREEITEM selected = t->GetSelectedItem();
    if (changed == 1 && selected != toggled) {
      const std::string name(t->GetItemText(toggled).GetString());
      faults->push_back(line("caret", d, c->GetDlgCtrlID(),
                             "Space first in the tree ticks \"" + name + "\" while GetSelectedItem answers " +
                                 (selected != nullptr ? "\"" + std::string(t->GetItemText(selected).GetString()) + "\""
                                                      : std::string("no item")) +
                                 ": the page reads another item than the one ticked"));
    }
    if (changed > 0) xKeys("space");  // the tick back as it was
  }
}

// Esc held in a modal dialog: one IDCANCEL, and the window that takes the keyboard back when it
// closes hears nothing of the hold. The dialog is left ended (or as Esc leaves it).
void escRule(CDialog& d, std::vector<std::string>* faults) {
  if (!d.isModal()) return;
  QWidget* f = QApplication::focusWidget();
  QWidget* top = d.widget();
  QWidget* focus = f != nullptr && f->window() == top ? f : top;
  FastRepeat fast;
  Held h;
  // Ended, it goes as the end of its loop takes it away (the check runs inside that loop), and
  // the window under it takes the keyboard back while the key is still down.
  auto gone = [&] {
    if (d.ended() && d.widget() != nullptr && d.widget()->isVisible()) d.widget()->hide();
    return 0;
  };
  if (!holdKey(&d, "Escape", VK_ESCAPE, gone, &h, focus)) return;
  for (std::string& o : judgeHold(d, nullptr, "Escape", h)) faults->push_back(std::move(o));
  const int own = commands(h.log, IDCANCEL, nullptr) - commands(h.log, IDCANCEL, nullptr, d.m_hWnd);
  const int others = commands(h.log, IDCANCEL, nullptr, d.m_hWnd);
  const std::string what = "Esc held " + std::to_string(h.ms) + " ms";
  if (own > 1) faults->push_back(line("hold", d, IDCANCEL, what + ": " + std::to_string(own) + " IDCANCEL (one a hold)"));
  if (others > 0)
    faults->push_back(line("hold", d, IDCANCEL, what + ": " + std::to_string(others) +
                                                    " IDCANCEL reached another window once it closed (the hold that "
                                                    "closed it goes on to its opener)"));
}

// A click on the owner a modal dialog blocks leaves the X input focus in the dialog.
void ownerRule(CDialog& d, std::vector<std::string>* faults) {
  QWidget* top = d.widget();
  QWidget* owner = top->parentWidget() != nullptr ? top->parentWidget()->window() : nullptr;
  if (!d.isModal() || owner == nullptr || !owner->isVisible() || !xFocusIn(top, 1000)) return;
  // A point of the owner that no other window lies over.
  const QRect o = owner->geometry();
  QPoint at(-1, -1);
  for (int y = o.top() + 8; y < o.bottom() && at.x() < 0; y += 24)
    for (int x = o.left() + 8; x < o.right() && at.x() < 0; x += 24) {
      const QPoint p(x, y);
      if (QWidget* w = QApplication::widgetAt(p); w != nullptr && w->window() == owner && !top->frameGeometry().contains(p))
        at = p;
    }
  if (at.x() < 0) return;
  ButtonCounter came;
  x11::click(at.x(), at.y());
  x11::parkPointer();
  pumpUntil([&] { return came.releases > 0; }, 700);  // what the program made of the click has run
  processEvents(20);
  if (!pumpUntil([&] { return x11::inputFocus() == xIdOf(top); }, 300))
    faults->push_back(line("focus", d, -2,
                           "after a click on the window it blocks the X input focus left it: " +
                               xFocusName(x11::inputFocus())));
}

// F10, and Alt pressed and released alone, put a window with a menu bar in menu mode; the arrows
// then reach every item of every menu, and Enter chooses it (its command reaches the window, which
// does not run it).
void menuRule(CDialog& d, std::vector<std::string>* faults) {
  QWidget* top = d.widget();
  auto* bar = top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (bar == nullptr || !bar->isVisible() || bar->actions().isEmpty()) return;
  auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
  auto inMenu = [&] { return bar->activeAction() != nullptr || popup() != nullptr; };
  auto leave = [&] {
    for (int i = 0; i < 4 && inMenu(); ++i) xKeys("Escape");
  };
  QWidget* start = QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == top
                       ? QApplication::focusWidget()
                       : top;
  struct Command {
    size_t menu;
    UINT id;
    std::string text;
  };
  std::vector<Command> commands;
  for (const char* key : {"F10", "alt"}) {
    if (!keyboardOn(start)) return;
    xKeys(key);
    if (!pumpUntil(inMenu, 300)) {
      faults->push_back(line("menu", d, 0,
                             std::string(key[0] == 'F' ? "F10" : "Alt pressed and released alone") +
                                 " does not put the window in menu mode: no key reaches its menus"));
      continue;
    }
    if (key[0] == 'F') {
      std::vector<QAction*> menus;
      for (QAction* a : bar->actions())
        if (a->menu() != nullptr && a->isVisible() && a->isEnabled()) menus.push_back(a);
      for (size_t i = 0; i < menus.size(); ++i) {
        if (i > 0) xKeys("Right");
        xKeys("Down");
        QMenu* m = popup();
        if (m == nullptr || m != menus[i]->menu()) {
          faults->push_back(line("menu", d, static_cast<int>(i + 1),
                                 "the arrows do not open menu \"" + fromQ(menus[i]->text()) + "\" from menu mode"));
          break;
        }
        std::vector<QAction*> items;
        for (QAction* a : m->actions())
          if (!a->isSeparator() && a->isVisible() && a->isEnabled()) items.push_back(a);
        std::set<QAction*> seen;
        for (size_t k = 0; k <= items.size() + 1 && popup() == m; ++k) {
          if (m->activeAction() != nullptr) seen.insert(m->activeAction());
          if (seen.size() == items.size()) break;
          xKeys("Down");
        }
        for (QAction* a : items)
          if (!seen.count(a))
            faults->push_back(line("menu", d, a->data().isValid() ? a->data().toInt() : static_cast<int>(i + 1),
                                   "item \"" + fromQ(a->text()) + "\" of menu \"" + fromQ(menus[i]->text()) +
                                       "\" is never reached by the arrows"));
          else if (a->menu() == nullptr && a->data().isValid())
            commands.push_back({i, a->data().toUInt(), fromQ(a->text())});
        if (popup() == m) xKeys("Escape");  // back to the bar, highlighted
      }
    }
    leave();
  }
  // Each item reached, chosen by Enter: F10, Right to its menu, Down into it and to the item.
  std::set<UINT> ids;
  for (const Command& c : commands) ids.insert(c.id);
  holdCommands(&ids);
  for (const Command& c : commands) {
    if (!keyboardOn(start)) break;
    xKeys("F10");
    for (size_t r = 0; r < c.menu; ++r) xKeys("Right");
    xKeys("Down");
    QMenu* m = popup();
    auto active = [&] { return m != nullptr && m->activeAction() != nullptr && m->activeAction()->data().isValid() &&
                               m->activeAction()->data().toUInt() == c.id; };
    for (int k = 0; m != nullptr && !active() && k <= static_cast<int>(m->actions().size()); ++k) xKeys("Down");
    Watch watch;
    if (active()) xKeys("Return");
    const bool chosen = pumpUntil([&] {
      for (const Delivered& msg : watch.log)
        if (msg.message == WM_COMMAND && msg.lParam == 0 && LOWORD(msg.wParam) == c.id) return true;
      return false;
    }, 300);
    if (!chosen)
      faults->push_back(line("menu", d, static_cast<int>(c.id), "item \"" + c.text + "\" is not chosen by Enter"));
    leave();
    if (closedOrEnded(d)) break;
  }
  processEvents(20);  // a command the loop takes late is held back too
  holdCommands(nullptr);
  keyboardOn(start);
}

// Shift+F10 and the Menu key open the menu a right click opens: on a tree or list whose owner
// takes NM_RCLICK or WM_CONTEXTMENU from it, and in a window that takes WM_CONTEXTMENU.
void contextRule(CDialog& d, std::vector<std::string>* faults) {
  std::vector<CWnd*> targets;
  for (CWnd* c : d.controls()) {
    const Kind k = kindOf(c);
    if ((k != Kind::Tree && k != Kind::Report && k != Kind::ListBox) || !usable(c)) continue;
    const UINT id = static_cast<UINT>(c->GetDlgCtrlID());
    if (notified(&d, receiverOf(c), NM_RCLICK, id) || handlesMessage(receiverOf(c), WM_CONTEXTMENU)) targets.push_back(c);
  }
  CWnd* windowTarget = nullptr;
  if (handlesMessage(&d, WM_CONTEXTMENU))
    for (CWnd* c : d.controls())
      if (usable(c) && c->widget()->focusPolicy() != Qt::NoFocus && controlKind(kindOf(c))) {
        windowTarget = c;
        break;
      }
  if (windowTarget != nullptr && std::find(targets.begin(), targets.end(), windowTarget) == targets.end())
    targets.push_back(windowTarget);
  for (CWnd* c : targets) {
    const UINT id = static_cast<UINT>(c->GetDlgCtrlID());
    std::string missing;
    for (const char* key : {"shift+F10", "Menu"}) {
      if (c->widget() == nullptr || !keyboardOn(c->widget())) break;
      PromptWatch asked;
      Watch watch;
      xKeys(key);
      processEvents(10);
      bool opened = asked.menus > 0 || asked.dialogs > 0;
      for (const Delivered& m : watch.log)
        opened = opened || m.message == WM_CONTEXTMENU || (m.message == WM_NOTIFY && m.code == NM_RCLICK && m.from == id);
      if (!opened) missing += missing.empty() ? key : std::string(" nor ") + key;
      if (closedOrEnded(d)) return;
    }
    if (!missing.empty())
      faults->push_back(line("context", d, static_cast<int>(id),
                             (c == windowTarget ? std::string("the window's menu (WM_CONTEXTMENU)")
                                                : std::string("the menu of its right click")) +
                                 " does not open by " + missing));
  }
}

// What the user set in a control, as the check compares it.
std::string valueOf(CWnd* c) {
  QWidget* w = c->widget();
  if (w == nullptr) return {};
  switch (kindOf(c)) {
    case Kind::Check:
    case Kind::Radio: {
      auto* b = qobject_cast<QAbstractButton*>(w);
      return b != nullptr && b->isChecked() ? "checked" : "unchecked";
    }
    case Kind::DropList: return "item " + std::to_string(static_cast<CComboBox*>(c)->GetCurSel());
    case Kind::ListBox: return "row " + std::to_string(static_cast<CListBox*>(c)->GetCurSel());
    case Kind::Report: return "row " + std::to_string(static_cast<CListCtrl*>(c)->GetNextItem(-1, LVNI_SELECTED));
    case Kind::Tab: return "tab " + std::to_string(static_cast<CTabCtrl*>(c)->GetCurSel());
    default: return "\"" + std::string(c->GetWindowTextString().GetString()) + "\"";
  }
}

bool editable(CWnd* c) {
  const Kind k = kindOf(c);
  if (k != Kind::Edit && k != Kind::Password) return false;
  WidgetRecord* r = recordOf(c);
  return r == nullptr || (r->flags & kReadOnly) == 0;
}

// What the user typed and ticked stays while other choices change: every edit and check box is
// changed by keys, then each drop list, list row, tab and radio button in turn; a control that
// goes back to the value it had before the user changed it is a finding.
void keptRule(CDialog& d, std::vector<std::string>* faults) {
  QWidget* top = d.widget();
  if (top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
  struct Tracked {
    CWnd* c;
    std::string earlier, mine;
  };
  std::vector<Tracked> tracked;
  const std::vector<CWnd*> controls(d.controls());
  for (CWnd* c : controls) {
    if (!usable(c) || c->widget()->window() != top) continue;
    const Kind k = kindOf(c);
    if (!editable(c) && k != Kind::Check) continue;
    const std::string before = valueOf(c);
    if (!keyboardOn(c->widget())) return;
    if (k == Kind::Check) {
      xKeys("space");
    } else {
      xKeys(before == "\"7\"" ? "ctrl+a 8" : "ctrl+a 7");
    }
    if (closedOrEnded(d)) return;
    const std::string after = valueOf(c);
    if (after != before) tracked.push_back({c, before, after});
  }
  for (CWnd* c : controls) {
    if (!usable(c) || c->widget()->window() != top) continue;
    const Kind k = kindOf(c);
    const char* key = nullptr;
    switch (k) {
      case Kind::DropList: {
        auto* cb = static_cast<CComboBox*>(c);
        if (cb->GetCount() < 2) continue;
        key = cb->GetCurSel() + 1 < cb->GetCount() ? "Down" : "Up";
        break;
      }
      case Kind::Report: {
        auto* l = static_cast<CListCtrl*>(c);
        if (l->GetItemCount() < 2) continue;
        key = l->GetNextItem(-1, LVNI_SELECTED) + 1 < l->GetItemCount() ? "Down" : "Up";
        break;
      }
      case Kind::ListBox: {
        auto* l = static_cast<CListBox*>(c);
        if (l->GetCount() < 2) continue;
        key = l->GetCurSel() + 1 < l->GetCount() ? "Down" : "Up";
        break;
      }
      case Kind::Tab: {
        auto* t = static_cast<CTabCtrl*>(c);
        if (t->GetItemCount() < 2) continue;
        key = t->GetCurSel() + 1 < t->GetItemCount() ? "Right" : "Left";
        break;
      }
      case Kind::Radio:
        if (valueOf(c) == "checked") continue;
        key = "space";
        break;
      default: continue;
    }
    const std::string before = valueOf(c);
    if (!keyboardOn(c->widget())) return;
    xKeys(key);
    if (closedOrEnded(d)) return;
    const std::string after = valueOf(c);
    if (after == before) continue;
    std::string lost;
    for (auto it = tracked.begin(); it != tracked.end();) {
      const bool sameGroup = k == Kind::Radio && kindOf(it->c) == Kind::Radio &&
                             it->c->widget()->parentWidget() == c->widget()->parentWidget();
      if (it->c == c || sameGroup) {
        ++it;
        continue;
      }
      const std::string now = valueOf(it->c);
      if (now == it->mine) {
        ++it;
        continue;
      }
      if (now == it->earlier) {
        if (!lost.empty()) lost += ", ";
        lost += std::to_string(it->c->GetDlgCtrlID()) + " (" + it->mine + " back to " + now + ")";
      }
      it = tracked.erase(it);  // gone back, or loaded anew: no more the user's
    }
    // One finding for the change: the entry that reviews it quotes why that change loads them.
    if (!lost.empty())
      faults->push_back(line("kept", d, c->GetDlgCtrlID(),
                             "changed by keys (" + before + " to " + after + "), it put back what the user changed: " + lost));
    std::erase_if(tracked, [&](const Tracked& t) {
      return k == Kind::Radio && kindOf(t.c) == Kind::Radio && t.c->widget()->parentWidget() == c->widget()->parentWidget();
    });
    tracked.push_back({c, before, after});
  }
}
}  // namespace

std::vector<std::string> keyboardFaults(CDialog& dialog, unsigned rules) {
  std::vector<std::string> faults;
  QWidget* top = dialog.widget();
  if (top == nullptr || !top->isVisible()) return faults;
  const bool topLevel = top->isWindow();
  const bool x = onXServer();
  auto on = [&](unsigned rule) { return (rules & rule) != 0; };
  // The focus first: anything below gives the window the keyboard itself.
  if (topLevel && on(kRuleFocus)) focusRule(dialog, &faults);
  // Space in a tree before anything else has chosen an item in it.
  if (x && on(kRuleCaret) && !closedOrEnded(dialog)) caretRule(dialog, &faults);
  if (x && topLevel && on(kRuleFocus) && !closedOrEnded(dialog)) ownerRule(dialog, &faults);
  if (on(kRuleList)) listRule(dialog, &faults);
  if (on(kRulePress)) pressRule(dialog, &faults);
  // The order of the whole window is walked from its top-level dialog; a child dialog shows what
  // of it lies under another window.
  if (x && (on(kRuleTab) || on(kRuleCovered)) && !closedOrEnded(dialog))
  tabRule(dialog, &faults, topLevel && on(kRuleTab), on(kRuleCovered));
  if (x && on(kRuleContext) && !closedOrEnded(dialog)) contextRule(dialog, &faults);
  if (x && on(kRuleRepeat) && !closedOrEnded(dialog)) repeatRule(dialog, &faults);
  if (x && on(kRuleHold) && !closedOrEnded(dialog)) holdRule(dialog, &faults);
  if (x && topLevel && on(kRuleMenu) && !closedOrEnded(dialog)) menuRule(dialog, &faults);
  if (x && topLevel && on(kRuleKept) && !closedOrEnded(dialog)) keptRule(dialog, &faults);
  if (topLevel && on(kRuleEnter) && !closedOrEnded(dialog)) enterRule(dialog, &faults);
  if (topLevel && on(kRuleClose) && !closedOrEnded(dialog)) closeRule(dialog, &faults);
  // Last: it ends the dialog.
  if (x && topLevel && on(kRuleEsc) && !closedOrEnded(dialog)) escRule(dialog, &faults);
  return faults;
}

bool holdByServerKeys(CWnd* control, const char* key, std::vector<std::string>* faults) {
  if (!onXServer() || !usable(control)) return false;
  CDialog* d = dialogOf(control->widget()->parentWidget());
  if (d == nullptr) return false;
  const UINT vk = std::strcmp(key, "Return") == 0 ? VK_RETURN : std::strcmp(key, "Escape") == 0 ? VK_ESCAPE : VK_SPACE;
  FastRepeat fast;
  Held h;
  if (!holdKey(control, key, vk, nullptr, &h)) return false;
  for (std::string& f : judgeHold(*d, control, key, h)) faults->push_back(std::move(f));
  return true;
}

bool pressByServerKeys(CWnd* control, const char* key) {
  if (!onXServer() || control == nullptr || control->widget() == nullptr || !keyboardOn(control->widget())) return false;
  return xKeys(key);
}

std::vector<std::string> focusBackFaults(UINT closedDialog, CWnd& opener) {
  QWidget* top = opener.widget() != nullptr ? opener.widget()->window() : nullptr;
  if (top == nullptr || !top->isVisible() || !onXServer()) return {};
  if (pumpUntil([&] { return x11::inputFocus() == xIdOf(top); }, 1000)) return {};
  auto* d = dynamic_cast<CDialog*>(windowOf(top));
  return {"focus " + std::to_string(closedDialog) + " -1: closed, the X input focus is not back in its opener (" +
          (d != nullptr ? "window " + std::to_string(d->templateId()) : std::string("the program's window")) + "): " +
          xFocusName(x11::inputFocus())};
}

std::vector<std::string> unknownAndStale(const std::map<std::string, std::string>& found,
                                         const std::vector<KnownFinding>& known) {
  std::map<std::string, const KnownFinding*> table;
  for (const KnownFinding& k : known)
    table[std::string(k.rule) + " " + std::to_string(k.dialog) + " " + std::to_string(k.control)] = &k;
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& [finding, where] : found) {
    const std::string key = finding.substr(0, finding.find(':'));
    seen.insert(key);
    if (!table.count(key)) out.push_back(finding + " (" + where + ")");
  }
  for (const auto& [key, k] : table)
    if (!seen.count(key)) out.push_back("no longer found, remove it from the table: " + key + " (" + k->note + ")");
  return out;
}

}  // namespace mfc::simulate
