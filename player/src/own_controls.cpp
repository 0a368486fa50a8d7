/*
 * Builds the player's controls on MFC-style classes whose windows are Qt widgets. Clicks and
 * releases are reflected to the control first, which updates its own look or position and then
 * tells its parent by message. The wedge, bitmap and icon are child widgets laid over the control
 * or frame. They let the mouse through and are found again by type or object name, so repeated
 * calls reuse them.
 */
#include "own_controls.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QWidget>

#include <mfc/prompt.h>

namespace player {

BEGIN_MESSAGE_MAP(CIconButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CIconButton::~CIconButton() = default;

// The check-box flag is read here, so SetCheckBox has to come before SetIcon. A check box shows
// idIn whatever idOut says.
void CIconButton::SetIcon(int idIn, int idOut) {
  iconIn_ = idIn;
  iconOut_ = idOut;
  HICON in = LoadIconResource(static_cast<UINT>(idIn));
  HICON out = nullptr;
  if (idOut == -2) out = mfc::greyIconCopy(in);
  else if (idOut == -3) out = mfc::darkerIconCopy(in);
  else if (idOut > 0) out = LoadIconResource(static_cast<UINT>(idOut));
  // The second icon shows while the button is left alone; the first under the mouse.
  if (out != nullptr && !isCheckBox_) mfc::setButtonIcons(this, out, in);
  else mfc::setButtonIcons(this, in, nullptr);
  DestroyIcon(in);
  DestroyIcon(out);
}

// Any non-zero value is stored as 1, so GetCheck gives 0 or 1. A button that is not a check box
// ignores the call.
void CIconButton::SetCheck(int checked, bool repaint) {
  if (!isCheckBox_) return;
  checked_ = checked != 0 ? 1 : 0;
  mfc::setButtonChecked(this, checked_ != 0);
  (void)repaint;  // the layer repaints the button
}

// If the menu cannot be loaded, menu_ is empty and the button acts as a plain one. The owner is a
// borrowed pointer and must outlive the button's use.
void CIconButton::SetMenu(UINT menuId, CWnd* owner) {
  menu_ = std::make_unique<CMenu>();
  if (!menu_->LoadMenu(menuId)) menu_.reset();
  menuOwner_ = owner;
}

// Runs before the parent sees the click: a check-box button changes its look first, a menu button
// shows its menu; the parent's handler then runs as for any button.
void CIconButton::OnClicked() {
  SetFocus();
  if (isCheckBox_) {
    SetCheck(!checked_, true);
  } else if (menu_) {
    {
      // The menu resource is a bar with one nameless entry; its popup holds the real choices.
      if (CMenu* popup = menu_->GetSubMenu(0)) {
        RECT r;
        GetWindowRect(&r);
        // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed,
        // instead of sending a command.
        const UINT cmd = static_cast<UINT>(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                                 r.left, r.bottom, menuOwner_));
        // Posted, so the owner handles the choice after this click has been passed on below.
        if (cmd != 0 && menuOwner_ != nullptr) menuOwner_->PostMessage(WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
      }
    }
  }
  // The zero lParam marks a click that the button has already handled; CPlayerDlg::OnCommand acts
  // on that form and leaves clicks carrying a control handle to the base class.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), 0);
}

BEGIN_MESSAGE_MAP(CClickSlider, CSliderCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CClickSlider::OnLButtonDown(UINT, CPoint p) { downX_ = p.x; }

// A click without a drag puts the thumb where the click was.
void CClickSlider::OnLButtonUp(UINT, CPoint p) {
  // Only the horizontal position decides whether this was a drag.
  if (p.x != downX_) return;
  RECT r;
  GetClientRect(&r);
  const int width = r.right - r.left;
  if (width <= 0) return;
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  // The product is taken in 64 bits before dividing. With the volume range 0 to 65534, a click at
  // x 50 in a width of 100 gives 65534 * 50 / 100 = 32767.
  SetPos(lo + static_cast<int>(static_cast<long long>(hi - lo) * p.x / width));
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_HSCROLL, MAKEWPARAM(8 /* TB_ENDTRACK */, 0), reinterpret_cast<LPARAM>(m_hWnd));
}

namespace {

// initStyleOption is protected in QSlider; this opens it up and adds no data.
struct SliderAccess : QSlider {
  using QSlider::initStyleOption;
};

// Asks the style where the handle is for the slider's present value, so the result moves with the
// thumb.
QRect thumbOf(QSlider* s) {
  QStyleOptionSlider opt;
  static_cast<SliderAccess*>(s)->initStyleOption(&opt);
  return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
}

// For a thumb 10 wide, across is 5 + 12 = 17; an 80 by 25 slider then leaves a wedge 46 by 19
// starting at (17, 3).
QRect wedgeOf(QSlider* s) {
  const int across = thumbOf(s).width() / 2 + 12;
  return s->rect().adjusted(across, 3, -across, -3);
}

// Paints over the slider, mouse input passing through to it.
class WedgeOverlay : public QWidget {
 public:
  // As a child of the slider the overlay shares its coordinates and is deleted with it. It
  // repaints on a value change because the gap left for the thumb has moved.
  explicit WedgeOverlay(QSlider* slider) : QWidget(slider), slider_(slider) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(slider->rect());
    slider->installEventFilter(this);
    QObject::connect(slider, &QSlider::valueChanged, this, [this] { update(); });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The overlay has no layout, so it follows the slider's size here; returning false lets the
    // slider handle the event too.
    if (o == slider_ && e->type() == QEvent::Resize) setGeometry(slider_->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRegion outside(rect());
    // With the thumb cut out of the clip, the fill hides the slider's own channel while its handle
    // still shows through.
    outside -= QRegion(thumbOf(slider_));
    p.setClipRegion(outside);
    p.fillRect(rect(), palette().button());
    const QRect w = wedgeOf(slider_);
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.drawLine(w.left(), w.bottom(), w.right(), w.bottom());
    p.drawLine(w.right(), w.bottom(), w.right(), w.top());
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.drawLine(w.right(), w.top(), w.left(), w.bottom());
  }

 private:
  QSlider* slider_;
};

}  // namespace

void CClickSlider::AttachWedge() {
  auto* s = qobject_cast<QSlider*>(widget());
  // Looking for an existing overlay keeps a second call from stacking another one on top.
  if (s == nullptr || s->findChild<WedgeOverlay*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
  (new WedgeOverlay(s))->show();
}

// Right and bottom are the last pixels inside, as QRect counts them: the 80 by 25 example gives
// 17, 3, 62, 21. Without a slider the result is empty.
RECT CClickSlider::WedgeRect() const {
  auto* s = qobject_cast<QSlider*>(const_cast<CClickSlider*>(this)->widget());
  if (s == nullptr) return RECT{};
  const QRect w = wedgeOf(s);
  return RECT{w.left(), w.top(), w.right(), w.bottom()};
}

void checkOnly(CMenu* menu, std::initializer_list<UINT> group, UINT chosen) {
  if (menu == nullptr) return;
  for (UINT id : group) menu->CheckMenuItem(id, id == chosen ? MF_CHECKED : MF_UNCHECKED);
}

void makeColourStatic(CWnd* text) {
  if (QWidget* w = text != nullptr ? text->widget() : nullptr) {
    w->setStyleSheet("color: white; background: black; font-weight: bold;");
    w->setAutoFillBackground(true);
  }
}

void showBitmap(CWnd* frame, UINT bitmapId, bool shown) {
  QWidget* w = frame != nullptr ? frame->widget() : nullptr;
  if (w == nullptr) return;
  auto* label = w->findChild<QLabel*>("bitmap", Qt::FindDirectChildrenOnly);
  if (!shown) {
    if (label != nullptr) label->hide();
    return;
  }
  if (label == nullptr) {
    label = new QLabel(w);
    label->setObjectName("bitmap");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // The id kept as a property saves reloading the resource when the same bitmap is shown again,
  // which UpdateControls asks for often.
  if (label->property("bitmapId").toUInt() != bitmapId) {
    CBitmap bitmap;
    bitmap.LoadBitmap(bitmapId);
    label->setPixmap(QPixmap::fromImage(bitmap.image()));
    label->setProperty("bitmapId", bitmapId);
  }
  label->resize(label->pixmap().size());
  label->show();
}

// isVisible also needs the parents to be shown, so this is false while the window is hidden.
bool showsBitmap(const CWnd* frame, UINT bitmapId) {
  QWidget* w = frame != nullptr ? frame->widget() : nullptr;
  auto* label = w != nullptr ? w->findChild<QLabel*>("bitmap", Qt::FindDirectChildrenOnly) : nullptr;
  return label != nullptr && label->isVisible() && label->property("bitmapId").toUInt() == bitmapId;
}

void showIcon(CWnd* frame, UINT iconId) {
  QWidget* w = frame != nullptr ? frame->widget() : nullptr;
  HICON icon = LoadIconResource(iconId);
  const QImage* image = icon != nullptr ? mfc::iconImage(icon) : nullptr;
  // The icon is loaded before the frame is checked, so this exit has to destroy it as well.
  if (w == nullptr || image == nullptr) {
    if (icon != nullptr) DestroyIcon(icon);
    return;
  }
  auto* label = w->findChild<QLabel*>("icon", Qt::FindDirectChildrenOnly);
  if (label == nullptr) {
    label = new QLabel(w);
    label->setObjectName("icon");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  label->setPixmap(QPixmap::fromImage(*image));
  label->setProperty("iconId", iconId);
  label->resize(label->pixmap().size());
  label->show();
  DestroyIcon(icon);
}

bool showsIcon(const CWnd* frame, UINT iconId) {
  QWidget* w = frame != nullptr ? frame->widget() : nullptr;
  auto* label = w != nullptr ? w->findChild<QLabel*>("icon", Qt::FindDirectChildrenOnly) : nullptr;
  return label != nullptr && label->isVisible() && label->property("iconId").toUInt() == iconId;
}

// The colour is stored even if the row does not exist; cells are coloured only if the table has
// them.
void CColorListCtrl::SetItemColor(int row, COLORREF colour) {
  colours_[row] = colour;
  auto* table = qobject_cast<QTableWidget*>(widget());
  if (table == nullptr || row < 0 || row >= table->rowCount()) return;
  const QColor c(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  for (int col = 0; col < table->columnCount(); ++col)
    if (QTableWidgetItem* it = table->item(row, col)) it->setForeground(c);
  table->viewport()->update();
}

COLORREF CColorListCtrl::ItemColor(int row) const {
  auto it = colours_.find(row);
  // An RGB colour has a zero top byte, so -1 cannot be mistaken for one.
  return it == colours_.end() ? static_cast<COLORREF>(-1) : it->second;
}

}  // namespace player
