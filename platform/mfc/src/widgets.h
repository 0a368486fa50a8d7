// The Qt widgets behind the controls, with the state and the notification rules of the controls
// the system's dialogs were written for.
#pragma once

#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QValidator>
#include <unordered_map>

#include <mfc/check_boxes.h>
#include <mfc/controls.h>

#include "internal.h"

namespace mfc {

constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kSelImageRole = Qt::UserRole + 4;
constexpr int kExpandedRole = Qt::UserRole + 5;

// Limits what the user types (digits only, a length) without touching texts the program sets, as
// an edit's limit does on Windows.
class EditValidator : public QValidator {
 public:
  EditValidator(QObject* parent, bool digitsOnly) : QValidator(parent), digitsOnly(digitsOnly) {}
  State validate(QString& input, int& pos) const override;
  bool digitsOnly;
  int limit = 0;  // 0: none
};

class ComboWidget : public QComboBox {
 public:
  ComboWidget(QWidget* parent, bool editable, bool sorted);
  bool sorted() const { return sorted_; }
  void showPopup() override;
  void hidePopup() override;
  // A drop-down combo is placed with the height of its dropped list: the field keeps the height
  // its font gives and the list is no taller than the rest.
  void place(const QRect& r);
  int fieldHeight() const;
  int listHeight() const { return listHeight_; }

 protected:
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

  static constexpr int kDefaultVisibleItems = 20;

 private:
  bool sorted_;
  int listHeight_ = 0;  // the placed height (field and list); 0: never placed
  bool dropped_ = false;  // the list is shown (asking view() would make one)
};

class ListBoxWidget : public QListWidget {
 public:
  ListBoxWidget(QWidget* parent, bool sorted);
  bool sorted() const { return sorted_; }

 protected:
  void focusInEvent(QFocusEvent* e) override;

 private:
  bool sorted_;
};

class ReportWidget : public QTableWidget {
 public:
  explicit ReportWidget(QWidget* parent);
  DWORD extendedStyle = 0;
  void applyStyle();
  int rowAt(const QPoint& viewportPos) const;
  // The check box of a row in viewport coordinates (empty without LVS_EX_CHECKBOXES).
  QRect checkRect(int row) const;
  // LVS_SINGLESEL: at most one row is selected; Shift and the arrows move that one.
  bool singleSelection() const { return singleSelection_; }
  void setSingleSelection(bool on);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void notifyItem(UINT code, const QPoint& viewportPos);
  // The user's toggle of a row's box: LVN_ITEMCHANGING (a non-zero answer keeps the box), the
  // toggle, LVN_ITEMCHANGED.
  void toggleCheck(int row);
  // The user's choice of a row by Space: it alone is selected, with LVN_ITEMCHANGED when it was not.
  void chooseRow(int row);
  int pressedCheck_ = -1;
  bool singleSelection_ = false;
};

class TreeWidget : public QTreeWidget {
 public:
  TreeWidget(QWidget* parent, bool checkBoxes);
  QTreeWidgetItem* item(HTREEITEM h) const;
  HTREEITEM handle(const QTreeWidgetItem* it) const;
  HTREEITEM adopt(QTreeWidgetItem* it);
  void forget(QTreeWidgetItem* it);  // the item and its descendants
  void forgetAll();
  bool checkBoxes() const { return checkBoxes_; }
  void setCheckBoxes(bool on);
  // The check box of an item in viewport coordinates (empty without check boxes).
  QRect checkRect(QTreeWidgetItem* it) const;
  QRect iconRect(QTreeWidgetItem* it) const;
  void refreshIcon(QTreeWidgetItem* it);
  bool expandedFlag(const QTreeWidgetItem* it) const;
  void setExpandedFlag(QTreeWidgetItem* it, bool on);
  // TVN_SELCHANGING, then (unless the owner refused: false) the change and TVN_SELCHANGED.
  bool selectByLayer(QTreeWidgetItem* it, UINT action);
  // The tree's one caret: the current item when it is selected too.
  QTreeWidgetItem* selectedItem() const;
  void setCaret(QTreeWidgetItem* it);  // current and selected, without notifying
  // Fits the column to the items on the next pass of the event loop (once however many changes).
  void fitColumnLater();
  CImageList* images = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  LRESULT notify(UINT code);
  LRESULT sendSelection(UINT code, QTreeWidgetItem* from, QTreeWidgetItem* to, UINT action);
  void sendSelChanged(QTreeWidgetItem* from, QTreeWidgetItem* to, UINT action);
  std::unordered_map<uint64_t, QTreeWidgetItem*> items_;
  uint64_t nextId_ = 1;
  bool checkBoxes_;
  QTreeWidgetItem* pressedCheck_ = nullptr;
  bool pressedRight_ = false;
  bool pressed_ = false;
  bool fitPending_ = false;
  QElapsedTimer lastFit_;
};

// The bar of a tab control: a click takes the focus, as on Windows, so that the arrows then move
// from page to page; every change the user makes asks the parent first (TCN_SELCHANGING, which a
// non-zero answer refuses) and then tells it (TCN_SELCHANGE).
class TabBarWidget : public QTabBar {
 public:
  explicit TabBarWidget(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
};

class TabWidget : public QWidget {
 public:
  explicit TabWidget(QWidget* parent);
  QTabBar* bar;
  // The user's change to the page `index`: false when there is none or the parent refused it.
  bool userSelect(int index);
  // The page `step` pages on from the current one (wrapping round with `wrap`), skipping disabled
  // ones; -1 when there is none.
  int pageFrom(int step, bool wrap) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

// A date or time picker: a click into a section selects it, as Left and Right do, so that digits
// typed next replace the section's value. Tab leaves the picker (it wants arrows and characters
// only), where Qt's picker would walk its sections. A date picker drops a month calendar.
class DateTimeWidget : public QDateTimeEdit {
 public:
  explicit DateTimeWidget(QWidget* parent);
  // Gives the picker its drop-down calendar (a date picker) or none (a time picker).
  void setCalendar(bool drops);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void dropCalendar();
  bool movedOnByDigits_ = false;  // the last digit filled its field and the picker moved on
};

class SliderWidget : public QSlider {
 public:
  SliderWidget(QWidget* parent, bool vertical);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  void endTrack();
};

class SpinWidget : public QWidget {
 public:
  SpinWidget(QWidget* parent, bool vertical);
  // Windows' default range runs from 100 down to 0: the up arrow lowers the position until a
  // dialog sets a range of its own.
  int lower = 100;
  int upper = 0;
  int pos = 0;
  QWidget* buddy() const;
  void step(int delta);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
  bool vertical_;
};

// An IP address control: one tab stop (its first field), four fields of at most three digits and
// at most 255. A period or a blank, a full field, Left at a field's start and Right at its end go
// from field to field, as in the Windows control.
class IpWidget : public QWidget {
 public:
  explicit IpWidget(QWidget* parent);
  QLineEdit* fields[4];
  void setFromText(const QString& text);
  void publishText();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  int fieldOf(const QObject* o) const;
  void enter(int field, bool selectAll, bool atEnd);
  bool blank() const;
  bool key(int field, QKeyEvent* k);
  // The field last entered because the one before it filled up: a separator typed next belongs
  // to the full field and is dropped (-1: none).
  int advanced_ = -1;
  bool inside_ = false;      // a field has the focus
  bool clickMoved_ = false;  // a click's focus went to the first field instead of its own
};

}  // namespace mfc
