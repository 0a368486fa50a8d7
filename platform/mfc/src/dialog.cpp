#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <mfc/app.h>
#include <mfc/controls.h>
#include <mfc/prompt.h>
#include <mfc/stop_signals.h>

#include "internal.h"
#include "texts.h"
#include "widgets.h"

namespace mfc {

namespace {
std::map<UINT, DialogTemplate>& templates() {
  static std::map<UINT, DialogTemplate> t;
  return t;
}
std::mutex& templatesLock() {
  static std::mutex m;
  return m;
}

// The plain grid for controls given without a geometry.
constexpr int kGridLeft = 10;
constexpr int kGridTop = 10;
constexpr int kGridColumnWidth = 170;
constexpr int kGridRowHeight = 28;
constexpr int kGridRows = 18;

struct ExchangeFailed {};
}  // namespace

namespace {
std::vector<UINT>& refusedTemplates() {
  static std::vector<UINT> r;
  return r;
}
}  // namespace

bool registerDialogTemplate(DialogTemplate tmpl) {
  std::lock_guard lock(templatesLock());
  UINT id = tmpl.id;
  if (!templates().emplace(id, std::move(tmpl)).second) {
    std::fprintf(stderr, "mfc: a second dialog template %u is refused; the first stays\n", id);
    refusedTemplates().push_back(id);
    return false;
  }
  return true;
}

std::vector<UINT> dialogTemplateIds() {
  std::lock_guard lock(templatesLock());
  std::vector<UINT> ids;
  for (const auto& [id, t] : templates()) ids.push_back(id);
  return ids;
}

std::vector<UINT> refusedDialogTemplates() {
  std::lock_guard lock(templatesLock());
  return refusedTemplates();
}

const DialogTemplate* findDialogTemplate(UINT id) {
  std::lock_guard lock(templatesLock());
  auto it = templates().find(id);
  return it != templates().end() ? &it->second : nullptr;
}

namespace {
// The dialog font's base units, as Windows takes them: the average width of the 52 Latin
// letters (rounded) and the font's height. 6 x 13 (the 8-point dialog font) until a font is set.
struct BaseUnits {
  int x = 6, y = 13;
};
BaseUnits& baseUnits() {
  static BaseUnits b;
  return b;
}
int mulDiv(int v, int num, int den) {
  const long long p = static_cast<long long>(v) * num;
  return static_cast<int>((p >= 0 ? p + den / 2 : p - den / 2) / den);
}
}  // namespace

void useDialogFont() {
  if (qApp == nullptr) return;
  // The templates are laid out for Windows' 9-point dialog font (12 pixels, CJK glyphs a square
  // of 12): a compact face with CJK glyphs at the same size keeps every caption inside its control.
  QFont font;
  font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"});
  font.setPixelSize(12);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  const QFontMetrics m(font);
  const int letters = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  baseUnits() = {(letters / 26 + 1) / 2, m.height()};
}

int dialogUnitsToPixelsX(int du) { return mulDiv(du, baseUnits().x, 4); }
int dialogUnitsToPixelsY(int du) { return mulDiv(du, baseUnits().y, 8); }

}  // namespace mfc

using mfc::recordOf;
using mfc::WidgetRecord;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent), templateId_(templateId) {}

CDialog::~CDialog() {
  if (widget() != nullptr) {
    // The derived parts are gone: take the window down without calling their handlers.
    if (loop_ != nullptr) static_cast<QEventLoop*>(loop_)->exit();
    destroyWidget();
  }
  ownedControls_.clear();
}

bool CDialog::createWindow(QWidget* parentWidget, bool child) {
  const mfc::DialogTemplate* tmpl = mfc::findDialogTemplate(templateId_);
  if (tmpl == nullptr) {
    std::fprintf(stderr, "mfc: no dialog template %u; an empty dialog stands in\n", templateId_);
  }
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return false;
  Qt::WindowFlags flags = child ? Qt::Widget : Qt::Dialog;
  auto* w = new mfc::WindowWidget(parentWidget, flags);
  if (child) w->hide();  // shown by ShowWindow, or by the template's visible flag
  w->setMouseTracking(true);
  w->setAutoFillBackground(false);
  int cx = 0;
  int cy = 0;
  if (tmpl != nullptr) {
    bool du = tmpl->units == mfc::Units::DialogUnits;
    cx = du ? mfc::dialogUnitsToPixelsX(tmpl->cx) : tmpl->cx;
    cy = du ? mfc::dialogUnitsToPixelsY(tmpl->cy) : tmpl->cy;
    w->setWindowTitle(mfc::toQ(tmpl->caption));
  }
  createFor(w, templateId_);
  if (WidgetRecord* rec = recordOf(w)) rec->kind = mfc::Kind::Frame;
  createControls(tmpl);
  if (cx <= 0 || cy <= 0) {
    QRect bounds;
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) bounds |= c->geometry();
    cx = std::max(cx, bounds.right() + 11);
    cy = std::max(cy, bounds.bottom() + 11);
    cx = std::max(cx, 120);
    cy = std::max(cy, 60);
  }
  w->resize(cx, cy);
  return true;
}

void CDialog::createControls(const mfc::DialogTemplate* tmpl) {
  controls_.clear();
  ownedControls_.clear();
  if (tmpl == nullptr) return;
  QWidget* dlg = widget();
  bool du = tmpl->units == mfc::Units::DialogUnits;
  int gridIndex = 0;
  QButtonGroup* radios = nullptr;
  QWidget* previous = nullptr;
  for (const mfc::ControlTemplate& t : tmpl->controls) {
    QWidget* cw = mfc::createControlWidget(t, dlg);
    if (t.x == 0 && t.y == 0 && t.cx == 0 && t.cy == 0) {
      int col = gridIndex / mfc::kGridRows;
      int row = gridIndex % mfc::kGridRows;
      int h = (t.kind == mfc::Kind::Report || t.kind == mfc::Kind::Tree || t.kind == mfc::Kind::ListBox) ? 3 : 1;
      mfc::placeControl(cw, QRect(mfc::kGridLeft + col * mfc::kGridColumnWidth, mfc::kGridTop + row * mfc::kGridRowHeight,
                                  mfc::kGridColumnWidth - 10, h * mfc::kGridRowHeight - 4));
      gridIndex += h;
    } else if (du) {
      mfc::placeControl(cw, QRect(mfc::dialogUnitsToPixelsX(t.x), mfc::dialogUnitsToPixelsY(t.y),
                                  mfc::dialogUnitsToPixelsX(t.cx), mfc::dialogUnitsToPixelsY(t.cy)));
    } else {
      mfc::placeControl(cw, QRect(t.x, t.y, t.cx, t.cy));
    }
    std::unique_ptr<CWnd> holder = mfc::makeControlObject(t.kind);
    WidgetRecord* rec = mfc::registerWidget(cw, holder.get(), t.id, t.kind, t.flags);
    rec->quiet = true;
    // No static here asks for notifications (SS_NOTIFY): as on Windows, the mouse passes through
    // labels, frames and group boxes to the dialog below. A frame may hold windows of its own
    // (preview panes), which keep their input: it hands its events on instead of hiding from Qt.
    if (t.kind == mfc::Kind::Static || t.kind == mfc::Kind::GroupBox || t.kind == mfc::Kind::Frame) {
      rec->mouseTransparent = true;
      if (t.kind != mfc::Kind::Frame) cw->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (t.kind == mfc::Kind::Radio) {
      if (radios == nullptr || (t.flags & mfc::kGroup) != 0) {
        radios = new QButtonGroup(cw->parent());
        radios->setExclusive(true);
      }
      static_cast<QAbstractButton*>(cw)->setAutoExclusive(false);
      radios->addButton(static_cast<QAbstractButton*>(cw));
      if (t.flags & mfc::kChecked) static_cast<QAbstractButton*>(cw)->setChecked(true);
    } else {
      radios = nullptr;
    }
    if (t.kind == mfc::Kind::Spin && (t.flags & mfc::kSetBuddyInt) != 0 && previous != nullptr) {
      cw->setProperty("mfcBuddy", QVariant::fromValue(static_cast<QObject*>(previous)));
    }
    if (t.flags & mfc::kDisabled) cw->setEnabled(false);
    cw->setVisible((t.flags & mfc::kHidden) == 0);
    rec->quiet = false;
    controls_.push_back(holder.get());
    ownedControls_.push_back(std::move(holder));
    previous = cw;
  }
}

const mfc::ControlTemplate* CDialog::controlTemplate(int id) const {
  const mfc::DialogTemplate* tmpl = mfc::findDialogTemplate(templateId_);
  if (tmpl == nullptr) return nullptr;
  for (const auto& c : tmpl->controls) {
    if (c.id == static_cast<UINT>(id)) return &c;
  }
  return nullptr;
}

namespace {
// OnInitDialog answered TRUE: the first tab-stop control takes the focus when the window is
// activated, whatever the set-up focused (FALSE keeps the set-up's choice). Qt's activation gives
// it to the first control of the focus chain, which runs in template order, when none is set.
void focusFirstTabStop(QWidget* dialog) {
  if (QWidget* f = dialog->focusWidget(); f != nullptr && dialog->isAncestorOf(f)) f->clearFocus();
}

void placeNearOwner(QWidget* w, QWidget* owner) {
  QPoint at = owner->mapToGlobal(QPoint(0, 0));
  if (auto* bar = owner->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly); bar != nullptr && !bar->isHidden())
    at.ry() += bar->height();
  QScreen* s = owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (s != nullptr) {
    const QRect avail = s->availableGeometry();
    at.setX(std::max(avail.left(), std::min(at.x(), avail.right() + 1 - w->width())));
    at.setY(std::max(avail.top(), std::min(at.y(), avail.bottom() + 1 - w->height())));
  }
  w->move(at);
}

// The modal dialogs running, innermost last.
std::vector<CDialog*>& modalStack() {
  static std::vector<CDialog*> s;
  return s;
}

// The window a dialog of `parent` belongs to, as the framework's safe owner: the first top-level
// window up from the parent (the main window when none is given), and, when none is given, the
// window of it that was active last. So a dialog opened with no parent from inside a modal one is
// owned by that dialog, and gives the keyboard back to it when it ends.
QWidget* safeOwner(CWnd* parent) {
  CWnd* from = parent != nullptr ? parent : AfxGetMainWnd();
  QWidget* top = from != nullptr && from->widget() != nullptr ? from->widget()->window() : nullptr;
  if (parent != nullptr) return top;
  if (top == nullptr) top = QApplication::activeModalWidget();  // no main window yet
  return mfc::lastActivePopup(top);
}
}  // namespace

namespace mfc::detail {
namespace {
// The application's main window, else the outermost modal dialog.
CWnd* mainWindow() {
  if (CWnd* w = AfxGetMainWnd()) return w;
  return modalStack().empty() ? nullptr : modalStack().front();
}
}  // namespace
void endModalDialogsAboveMain() {
  CWnd* main = mainWindow();
  for (CDialog* d : std::vector<CDialog*>(modalStack()))
    if (d != main) d->EndDialog(IDCANCEL);
}
bool modalDialogsAboveMain() {
  CWnd* main = mainWindow();
  for (CDialog* d : modalStack())
    if (d != main || !d->modalLoopRunning()) return true;
  return false;
}
}  // namespace mfc::detail

INT_PTR CDialog::DoModal() {
  if (widget() != nullptr) return -1;
  // The program is being stopped: nothing new opens.
  if (mfc::stopping()) return IDCANCEL;
  modalStack().push_back(this);
  struct Pop {
    CDialog* d;
    ~Pop() { std::erase(modalStack(), d); }
  } pop{this};
  QWidget* parentWidget = safeOwner(m_pParentWnd);
  if (!createWindow(parentWidget, false)) return -1;
  QPointer<QWidget> w = widget();
  w->setWindowModality(parentWidget != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  modal_ = true;
  ended_ = false;
  result_ = IDCANCEL;
  const QRect before = w->geometry();
  const BOOL focusFirst = OnInitDialog();
  // As the dialog framework does: a dialog that did not place itself while it was being set up
  // opens centred on its owner (the screen without one).
  if (!ended_ && !w.isNull() && w->geometry() == before) CenterWindow();
  if (!ended_ && !w.isNull()) {
    if (focusFirst) focusFirstTabStop(w);
    w->show();
    QEventLoop loop;
    loop_ = &loop;
    QMetaObject::invokeMethod(
        w.data(), [this] { mfc::prompts().modalShown(*this); }, Qt::QueuedConnection);
    if (!ended_) loop.exec();
    loop_ = nullptr;
  }
  int result = result_;
  modal_ = false;
  if (widget() != nullptr) DestroyWindow();
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (widget() != nullptr) return FALSE;
  if (templateId != 0) {
    templateId_ = templateId;
    m_nIDTemplate = templateId;
  }
  if (parent != nullptr) m_pParentWnd = parent;
  const mfc::DialogTemplate* tmpl = mfc::findDialogTemplate(templateId_);
  // The template decides (a stand-in without a template is a pane when it has a parent).
  bool child = m_pParentWnd != nullptr && m_pParentWnd->widget() != nullptr &&
               (tmpl != nullptr ? (tmpl->flags & mfc::kChildDialog) != 0 : true);
  QWidget* parentWidget = m_pParentWnd != nullptr ? m_pParentWnd->widget() : nullptr;
  // An owned window without a parent, created while a modal dialog runs, is the dialog's (else
  // it would stay behind it, without the keyboard).
  QWidget* owner = child ? parentWidget
                   : parentWidget != nullptr ? parentWidget->window()
                   : QApplication::activeModalWidget() != nullptr ? safeOwner(nullptr)
                                                                  : nullptr;
  if (!createWindow(owner, child)) return FALSE;
  modal_ = false;
  ended_ = false;
  const QRect before = widget()->geometry();
  const BOOL focusFirst = OnInitDialog();
  if (focusFirst && !child && widget() != nullptr) focusFirstTabStop(widget());
  // An owned window that did not place itself opens where Windows puts a dialog of a template
  // without a position: at its owner's client corner (below a menu bar), kept on the screen. A
  // window manager would place it anyway; without one it would open at the screen's corner.
  if (!child && !ended_ && widget() != nullptr && widget()->geometry() == before && owner != nullptr)
    placeNearOwner(widget(), owner);
  if (widget() != nullptr && tmpl != nullptr && (tmpl->flags & mfc::kVisible) != 0 && !ended_) widget()->show();
  return widget() != nullptr;
}

void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (modal_) {
    if (loop_ != nullptr) static_cast<QEventLoop*>(loop_)->exit();
  } else if (QWidget* w = widget()) {
    w->hide();
  }
}

BOOL CDialog::DestroyWindow() {
  if (loop_ != nullptr) {
    ended_ = true;
    static_cast<QEventLoop*>(loop_)->exit();
  }
  BOOL ok = CWnd::DestroyWindow();
  controls_.clear();
  ownedControls_.clear();
  return ok;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

namespace {
// The tab control whose pages Ctrl+Tab turns with the focus at `focus`: the focused one, else the
// one tab control among the children of the nearest enclosing window that has one (the pages lie
// beside it).
mfc::TabWidget* tabControlFor(QWidget* focus, QWidget* top) {
  for (QWidget* p = focus; p != nullptr; p = p->parentWidget()) {
    if (auto* t = dynamic_cast<mfc::TabWidget*>(p)) return t;
    mfc::TabWidget* only = nullptr;
    int shown = 0;
    for (QObject* o : p->children())
      if (auto* t = dynamic_cast<mfc::TabWidget*>(o); t != nullptr && t->isVisible() && t->isEnabled()) {
        only = t;
        ++shown;
      }
    if (shown == 1) return only;
    if (shown > 1 || p == top) return nullptr;
  }
  return nullptr;
}

// The first tab stop of the page a tab control shows: a shown child dialog over the control's
// area, among its children or beside it.
QWidget* shownPageStop(mfc::TabWidget* tabs) {
  auto pageIn = [tabs](QWidget* parent) -> QWidget* {
    if (parent == nullptr) return nullptr;
    for (QObject* o : parent->children()) {
      auto* page = dynamic_cast<mfc::WindowWidget*>(o);
      if (page == nullptr || page->isWindow() || page->isHidden() || !page->isEnabled()) continue;
      const QRect area(tabs->mapTo(tabs->window(), QPoint(0, 0)), tabs->size());
      if (!QRect(page->mapTo(page->window(), QPoint(0, 0)), page->size()).intersects(area)) continue;
      if (QWidget* stop = mfc::firstTabStop(page)) return stop;
    }
    return nullptr;
  };
  QWidget* stop = pageIn(tabs);
  return stop != nullptr ? stop : pageIn(tabs->parentWidget());
}
}  // namespace

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Enter and Esc belong to top-level dialogs; a pane lets them pass on to its parent.
  QWidget* w = widget();
  if (w == nullptr || !w->isWindow() || msg->message != WM_KEYDOWN) return FALSE;
  // Ctrl+Tab and Ctrl+Shift+Tab turn the pages of the dialog's tab control, as in a property sheet.
  if (msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
    QWidget* focus = QApplication::focusWidget();
    if (mfc::TabWidget* tabs = focus != nullptr && w->isAncestorOf(focus) ? tabControlFor(focus, w) : nullptr) {
      const bool fromRow = focus == tabs->bar;
      const QPointer<QWidget> from = focus;
      if (tabs->userSelect(tabs->pageFrom(GetKeyState(VK_SHIFT) < 0 ? -1 : +1, true))) {
        // The keyboard stays in the sheet: on the row when the turn came from it, else in the new
        // page's first tab stop; without pages of child dialogs, where it was while that is still
        // shown; else on the row.
        QWidget* to = fromRow ? tabs->bar : shownPageStop(tabs);
        if (to == nullptr && !from.isNull() && from->isVisible() && from->isEnabled()) to = from;
        (to != nullptr ? to : tabs->bar)->setFocus(Qt::TabFocusReason);
      }
      return TRUE;
    }
    return FALSE;
  }
  // Enter and Esc act once per press: a held key's repeats do nothing (on Windows the dialog
  // manager acts on each, and a repeat answers the question the press asked).
  const bool repeat = (msg->lParam & (1L << 30)) != 0;
  if (msg->wParam == VK_ESCAPE) {
    if (repeat) return TRUE;
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
  }
  if (msg->wParam == VK_RETURN) {
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QPlainTextEdit*>(focus) != nullptr) return FALSE;
    if (repeat) return TRUE;
    // A report list or tree whose owner handles NM_RETURN for it takes the Enter itself and tells
    // the owner; the dialog's default action is not taken.
    if (WidgetRecord* rec = focus != nullptr && w->isAncestorOf(focus) ? recordOf(focus) : nullptr;
        rec != nullptr && (rec->kind == mfc::Kind::Report || rec->kind == mfc::Kind::Tree) && rec->current != nullptr &&
        rec->current->notifyHandled(NM_RETURN))
      return FALSE;
    if (auto* button = qobject_cast<QPushButton*>(focus); button != nullptr && w->isAncestorOf(button)) {
      button->click();
      return TRUE;
    }
    int id = IDOK;
    for (CWnd* c : controls_) {
      WidgetRecord* rec = recordOf(c);
      if (rec != nullptr && rec->kind == mfc::Kind::DefButton) id = static_cast<int>(rec->id);
    }
    CWnd* item = GetDlgItem(id);
    if (item != nullptr && !item->IsWindowEnabled()) return TRUE;
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), item != nullptr ? reinterpret_cast<LPARAM>(item->m_hWnd) : 0);
    return TRUE;
  }
  return FALSE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (widget() == nullptr) return FALSE;
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const mfc::ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CDataExchange::Fail() { throw mfc::ExchangeFailed{}; }

void CDialog::SetDlgItemText(int id, const char* text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CDialog::GetDlgItemText(int id, CString& text) const {
  CWnd* c = GetDlgItem(id);
  text = c != nullptr ? c->GetWindowTextString() : CString();
  return text.GetLength();
}

int CDialog::GetDlgItemText(int id, char* buffer, int size) const {
  CWnd* c = GetDlgItem(id);
  if (c == nullptr) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return c->GetWindowText(buffer, size);
}

void CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  char text[32];
  if (isSigned) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  SetDlgItemText(id, text);
}

UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  CString text;
  GetDlgItemText(id, text);
  text.Trim();
  char* end = nullptr;
  errno = 0;
  long long v = isSigned ? std::strtoll(text, &end, 10) : static_cast<long long>(std::strtoull(text, &end, 10));
  bool ok = !text.IsEmpty() && end != nullptr && *end == '\0' && errno == 0 &&
            (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX && text[0] != '-'));
  if (translated != nullptr) *translated = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(v) : 0;
}

void CDialog::CheckDlgButton(int id, UINT check) {
  if (auto* b = static_cast<CButton*>(GetDlgItem(id))) b->SetCheck(static_cast<int>(check));
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  auto* b = static_cast<CButton*>(GetDlgItem(id));
  return b != nullptr ? static_cast<UINT>(b->GetCheck()) : 0;
}

void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

int CDialog::GetCheckedRadioButton(int firstId, int lastId) const {
  for (int id = firstId; id <= lastId; ++id) {
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  }
  return 0;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control != nullptr) control->SetFocus();
}

// --- data exchange -------------------------------------------------------------------------------

namespace {

CWnd* item(CDataExchange* dx, int id) {
  dx->m_idLastControl = id;
  CWnd* c = dx->m_pDlgWnd->GetDlgItem(id);
  if (c == nullptr) std::fprintf(stderr, "mfc: dialog %u has no control %d\n", dx->m_pDlgWnd->templateId(), id);
  return c;
}

[[noreturn]] void failWith(CDataExchange* dx, const char* text) {
  // The box is the dialog's, which has the keyboard back for the field once it is answered.
  mfc::MessageBoxRequest r;
  r.owner = dx->m_pDlgWnd->m_hWnd;
  r.text = text;
  r.caption = AfxGetAppName();
  r.type = MB_OK | MB_ICONEXCLAMATION;
  mfc::showMessageBox(r);
  if (CWnd* c = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl)) {
    c->SetFocus();
    // As on Windows, a refused edit's whole text is selected: what is typed next replaces it.
    if (auto* line = qobject_cast<QLineEdit*>(c->widget())) line->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(c->widget())) text->selectAll();
  }
  dx->Fail();
}

// An integer field's refusal names its range (0 to 255 for a byte).
[[noreturn]] void failRange(CDataExchange* dx, long long lo, long long hi) {
  char text[128];
  std::snprintf(text, sizeof text, mfc::text(mfc::Text::IntegerRange), lo, hi);
  failWith(dx, text);
}

CString readText(CDataExchange* dx, int id) {
  CWnd* c = item(dx, id);
  return c != nullptr ? c->GetWindowTextString() : CString();
}

void writeText(CDataExchange* dx, int id, const char* text) {
  if (CWnd* c = item(dx, id)) c->SetWindowText(text);
}

template <typename T>
void exchangeSigned(CDataExchange* dx, int id, T& value, long long lo, long long hi) {
  if (!dx->m_bSaveAndValidate) {
    writeText(dx, id, std::to_string(static_cast<long long>(value)).c_str());
    return;
  }
  CString text = readText(dx, id);
  text.Trim();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (text.IsEmpty() || *end != '\0' || errno != 0 || v < lo || v > hi) failRange(dx, lo, hi);
  value = static_cast<T>(v);
}

template <typename T>
void exchangeUnsigned(CDataExchange* dx, int id, T& value, unsigned long long hi) {
  if (!dx->m_bSaveAndValidate) {
    writeText(dx, id, std::to_string(static_cast<unsigned long long>(value)).c_str());
    return;
  }
  CString text = readText(dx, id);
  text.Trim();
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (text.IsEmpty() || text[0] == '-' || *end != '\0' || errno != 0 || v > hi) {
    failRange(dx, 0, static_cast<long long>(hi));
  }
  value = static_cast<T>(v);
}

template <typename T>
void exchangeReal(CDataExchange* dx, int id, T& value, int digits) {
  if (!dx->m_bSaveAndValidate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    writeText(dx, id, text);
    return;
  }
  CString text = readText(dx, id);
  text.Trim();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (text.IsEmpty() || *end != '\0' || errno != 0) failWith(dx, mfc::text(mfc::Text::Number));
  value = static_cast<T>(v);
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd != nullptr) return;
  CWnd* c = item(dx, id);
  if (c != nullptr && c->widget() != nullptr) control.attachToWidget(c->widget());
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (dx->m_bSaveAndValidate) {
    value = readText(dx, id);
  } else {
    writeText(dx, id, value);
  }
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  if (dx->m_bSaveAndValidate) {
    value = readText(dx, id).str();
  } else {
    writeText(dx, id, value.c_str());
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) { exchangeSigned(dx, id, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, long& value) { exchangeSigned(dx, id, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, short& value) { exchangeSigned(dx, id, value, INT16_MIN, INT16_MAX); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { exchangeUnsigned(dx, id, value, UINT32_MAX); }
void DDX_Text(CDataExchange* dx, int id, BYTE& value) { exchangeUnsigned(dx, id, value, UINT8_MAX); }
void DDX_Text(CDataExchange* dx, int id, WORD& value) { exchangeUnsigned(dx, id, value, UINT16_MAX); }
void DDX_Text(CDataExchange* dx, int id, float& value) { exchangeReal(dx, id, value, 6); }
void DDX_Text(CDataExchange* dx, int id, double& value) { exchangeReal(dx, id, value, 15); }

void DDX_Check(CDataExchange* dx, int id, int& value) {
  auto* b = static_cast<CButton*>(item(dx, id));
  if (b == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = b->GetCheck();
  } else {
    b->SetCheck(value);
  }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  // The group: this radio and the radios after it up to the next group start or non-radio.
  std::vector<CButton*> group;
  bool inGroup = false;
  for (CWnd* c : dx->m_pDlgWnd->controls()) {
    WidgetRecord* rec = recordOf(c);
    if (rec == nullptr) continue;
    if (!inGroup) {
      if (rec->id == static_cast<UINT>(id)) {
        inGroup = true;
        group.push_back(static_cast<CButton*>(rec->current));
      }
      continue;
    }
    if (rec->kind != mfc::Kind::Radio || (rec->flags & mfc::kGroup) != 0) break;
    group.push_back(static_cast<CButton*>(rec->current));
  }
  dx->m_idLastControl = id;
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck() == BST_CHECKED) value = static_cast<int>(i);
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  auto* c = static_cast<CComboBox*>(item(dx, id));
  if (c == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetCurSel();
  } else {
    c->SetCurSel(value);
  }
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  auto* c = static_cast<CComboBox*>(item(dx, id));
  if (c == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetWindowTextString();
  } else if (c->SelectString(-1, value) == CB_ERR) {
    c->SetWindowText(value);
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  auto* c = static_cast<CListBox*>(item(dx, id));
  if (c == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetCurSel();
  } else {
    c->SetCurSel(value);
  }
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  auto* c = static_cast<CSliderCtrl*>(item(dx, id));
  if (c == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetPos();
  } else {
    c->SetPos(value);
  }
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value) {
  auto* c = static_cast<CDateTimeCtrl*>(item(dx, id));
  if (c == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    c->GetTime(value);
  } else {
    c->SetTime(value);
  }
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (!dx->m_bSaveAndValidate) {
    if (auto* e = static_cast<CEdit*>(dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))) {
      if (mfc::recordOf(e) != nullptr && (mfc::recordOf(e)->kind == mfc::Kind::Edit || mfc::recordOf(e)->kind == mfc::Kind::Password)) {
        e->SetLimitText(static_cast<UINT>(maxChars));
      }
    }
    return;
  }
  if (value.GetLength() > maxChars) {
    char text[128];
    std::snprintf(text, sizeof text, mfc::text(mfc::Text::MaxChars), maxChars);
    failWith(dx, text);
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  failRange(dx, minValue, maxValue);
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  failRange(dx, minValue, maxValue);
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float minValue, float maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  char text[128];
  std::snprintf(text, sizeof text, mfc::text(mfc::Text::NumberRange), static_cast<double>(minValue),
                static_cast<double>(maxValue));
  failWith(dx, text);
}
