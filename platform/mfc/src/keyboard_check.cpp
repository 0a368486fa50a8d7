// The keyboard check: what of a dialog, as its class made it, a user cannot drive by keys. It reads
// the message maps and the dialog's overrides, and where that leaves the answer open it drives the
// dialog by the same input the user gives (mfc::simulate) and looks at what followed.
#include <mfc/simulate.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <mfc/app.h>
#include <mfc/check_boxes.h>

#include "internal.h"

#if !defined(__GXX_ABI_VERSION)
#error "the keyboard check reads virtual function tables as the Itanium C++ ABI lays them out"
#endif

namespace mfc::simulate {

namespace {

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

// A top-level window takes the keyboard when it is shown.
void focusRule(CDialog& d, std::vector<std::string>* faults) {
  QWidget* top = d.widget();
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

}  // namespace

std::vector<std::string> keyboardFaults(CDialog& dialog) {
  std::vector<std::string> faults;
  QWidget* top = dialog.widget();
  if (top == nullptr || !top->isVisible()) return faults;
  const bool topLevel = top->isWindow();
  // The focus first: anything below gives the window the keyboard itself.
  if (topLevel) focusRule(dialog, &faults);
  listRule(dialog, &faults);
  pressRule(dialog, &faults);
  if (topLevel && !closedOrEnded(dialog)) enterRule(dialog, &faults);
  if (topLevel && !closedOrEnded(dialog)) closeRule(dialog, &faults);
  return faults;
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
