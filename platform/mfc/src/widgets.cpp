#include "widgets.h"
#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDynamicPropertyChangeEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTimer>

namespace mfc {

QValidator::State EditValidator::validate(QString& input, int&) const {
  if (limit > 0 && input.size() > limit) return Invalid;
  if (digitsOnly) {
    for (QChar c : input) {
      if (!c.isDigit()) return Invalid;
    }
  }
  return Acceptable;
}

// --- combo and list boxes ----------------------------------------------------------------------

ComboWidget::ComboWidget(QWidget* parent, bool editable, bool sorted) : QComboBox(parent), sorted_(sorted) {
  setEditable(editable);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(kDefaultVisibleItems);
  // Only the user's changes notify; the layer's own changes run with signals blocked.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int) { sendCommand(this, CBN_SELCHANGE); });
  if (editable) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { sendCommand(this, CBN_EDITCHANGE); });
  }
}

void ComboWidget::showPopup() {
  sendCommand(this, CBN_DROPDOWN);
  // A placed height with no room for one item below the field gives the default count, as the
  // common controls do.
  const int row = std::max(1, view()->sizeHintForRow(0) > 0 ? view()->sizeHintForRow(0) : fontMetrics().height());
  const int bound = listHeight_ - height();
  const bool bounded = bound >= row;
  setMaxVisibleItems(bounded ? bound / row : kDefaultVisibleItems);
  view()->removeEventFilter(this);
  view()->installEventFilter(this);
  QComboBox::showPopup();
  dropped_ = view()->window() != window() && view()->window()->isVisible();
  // Styles whose popup ignores the item count are held to the bound as well (it scrolls).
  if (QWidget* popup = view()->window(); bounded && popup != window() && popup->height() > bound) {
    QRect g = popup->geometry();
    if (g.top() >= mapToGlobal(QPoint(0, 0)).y()) {
      g.setHeight(bound);
    } else {
      g.setTop(g.bottom() - bound + 1);
    }
    popup->setGeometry(g);
  }
}

void ComboWidget::hidePopup() {
  // Qt calls this for a list never shown too: view() would then make the list's window.
  const bool wasDropped = dropped_;
  dropped_ = false;
  QComboBox::hidePopup();
  if (wasDropped) sendCommand(this, CBN_CLOSEUP);
}

// A closed list opens by F4, Alt+Down and Alt+Up, as on Windows (Qt's F4 and Alt+Down open it too);
// Space is a character of a drop-down list, which chooses the item it begins (none here), and
// opens nothing.
void ComboWidget::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (e->key() == Qt::Key_Space && mods == Qt::NoModifier && !isEditable()) {
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Up && mods == Qt::AltModifier) {
    showPopup();
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

// F4, Alt+Down and Alt+Up in the dropped list close it with the row it shows chosen, as on
// Windows, where the list's arrows choose as they go (Qt's own F4 and Alt+Down drop the row). Qt
// asks the list for these keys at its shortcut check, before the press.
bool ComboWidget::eventFilter(QObject* o, QEvent* e) {
  if (o == view() && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
    auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool toggle = (k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
                        ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && mods == Qt::AltModifier);
    if (toggle) {
      k->accept();
      if (view()->window()->isVisible()) {
        const int row = view()->currentIndex().isValid() ? view()->currentIndex().row() : -1;
        hidePopup();
        if (row >= 0 && row != currentIndex()) setCurrentIndex(row);
      }
      return true;
    }
  }
  return QComboBox::eventFilter(o, e);
}

int ComboWidget::fieldHeight() const { return sizeHint().height(); }

void ComboWidget::place(const QRect& r) {
  listHeight_ = r.height();
  setGeometry(r.x(), r.y(), r.width(), fieldHeight());
}

void ComboWidget::changeEvent(QEvent* e) {
  QComboBox::changeEvent(e);
  if (e->type() == QEvent::FontChange && listHeight_ > 0) resize(width(), fieldHeight());
}

void placeControl(QWidget* w, const QRect& r) {
  if (auto* c = dynamic_cast<ComboWidget*>(w)) {
    c->place(r);
  } else {
    w->setGeometry(r);
  }
}

ListBoxWidget::ListBoxWidget(QWidget* parent, bool sorted) : QListWidget(parent), sorted_(sorted) {
  setTabKeyNavigation(false);  // a list box wants the arrows and characters, never Tab
  connect(this, &QListWidget::currentRowChanged, this, [this](int) { sendCommand(this, LBN_SELCHANGE); });
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { sendCommand(this, LBN_DBLCLK); });
}

// A list box with nothing chosen keeps nothing chosen when it takes the focus (Qt makes the first
// row current, which chose it for the owner), so that the first Down chooses the first item.
void ListBoxWidget::focusInEvent(QFocusEvent* e) {
  if (currentIndex().isValid()) {
    QListWidget::focusInEvent(e);
    return;
  }
  QSignalBlocker block(this);
  QListWidget::focusInEvent(e);
  if (currentIndex().isValid()) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// --- report list -------------------------------------------------------------------------------

ReportWidget::ReportWidget(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A list view wants the arrows and characters, not Tab: Tab and Shift+Tab go on to the next
  // and previous tab stop instead of walking the cells (a table's own use of the key).
  setTabKeyNavigation(false);
  setWordWrap(false);
  applyStyle();
  // A header section is a push button: a click (release over the section pressed) tells the
  // parent which column, and selects nothing.
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  disconnect(header, &QHeaderView::sectionPressed, this, nullptr);
  disconnect(header, &QHeaderView::sectionEntered, this, nullptr);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = column;
    sendNotify(this, &nm.hdr);
  });
}

void ReportWidget::applyStyle() {
  setShowGrid((extendedStyle & LVS_EX_GRIDLINES) != 0);
  setSelectionBehavior((extendedStyle & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                              : QAbstractItemView::SelectItems);
}

int ReportWidget::rowAt(const QPoint& viewportPos) const { return QTableWidget::rowAt(viewportPos.y()); }

void ReportWidget::notifyItem(UINT code, const QPoint& viewportPos) {
  NMITEMACTIVATE nm{};
  nm.hdr.code = code;
  nm.iItem = rowAt(viewportPos);
  nm.iSubItem = std::max(0, columnAt(viewportPos.x()));
  QPoint client = viewport()->mapTo(this, viewportPos);
  nm.ptAction = POINT{client.x(), client.y()};
  sendNotify(this, &nm.hdr);
}

QRect ReportWidget::checkRect(int row) const {
  QTableWidgetItem* it = item(row, 0);
  if ((extendedStyle & LVS_EX_CHECKBOXES) == 0 || it == nullptr || columnWidth(0) == 0) return {};
  QStyleOptionViewItem opt;
  initViewItemOption(&opt);
  opt.rect = visualRect(indexFromItem(it));
  opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.checkState = it->checkState();
  opt.text = it->text();
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

void ReportWidget::toggleCheck(int row) {
  QTableWidgetItem* it = item(row, 0);
  if (it == nullptr) return;
  const bool was = it->checkState() == Qt::Checked;
  const UINT other = (it->isSelected() ? LVIS_SELECTED : 0) | (currentRow() == row ? LVIS_FOCUSED : 0);
  NMLISTVIEW nm{};
  nm.hdr.code = LVN_ITEMCHANGING;
  nm.iItem = row;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = other | INDEXTOSTATEIMAGEMASK(was ? 2 : 1);
  nm.uNewState = other | INDEXTOSTATEIMAGEMASK(was ? 1 : 2);
  if (sendNotify(this, &nm.hdr) != 0) return;
  // The handler may have changed the rows: toggle only the row that is still there.
  if (item(row, 0) != it) return;
  it->setCheckState(was ? Qt::Unchecked : Qt::Checked);
  nm.hdr.code = LVN_ITEMCHANGED;
  sendNotify(this, &nm.hdr);
}

void ReportWidget::setSingleSelection(bool on) {
  singleSelection_ = on;
  setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void ReportWidget::chooseRow(int row) {
  const QModelIndex index = model()->index(row, std::max(0, currentColumn()));
  const bool was = selectionModel()->isSelected(index);
  QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
  if (selectionBehavior() == QAbstractItemView::SelectRows) how |= QItemSelectionModel::Rows;
  selectionModel()->setCurrentIndex(index, how);
  if (was) return;
  NMLISTVIEW nm{};
  nm.hdr.code = LVN_ITEMCHANGED;
  nm.iItem = row;
  nm.uOldState = LVIS_FOCUSED;
  nm.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
  nm.uChanged = LVIF_STATE;
  sendNotify(this, &nm.hdr);
}

QModelIndex ReportWidget::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // As a list view: Home and End go to the first and the last shown row, with Shift too, and stay
  // in the column (a table's go along the row, and with no current cell to its first one).
  if (action == MoveHome || action == MoveEnd) {
    int row = action == MoveHome ? 0 : rowCount() - 1;
    const int step = action == MoveHome ? 1 : -1;
    while (row >= 0 && row < rowCount() && isRowHidden(row)) row += step;
    if (row < 0 || row >= rowCount()) return currentIndex();
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    for (int visual = 0; column < 0 && visual < columnCount(); ++visual)
      if (!isColumnHidden(horizontalHeader()->logicalIndex(visual))) column = horizontalHeader()->logicalIndex(visual);
    return model()->index(row, std::max(0, column), rootIndex());
  }
  return QTableWidget::moveCursor(action, modifiers);
}

void ReportWidget::focusInEvent(QFocusEvent* e) {
  // A list view with no focused row keeps none when it takes the focus, so that the first Down
  // chooses the first row (Qt's view would make the first row current without choosing it).
  const bool had = currentIndex().isValid();
  QTableWidget::focusInEvent(e);
  if (!had && currentIndex().isValid()) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ReportWidget::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const int row = rowAt(p);
  pressedCheck_ = e->button() == Qt::LeftButton && row >= 0 && checkRect(row).contains(p) ? row : -1;
  int before = currentRow();
  QTableWidget::mousePressEvent(e);
  int after = currentRow();
  if (after != before || e->button() == Qt::LeftButton) {
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = after;
    nm.uNewState = after >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    nm.uChanged = LVIF_STATE;
    if (after != before) sendNotify(this, &nm.hdr);
  }
}

void ReportWidget::mouseReleaseEvent(QMouseEvent* e) {
  QTableWidget::mouseReleaseEvent(e);
  const QPoint p = e->position().toPoint();
  const int check = pressedCheck_;
  pressedCheck_ = -1;
  if (e->button() == Qt::LeftButton) {
    // As on Windows: NM_CLICK while the box still shows its old state, then the toggle.
    QTableWidgetItem* pressed = check >= 0 ? item(check, 0) : nullptr;
    notifyItem(NM_CLICK, p);
    if (pressed != nullptr && item(check, 0) == pressed && rowAt(p) == check && checkRect(check).contains(p)) {
      toggleCheck(check);
    }
  }
  if (e->button() == Qt::RightButton) notifyItem(NM_RCLICK, p);
}

void ReportWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  QTableWidget::mouseDoubleClickEvent(e);
  const QPoint p = e->position().toPoint();
  const int row = rowAt(p);
  // The second click of a double click on a box toggles it again, on its release.
  pressedCheck_ = e->button() == Qt::LeftButton && row >= 0 && checkRect(row).contains(p) ? row : -1;
  if (e->button() == Qt::LeftButton) notifyItem(NM_DBLCLK, p);
  if (e->button() == Qt::RightButton) notifyItem(NM_RDBLCLK, p);
}

void ReportWidget::keyPressEvent(QKeyEvent* e) {
  if (const UINT vk = virtualKeyOf(e); vk != 0) {
    NMLVKEYDOWN nm{};
    nm.hdr.code = LVN_KEYDOWN;
    nm.wVKey = static_cast<WORD>(vk);
    sendNotify(this, &nm.hdr);
  }
  if (e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::KeypadModifier) == 0) {
    // Space toggles the focused row's box, then chooses that row; a held Space toggles it once.
    if (currentRow() >= 0 && (extendedStyle & LVS_EX_CHECKBOXES) != 0 && !e->isAutoRepeat()) toggleCheck(currentRow());
    if (currentRow() >= 0) chooseRow(currentRow());
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter reached the list (its owner asked for it): NM_RETURN, and nothing else happens here.
    NMHDR hdr{};
    hdr.code = NM_RETURN;
    sendNotify(this, &hdr);
    return;
  }
  const int before = currentRow();
  // Home and End go up and down the list, not sideways: the list keeps its horizontal scroll.
  const bool ends = e->key() == Qt::Key_Home || e->key() == Qt::Key_End;
  const int sideways = horizontalScrollBar()->value();
  QTableWidget::keyPressEvent(e);
  if (ends) horizontalScrollBar()->setValue(sideways);
  // As on Windows, a selection moved by the keys is reported like one moved by the mouse.
  const int after = currentRow();
  if (after != before) {
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = after;
    nm.uNewState = after >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    nm.uChanged = LVIF_STATE;
    sendNotify(this, &nm.hdr);
  }
}

// --- tree --------------------------------------------------------------------------------------

TreeWidget::TreeWidget(QWidget* parent, bool checkBoxes) : QTreeWidget(parent), checkBoxes_(checkBoxes) {
  setHeaderHidden(true);
  setColumnCount(1);
  setTabKeyNavigation(false);  // as a list view: Tab leaves the tree
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(false);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  // As a Windows tree: a long item is shown whole and the tree scrolls sideways to it.
  setTextElideMode(Qt::ElideNone);
  header()->setStretchLastSection(false);
  // The column is fitted to the items once per pass of the event loop after a change, not by the
  // header at every change: fitting measures every shown item, and a change per item (hundreds
  // of devices logging in at once) would measure them all once each.
  header()->setSectionResizeMode(0, QHeaderView::Fixed);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QAbstractItemModel* m = model();
  connect(m, &QAbstractItemModel::rowsInserted, this, [this] { fitColumnLater(); });
  connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { fitColumnLater(); });
  connect(m, &QAbstractItemModel::dataChanged, this, [this] { fitColumnLater(); });
  connect(m, &QAbstractItemModel::modelReset, this, [this] { fitColumnLater(); });
  connect(m, &QAbstractItemModel::layoutChanged, this, [this] { fitColumnLater(); });
  connect(this, &QTreeView::expanded, this, [this] { fitColumnLater(); });
  connect(this, &QTreeView::collapsed, this, [this] { fitColumnLater(); });
  fitColumnLater();
}

void TreeWidget::fitColumnLater() {
  if (fitPending_) return;
  fitPending_ = true;
  // While changes keep coming, the column is fitted at most every kFitSpacingMs.
  constexpr qint64 kFitSpacingMs = 50;
  const qint64 since = lastFit_.isValid() ? lastFit_.elapsed() : kFitSpacingMs;
  QTimer::singleShot(static_cast<int>(std::max<qint64>(0, kFitSpacingMs - since)), this, [this] {
    fitPending_ = false;
    lastFit_.start();
    resizeColumnToContents(0);
  });
}

QTreeWidgetItem* TreeWidget::item(HTREEITEM h) const {
  auto it = items_.find(reinterpret_cast<uint64_t>(h));
  return it != items_.end() ? it->second : nullptr;
}

HTREEITEM TreeWidget::handle(const QTreeWidgetItem* it) const {
  return it != nullptr ? reinterpret_cast<HTREEITEM>(it->data(0, kIdRole).toULongLong()) : nullptr;
}

HTREEITEM TreeWidget::adopt(QTreeWidgetItem* it) {
  uint64_t id = nextId_++;
  it->setData(0, kIdRole, QVariant::fromValue<qulonglong>(id));
  it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // check boxes toggle through the layer only
  if (checkBoxes_) it->setCheckState(0, Qt::Unchecked);
  items_[id] = it;
  return reinterpret_cast<HTREEITEM>(id);
}

void TreeWidget::forget(QTreeWidgetItem* it) {
  for (int i = 0; i < it->childCount(); ++i) forget(it->child(i));
  items_.erase(it->data(0, kIdRole).toULongLong());
}

void TreeWidget::forgetAll() { items_.clear(); }

void TreeWidget::setCheckBoxes(bool on) {
  checkBoxes_ = on;
  for (auto& [id, it] : items_) {
    if (on) {
      if (!it->data(0, Qt::CheckStateRole).isValid()) it->setCheckState(0, Qt::Unchecked);
    } else {
      it->setData(0, Qt::CheckStateRole, QVariant());
    }
  }
}

QRect TreeWidget::checkRect(QTreeWidgetItem* it) const {
  if (!checkBoxes_ || it == nullptr) return {};
  QStyleOptionViewItem opt;
  initViewItemOption(&opt);
  QModelIndex index = indexFromItem(it);
  opt.rect = visualRect(index);
  opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.checkState = it->checkState(0);
  opt.text = it->text(0);
  if (!it->icon(0).isNull()) {
    opt.features |= QStyleOptionViewItem::HasDecoration;
    opt.decorationSize = iconSize();
  }
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

QRect TreeWidget::iconRect(QTreeWidgetItem* it) const {
  if (it == nullptr || it->icon(0).isNull()) return {};
  QStyleOptionViewItem opt;
  initViewItemOption(&opt);
  opt.rect = visualRect(indexFromItem(it));
  opt.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  if (checkBoxes_) opt.features |= QStyleOptionViewItem::HasCheckIndicator;
  opt.decorationSize = iconSize();
  opt.text = it->text(0);
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, this);
}

void TreeWidget::refreshIcon(QTreeWidgetItem* it) {
  int image = it->data(0, kImageRole).isValid() ? it->data(0, kImageRole).toInt() : 0;
  if (images != nullptr && image >= 0 && image < images->GetImageCount()) {
    it->setIcon(0, QIcon(images->pixmap(image)));
  } else {
    it->setIcon(0, QIcon());
  }
}

bool TreeWidget::expandedFlag(const QTreeWidgetItem* it) const {
  return it != nullptr && it->data(0, kExpandedRole).toBool();
}

void TreeWidget::setExpandedFlag(QTreeWidgetItem* it, bool on) {
  it->setData(0, kExpandedRole, on);
  it->setExpanded(on);
}

LRESULT TreeWidget::notify(UINT code) {
  NMHDR hdr{};
  hdr.code = code;
  return sendNotify(this, &hdr);
}

void TreeWidget::sendSelChanged(QTreeWidgetItem* from, QTreeWidgetItem* to, UINT action) {
  sendSelection(TVN_SELCHANGED, from, to, action);
}

LRESULT TreeWidget::sendSelection(UINT code, QTreeWidgetItem* from, QTreeWidgetItem* to, UINT action) {
  NMTREEVIEW nm{};
  nm.hdr.code = code;
  nm.action = action;
  nm.itemOld.hItem = handle(from);
  nm.itemOld.lParam = from != nullptr ? static_cast<LPARAM>(from->data(0, kDataRole).toULongLong()) : 0;
  nm.itemNew.hItem = handle(to);
  nm.itemNew.lParam = to != nullptr ? static_cast<LPARAM>(to->data(0, kDataRole).toULongLong()) : 0;
  return sendNotify(this, &nm.hdr);
}

QTreeWidgetItem* TreeWidget::selectedItem() const {
  QTreeWidgetItem* it = currentItem();
  return it != nullptr && it->isSelected() ? it : nullptr;
}

void TreeWidget::setCaret(QTreeWidgetItem* it) {
  QSignalBlocker block(this);
  if (it == nullptr) {
    clearSelection();
    setCurrentItem(nullptr);
  } else {
    setCurrentItem(it);
    it->setSelected(true);
  }
}

bool TreeWidget::selectByLayer(QTreeWidgetItem* it, UINT action) {
  QTreeWidgetItem* before = selectedItem();
  if (before == it) {
    if (currentItem() != it) setCaret(it);
    return true;
  }
  // The owner may refuse (TRUE), and may ask the user meanwhile: items can go while it asks.
  const HTREEITEM from = handle(before), to = handle(it);
  if (sendSelection(TVN_SELCHANGING, before, it, action) != 0) return false;
  before = item(from);
  it = item(to);
  if (to != nullptr && it == nullptr) return false;
  setCaret(it);
  viewport()->update();
  sendSelChanged(before, it, action);
  return true;
}

// One caret, as a Windows tree: a tree that takes the focus with nothing selected selects its
// first visible item, so that Space toggles, and the owner reads, the same item.
void TreeWidget::focusInEvent(QFocusEvent* e) {
  {
    QSignalBlocker block(this);
    QTreeWidget::focusInEvent(e);  // may make an item current without selecting it
  }
  if (selectedItem() != nullptr) return;
  if (currentItem() != nullptr) setCaret(nullptr);
  QTreeWidgetItem* first = itemAt(0, 0);
  if (first == nullptr) first = topLevelItem(0);
  if (first != nullptr) selectByLayer(first, TVC_UNKNOWN);
}

void TreeWidget::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  QPoint p = e->position().toPoint();
  QTreeWidgetItem* it = itemAt(p);
  pressed_ = true;
  pressedRight_ = e->button() == Qt::RightButton;
  pressedCheck_ = nullptr;
  if (it == nullptr || e->button() != Qt::LeftButton) return;
  QRect r = visualItemRect(it);
  if (p.x() < r.left()) {
    // The expand button.
    if (it->childCount() > 0) setExpandedFlag(it, !expandedFlag(it));
    return;
  }
  if (checkRect(it).contains(p)) {
    pressedCheck_ = it;  // toggled after NM_CLICK, on release
    return;
  }
  selectByLayer(it, TVC_BYMOUSE);
}

void TreeWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) return;
  pressed_ = false;
  QPoint p = e->position().toPoint();
  if (e->button() == Qt::RightButton && pressedRight_) {
    notify(NM_RCLICK);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  QTreeWidgetItem* check = pressedCheck_;
  pressedCheck_ = nullptr;
  HTREEITEM checkHandle = handle(check);
  LRESULT handled = notify(NM_CLICK);
  // The handler may have deleted or rebuilt items: toggle only an item that still exists.
  QTreeWidgetItem* still = item(checkHandle);
  if (handled == 0 && still != nullptr && still == itemAt(p) && checkRect(still).contains(p)) {
    still->setCheckState(0, still->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
}

void TreeWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  pressed_ = false;
  if (e->button() == Qt::RightButton) {
    notify(NM_RDBLCLK);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  QTreeWidgetItem* it = itemAt(e->position().toPoint());
  HTREEITEM h = handle(it);
  LRESULT handled = notify(NM_DBLCLK);
  QTreeWidgetItem* still = item(h);
  if (handled == 0 && still != nullptr && still->childCount() > 0) setExpandedFlag(still, !expandedFlag(still));
}

void TreeWidget::keyPressEvent(QKeyEvent* e) {
  if (const UINT vk = virtualKeyOf(e); vk != 0) {
    // As on Windows, the parent hears of the key first; Space then toggles the selected box.
    HTREEITEM h = handle(selectedItem());
    NMTVKEYDOWN nm{};
    nm.hdr.code = TVN_KEYDOWN;
    nm.wVKey = static_cast<WORD>(vk);
    sendNotify(this, &nm.hdr);
    if (e->key() == Qt::Key_Space && checkBoxes_) {
      // A held Space toggles the box once, as one press of the user's.
      if (QTreeWidgetItem* still = e->isAutoRepeat() ? nullptr : item(h)) {
        still->setCheckState(0, still->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      }
      return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      NMHDR hdr{};
      hdr.code = NM_RETURN;
      sendNotify(this, &hdr);
      return;
    }
  }
  QTreeWidgetItem* before = selectedItem();
  if (currentItem() != before) setCaret(before);
  {
    QSignalBlocker block(this);
    QTreeWidget::keyPressEvent(e);
  }
  for (auto& [id, it] : items_) {
    if (it->data(0, kExpandedRole).toBool() != it->isExpanded()) it->setData(0, kExpandedRole, it->isExpanded());
  }
  // The key's move is the owner's to allow: the caret stays where it was until TVN_SELCHANGING
  // lets it go. A move that selects nothing (Ctrl+arrows) leaves the selection where it is.
  QTreeWidgetItem* moved = currentItem();
  if (moved == before) return;
  const bool selects = moved != nullptr && moved->isSelected();
  setCaret(before);
  if (selects) selectByLayer(moved, TVC_BYKEYBOARD);
}

// --- tab ---------------------------------------------------------------------------------------

TabBarWidget::TabBarWidget(QWidget* parent) : QTabBar(parent) { setFocusPolicy(Qt::StrongFocus); }

void TabBarWidget::mousePressEvent(QMouseEvent* e) {
  auto* tabs = static_cast<TabWidget*>(parentWidget());
  const int at = tabAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton && at >= 0 && at != currentIndex()) {
    e->accept();
    tabs->userSelect(at);
    return;
  }
  QTabBar::mousePressEvent(e);
}

void TabBarWidget::keyPressEvent(QKeyEvent* e) {
  auto* tabs = static_cast<TabWidget*>(parentWidget());
  int to = -1;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: to = tabs->pageFrom(-1, false); break;
    case Qt::Key_Right:
    case Qt::Key_Down: to = tabs->pageFrom(+1, false); break;
    case Qt::Key_Home: to = tabs->pageFrom(-count(), false); break;
    case Qt::Key_End: to = tabs->pageFrom(count(), false); break;
    default: QTabBar::keyPressEvent(e); return;
  }
  e->accept();
  if (to >= 0) tabs->userSelect(to);
}

// The wheel turns no page of a Windows tab control.
void TabBarWidget::wheelEvent(QWheelEvent* e) { e->ignore(); }

TabWidget::TabWidget(QWidget* parent) : QWidget(parent), bar(new TabBarWidget(this)) {
  bar->setDrawBase(false);
  bar->setExpanding(false);
  setFocusProxy(bar);
  connect(bar, &QTabBar::currentChanged, this, [this](int) {
    NMHDR hdr{};
    hdr.code = TCN_SELCHANGE;
    sendNotify(this, &hdr);
  });
}

bool TabWidget::userSelect(int index) {
  if (index < 0 || index >= bar->count() || index == bar->currentIndex() || !bar->isTabEnabled(index)) return false;
  NMHDR hdr{};
  hdr.code = TCN_SELCHANGING;
  if (sendNotify(this, &hdr) != 0) return false;
  bar->setCurrentIndex(index);  // TCN_SELCHANGE
  return true;
}

int TabWidget::pageFrom(int step, bool wrap) const {
  const int n = bar->count();
  if (n == 0 || step == 0) return -1;
  const int dir = step > 0 ? 1 : -1;
  int found = -1;
  for (int i = bar->currentIndex(), left = std::abs(step);;) {
    i += dir;
    if (wrap) i = (i + n) % n;
    if (i < 0 || i >= n || i == bar->currentIndex()) break;
    if (!bar->isTabEnabled(i)) continue;
    found = i;
    if (--left == 0) break;
  }
  return found;
}

void TabWidget::resizeEvent(QResizeEvent*) { bar->setGeometry(0, 0, width(), bar->sizeHint().height()); }

void TabWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  int top = bar->sizeHint().height();
  p.setPen(palette().mid().color());
  p.drawRect(0, top - 1, width() - 1, height() - top);
}

// --- date and time ----------------------------------------------------------------------------

DateTimeWidget::DateTimeWidget(QWidget* parent) : QDateTimeEdit(QDateTime::currentDateTime(), parent) {
  lineEdit()->installEventFilter(this);
}

bool DateTimeWidget::eventFilter(QObject* watched, QEvent* e) {
  // The press has put the caret in a section (the picker follows it there); the release of a click
  // that selected nothing selects that section, as Tab would.
  // The calendar's days take the keyboard each time it drops, however it drops: Qt gives the popup
  // the focus child it last had, and a picker once disabled has lost it (the days' view lets the
  // focus go when it is disabled with the picker), leaving arrows and Enter to nobody.
  if (e->type() == QEvent::Show && calendarPopup() && calendarWidget() != nullptr &&
      watched == calendarWidget()->window() && watched != window())
    calendarWidget()->setFocus(Qt::PopupFocusReason);
  if (watched == lineEdit() && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText() &&
      currentSectionIndex() >= 0)
    setSelectedSection(sectionAt(currentSectionIndex()));
  return QDateTimeEdit::eventFilter(watched, e);
}

void DateTimeWidget::setCalendar(bool drops) {
  setCalendarPopup(drops);
  QCalendarWidget* month = drops ? calendarWidget() : nullptr;
  if (month == nullptr) return;
  // The layer speaks Chinese (texts.cpp): so do the calendar's month and weekday names.
  month->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  // The day the calendar's arrows or the pointer go over is no choice yet (Qt's popup would write
  // each into the picker, and an Esc after them would keep it): only a pick, by Enter or a click,
  // sets the picker; Esc leaves the value it had.
  if (QWidget* popup = month->window(); popup != this->window()) {
    QObject::disconnect(popup, SIGNAL(newDateSelected(QDate)), nullptr, nullptr);
    popup->installEventFilter(this);
  }
}

// The calendar drops as by a press on the drop button (Qt has no key nor public call for it); as
// a popup it takes the keyboard: arrows walk its days, Enter picks one, Esc closes it.
void DateTimeWidget::dropCalendar() {
  QStyleOptionComboBox opt;
  opt.initFrom(this);
  opt.editable = true;
  opt.subControls = QStyle::SC_All;
  const QPointF at = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QDateTimeEdit::mousePressEvent(&press);
}

void DateTimeWidget::keyPressEvent(QKeyEvent* e) {
  // As on Windows: F4, Alt+Down and Alt+Up drop the calendar of a date picker, and do nothing in a
  // time picker; they never step the field (Qt's Alt+arrows would).
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if ((e->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
      ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && mods == Qt::AltModifier)) {
    // (A picker whose format has no date has no calendar: a press there would hit its arrows.)
    if (calendarPopup() && calendarWidget() != nullptr) dropCalendar();
    movedOnByDigits_ = false;
    e->accept();
    return;
  }
  const bool side = (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier;
  const bool ends = (e->key() == Qt::Key_Home || e->key() == Qt::Key_End) && e->modifiers() == Qt::NoModifier;
  if (ends && sectionCount() > 0) {
    // As a Windows picker: Home and End set the field to its lowest and highest value, the field
    // staying selected for digits typed next (Qt's would move a caret out of every field).
    const int at = std::clamp(currentSectionIndex(), 0, sectionCount() - 1);
    const bool home = e->key() == Qt::Key_Home;
    QDateTime t = dateTime();
    const QDate d = t.date();
    const QTime c = t.time();
    // The day kept where the month has it, else the month's last.
    auto dayIn = [](int year, int month, int day) { return QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth())); };
    switch (sectionAt(at)) {
      case YearSection: t.setDate(dayIn(home ? minimumDate().year() : maximumDate().year(), d.month(), d.day())); break;
      case MonthSection: t.setDate(dayIn(d.year(), home ? 1 : 12, d.day())); break;
      case DaySection: t.setDate(QDate(d.year(), d.month(), home ? 1 : d.daysInMonth())); break;
      case HourSection: t.setTime(QTime(home ? 0 : 23, c.minute(), c.second())); break;
      case MinuteSection: t.setTime(QTime(c.hour(), home ? 0 : 59, c.second())); break;
      case SecondSection: t.setTime(QTime(c.hour(), c.minute(), home ? 0 : 59)); break;
      default: break;
    }
    setDateTime(std::clamp(t, minimumDateTime(), maximumDateTime()));
    setCurrentSectionIndex(at);
    setSelectedSection(sectionAt(at));
    e->accept();
    return;
  }
  // A separator typed ("12:30", "2026-12-18") goes to the next field of this picker, unless the
  // digits before it filled their field and the picker moved on already; it never leaves the
  // picker (Qt's would hand it to the next control).
  const QString typed = e->text();
  const bool plain = (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  if (plain && typed.size() == 1 && typed[0].isPrint() && !typed[0].isDigit() && !typed[0].isSpace() &&
      sectionCount() > 0) {
    if (!std::exchange(movedOnByDigits_, false)) {
      const int at = std::clamp(currentSectionIndex() + 1, 0, sectionCount() - 1);
      setCurrentSectionIndex(at);
      setSelectedSection(sectionAt(at));
    }
    e->accept();
    return;
  }
  if (plain && typed.size() == 1 && typed[0].isDigit()) {
    const int before = currentSectionIndex();
    QDateTimeEdit::keyPressEvent(e);
    movedOnByDigits_ = currentSectionIndex() != before;
    // The field moved to is selected, so that the digits typed next replace it.
    if (movedOnByDigits_ && currentSectionIndex() >= 0) setSelectedSection(sectionAt(currentSectionIndex()));
    return;
  }
  // A modifier alone (the Shift of a ':') is no key between the digits and the separator.
  const int k = e->key();
  if (k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Meta) movedOnByDigits_ = false;
  if (!side || sectionCount() == 0) {
    QDateTimeEdit::keyPressEvent(e);
    return;
  }
  // Left and Right go from field to field, each selected to be typed over.
  const int at = std::clamp(currentSectionIndex() + (e->key() == Qt::Key_Right ? 1 : -1), 0, sectionCount() - 1);
  setCurrentSectionIndex(at);
  setSelectedSection(sectionAt(at));
  e->accept();
}

// --- check boxes and radio buttons ---------------------------------------------------------------

// As on Windows, a click anywhere in the control's rectangle takes it, not only on its box and text.
template <typename Button>
class WholeRectButton : public Button {
 public:
  using Button::Button;

 protected:
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// --- slider ------------------------------------------------------------------------------------

SliderWidget::SliderWidget(QWidget* parent, bool vertical) : QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent) {
  setRange(0, 100);
  setPageStep(20);  // a trackbar's page, by a click beside the thumb or Page Up/Down
  setTracking(true);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    UINT code = TB_THUMBTRACK;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
      default: break;
    }
    // Let the value follow the thumb first, so GetPos in the handler reads the new position.
    int target = sliderPosition();
    setValue(target);
    sendScroll(this, orientation() == Qt::Vertical, code, target);
  });
  connect(this, &QAbstractSlider::sliderReleased, this,
          [this] { sendScroll(this, orientation() == Qt::Vertical, TB_THUMBPOSITION, value()); });
}

void SliderWidget::endTrack() {
  sendScroll(this, orientation() == Qt::Vertical, TB_ENDTRACK, value());
  NMHDR hdr{};
  hdr.code = NM_RELEASEDCAPTURE;
  sendNotify(this, &hdr);
}

void SliderWidget::mouseReleaseEvent(QMouseEvent* e) {
  QSlider::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton) endTrack();
}

void SliderWidget::keyPressEvent(QKeyEvent* e) {
  if (orientation() == Qt::Vertical || (e->modifiers() & ~Qt::KeypadModifier) != 0) {
    QSlider::keyPressEvent(e);
    return;
  }
  // A horizontal trackbar: Right, Down and Page Down raise the position, Left, Up and Page Up
  // lower it (Qt's slider has Up and Page Up raise it).
  SliderAction action = SliderNoAction;
  switch (e->key()) {
    case Qt::Key_Right: case Qt::Key_Down: action = SliderSingleStepAdd; break;
    case Qt::Key_Left: case Qt::Key_Up: action = SliderSingleStepSub; break;
    case Qt::Key_PageDown: action = SliderPageStepAdd; break;
    case Qt::Key_PageUp: action = SliderPageStepSub; break;
    case Qt::Key_Home: action = SliderToMinimum; break;
    case Qt::Key_End: action = SliderToMaximum; break;
    default: QSlider::keyPressEvent(e); return;
  }
  triggerAction(action);
  e->accept();
}

void SliderWidget::keyReleaseEvent(QKeyEvent* e) {
  QSlider::keyReleaseEvent(e);
  // As a trackbar: only the keys that move the thumb end a move; any other key (a volume key the
  // window handles, a modifier) leaves the owner's position alone.
  switch (e->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      if (!e->isAutoRepeat()) sendScroll(this, orientation() == Qt::Vertical, TB_ENDTRACK, value());
      break;
    default: break;
  }
}

// --- spin --------------------------------------------------------------------------------------

SpinWidget::SpinWidget(QWidget* parent, bool vertical)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)), vertical_(vertical) {
  up_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
  down_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
  up_->setAutoRepeat(true);
  down_->setAutoRepeat(true);
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

QWidget* SpinWidget::buddy() const { return qobject_cast<QWidget*>(property("mfcBuddy").value<QObject*>()); }

void SpinWidget::step(int delta) {
  NMUPDOWN nm{};
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = pos;
  nm.iDelta = lower <= upper ? delta : -delta;
  if (sendNotify(this, &nm.hdr) != 0) return;  // the handler refused the change
  int lo = std::min(lower, upper);
  int hi = std::max(lower, upper);
  pos = std::clamp(pos + nm.iDelta, lo, hi);
  WidgetRecord* rec = recordOf(this);
  if (rec != nullptr && (rec->flags & kSetBuddyInt) != 0) {
    if (auto* edit = qobject_cast<QLineEdit*>(buddy())) edit->setText(QString::number(pos));
  }
  sendScroll(this, vertical_, SB_THUMBPOSITION, pos);
}

void SpinWidget::resizeEvent(QResizeEvent*) {
  if (vertical_) {
    up_->setGeometry(0, 0, width(), height() / 2);
    down_->setGeometry(0, height() / 2, width(), height() - height() / 2);
  } else {
    down_->setGeometry(0, 0, width() / 2, height());
    up_->setGeometry(width() / 2, 0, width() - width() / 2, height());
  }
}

// --- IP address --------------------------------------------------------------------------------

namespace {
// At most three digits; the value is held to 255 as it is typed.
class IpFieldValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    if (input.size() > 3) return Invalid;
    for (QChar c : input)
      if (!c.isDigit()) return Invalid;
    return Acceptable;
  }
};
}  // namespace

IpWidget::IpWidget(QWidget* parent) : QWidget(parent) {
  for (int i = 0; i < 4; ++i) {
    QLineEdit* f = fields[i] = new QLineEdit(this);
    f->setAlignment(Qt::AlignCenter);
    f->setValidator(new IpFieldValidator(f));
    f->setFrame(false);
    // The control is one tab stop, which Tab enters at its first field; the others are reached
    // inside it.
    f->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    f->installEventFilter(this);
    connect(f, &QLineEdit::textChanged, this, [this](const QString&) {
      publishText();
      sendCommand(this, EN_CHANGE);
    });
    connect(f, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      if (text.toInt() > 255) {
        fields[i]->setText(QStringLiteral("255"));
        return;
      }
      if (i < 3 && text.size() == 3 && fields[i]->cursorPosition() == 3) {
        enter(i + 1, true, false);
        advanced_ = i + 1;
      }
    });
  }
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(fields[0]);
  publishText();
}

void IpWidget::setFromText(const QString& text) {
  QStringList parts = text.split('.');
  for (int i = 0; i < 4; ++i) {
    QSignalBlocker block(fields[i]);
    fields[i]->setText(i < parts.size() ? parts[i].trimmed() : QString());
  }
  publishText();
}

void IpWidget::publishText() {
  QStringList parts;
  for (auto* f : fields) parts << (f->text().isEmpty() ? QStringLiteral("0") : f->text());
  setProperty("mfcIpText", parts.join('.'));
}

int IpWidget::fieldOf(const QObject* o) const {
  for (int i = 0; i < 4; ++i)
    if (o == fields[i]) return i;
  return -1;
}

void IpWidget::enter(int field, bool selectAll, bool atEnd) {
  QLineEdit* f = fields[field];
  f->setFocus(Qt::OtherFocusReason);
  if (selectAll) {
    f->selectAll();
  } else {
    f->deselect();
    f->setCursorPosition(atEnd ? f->text().size() : 0);
  }
}

bool IpWidget::blank() const {
  for (const QLineEdit* f : fields)
    if (!f->text().isEmpty() && f->text().toInt() != 0) return false;
  return true;
}

bool IpWidget::key(int i, QKeyEvent* k) {
  const int advanced = std::exchange(advanced_, -1);
  QLineEdit* f = fields[i];
  const bool plain = (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0;
  if (k->text() == QStringLiteral(".") || k->text() == QStringLiteral(" ")) {
    // The separator is not part of a field: in a field with digits it goes on to the next field,
    // whose digits are selected to be typed over; in an empty field, the last one, or just after
    // a full field moved on, it does nothing.
    if (advanced != i && i < 3 && !f->text().isEmpty()) enter(i + 1, true, false);
    return true;
  }
  if (plain && k->key() == Qt::Key_Left && i > 0 && f->cursorPosition() == 0 && !f->hasSelectedText()) {
    enter(i - 1, false, true);
    return true;
  }
  if (plain && k->key() == Qt::Key_Right && i < 3 && f->cursorPosition() == f->text().size() && !f->hasSelectedText()) {
    enter(i + 1, false, false);
    return true;
  }
  if (plain && k->key() == Qt::Key_Backspace && i > 0 && f->cursorPosition() == 0 && !f->hasSelectedText()) {
    enter(i - 1, false, true);
    return true;
  }
  if (k->text().size() == 1 && k->text()[0].isDigit() && i < 3 && f->text().size() == 3 && !f->hasSelectedText() &&
      f->cursorPosition() == 3) {
    // A digit after a full field starts the next one.
    enter(i + 1, true, false);
    QCoreApplication::sendEvent(fields[i + 1], k);
    return true;
  }
  return false;
}

bool IpWidget::eventFilter(QObject* watched, QEvent* e) {
  const int i = fieldOf(watched);
  if (i < 0) return QWidget::eventFilter(watched, e);
  if (e->type() == QEvent::KeyPress) return key(i, static_cast<QKeyEvent*>(e));
  if (e->type() == QEvent::FocusOut) {
    inside_ = isAncestorOf(QApplication::focusWidget());
  } else if (e->type() == QEvent::FocusIn) {
    // A click into a control that holds no address yet starts at its first field, so that an
    // address typed next lands whole, whichever field the click hit.
    const bool entering = !std::exchange(inside_, true);
    if (entering && i > 0 && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason && blank()) {
      enter(0, true, false);
      clickMoved_ = true;
    }
  } else if (clickMoved_ && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                             e->type() == QEvent::MouseMove)) {
    // The click that moved the caret to the first field puts no caret in its own field.
    if (e->type() == QEvent::MouseButtonRelease) clickMoved_ = false;
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void IpWidget::resizeEvent(QResizeEvent*) {
  int w = width() / 4;
  for (int i = 0; i < 4; ++i) fields[i]->setGeometry(i * w + 1, 1, w - 4, height() - 2);
}

bool IpWidget::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "mfcSetText") {
    setFromText(property("mfcSetText").toString());
    return true;
  }
  if (e->type() == QEvent::Paint) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().text().color());
    int w = width() / 4;
    for (int i = 1; i < 4; ++i) p.drawText(QRect(i * w - 4, 0, 6, height()), Qt::AlignCenter, QStringLiteral("."));
    return true;
  }
  return QWidget::event(e);
}

// --- creation ----------------------------------------------------------------------------------

namespace {

void fillItems(QComboBox* c, const char* text) {
  if (text == nullptr || *text == '\0') return;
  for (const QString& s : QString::fromUtf8(text).split('\n')) c->addItem(s);
  c->setCurrentIndex(-1);
}

void fillItems(QListWidget* l, const char* text) {
  if (text == nullptr || *text == '\0') return;
  for (const QString& s : QString::fromUtf8(text).split('\n')) l->addItem(s);
}

}  // namespace

namespace {

// A push button: Enter reaches it through the dialog (which clicks the focused button), never
// through Qt's default-button handling, whatever look it has.
class PushWidget : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      e->ignore();
      return;
    }
    QPushButton::keyPressEvent(e);
  }
};

// The default push button's look, as the dialog manager gives it: the template's default
// button has it, a push button that takes the focus takes it over, and it goes back to the
// template's one when the focus moves on to a control that is no push button.
class DefaultLook : public QObject {
 public:
  using QObject::QObject;
  static DefaultLook* instance() {
    static auto* look = new DefaultLook(QCoreApplication::instance());
    return look;
  }
  static constexpr const char* kDefault = "mfcDefaultButton";

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* b = qobject_cast<QPushButton*>(o);
    if (b == nullptr || (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut)) return false;
    if (e->type() == QEvent::FocusIn) {
      give(b->window(), b);
    } else if (QWidget* now = QApplication::focusWidget(); now == nullptr || now->window() == b->window()) {
      // Focus gone to another window (a box, a menu) keeps the look where it is.
      if (now == nullptr || !isLayerButton(now)) give(b->window(), nullptr);
    }
    return false;
  }

 private:
  static bool isLayerButton(const QWidget* w) { return w->property(kDefault).isValid(); }
  // `to` takes the look, or with none the template's default buttons have it again.
  static void give(QWidget* window, QPushButton* to) {
    for (QPushButton* p : window->findChildren<QPushButton*>()) {
      if (!isLayerButton(p)) continue;
      p->setDefault(to != nullptr ? p == to : p->property(kDefault).toBool());
    }
  }
};

}  // namespace

QWidget* createControlWidget(const ControlTemplate& t, QWidget* parent) {
  QString text = toQ(t.text);
  switch (t.kind) {
    case Kind::Button:
    case Kind::DefButton: {
      auto* b = new PushWidget(text, parent);
      b->setAutoDefault(false);
      b->setProperty(DefaultLook::kDefault, t.kind == Kind::DefButton);
      b->setDefault(t.kind == Kind::DefButton);
      b->installEventFilter(DefaultLook::instance());
      QObject::connect(b, &QPushButton::clicked, b, [b] { sendCommand(b, BN_CLICKED); });
      return b;
    }
    case Kind::Check: {
      auto* b = new WholeRectButton<QCheckBox>(text, parent);
      b->setChecked((t.flags & kChecked) != 0);
      QObject::connect(b, &QCheckBox::clicked, b, [b] { sendCommand(b, BN_CLICKED); });
      return b;
    }
    case Kind::Radio: {
      auto* b = new WholeRectButton<QRadioButton>(text, parent);
      QObject::connect(b, &QRadioButton::clicked, b, [b] { sendCommand(b, BN_CLICKED); });
      return b;
    }
    case Kind::Edit:
    case Kind::Password: {
      auto* e = new QLineEdit(text, parent);
      if (t.kind == Kind::Password) e->setEchoMode(QLineEdit::Password);
      if (t.flags & kReadOnly) e->setReadOnly(true);
      e->setValidator(new EditValidator(e, (t.flags & kNumber) != 0));
      // As on Windows, a text set by the program notifies as well as the user's typing.
      QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString&) { sendCommand(e, EN_CHANGE); });
      return e;
    }
    case Kind::MultiEdit: {
      auto* e = new QPlainTextEdit(text, parent);
      if (t.flags & kReadOnly) e->setReadOnly(true);
      QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] { sendCommand(e, EN_CHANGE); });
      return e;
    }
    case Kind::Static: {
      auto* l = new QLabel(text, parent);
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      Qt::Alignment a = Qt::AlignVCenter;
      a |= (t.flags & kCentre) ? Qt::AlignHCenter : (t.flags & kRight) ? Qt::AlignRight : Qt::AlignLeft;
      l->setAlignment(a);
      l->setWordWrap(true);
      return l;
    }
    case Kind::GroupBox: {
      auto* g = new QGroupBox(text, parent);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      g->lower();
      return g;
    }
    case Kind::Combo:
    case Kind::DropList: {
      auto* c = new ComboWidget(parent, t.kind == Kind::Combo, (t.flags & kSort) != 0);
      QSignalBlocker block(c);
      fillItems(c, t.text);
      return c;
    }
    case Kind::ListBox: {
      auto* l = new ListBoxWidget(parent, (t.flags & kSort) != 0);
      QSignalBlocker block(l);
      fillItems(l, t.text);
      if (l->sorted()) l->sortItems();
      l->setCurrentRow(-1);
      return l;
    }
    case Kind::Report: {
      auto* r = new ReportWidget(parent);
      if (t.flags & kCheckBoxes) r->extendedStyle |= LVS_EX_CHECKBOXES;
      if (t.flags & kSingleSel) r->setSingleSelection(true);
      return r;
    }
    case Kind::Tree:
      return new TreeWidget(parent, (t.flags & kCheckBoxes) != 0);
    case Kind::Tab:
      return new TabWidget(parent);
    case Kind::Slider: {
      auto* s = new SliderWidget(parent, (t.flags & kVertical) != 0);
      s->setTickPosition((t.flags & kNoTickMarks) ? QSlider::NoTicks : QSlider::TicksBelow);
      return s;
    }
    case Kind::Spin:
      return new SpinWidget(parent, (t.flags & kVertical) != 0 || true);
    case Kind::Progress: {
      auto* p = new QProgressBar(parent);
      p->setRange(0, 100);
      p->setValue(0);
      p->setTextVisible(false);
      if (t.flags & kVertical) p->setOrientation(Qt::Vertical);
      return p;
    }
    case Kind::IPAddress:
      return new IpWidget(parent);
    case Kind::Date:
    case Kind::Time: {
      auto* d = new DateTimeWidget(parent);
      d->setDisplayFormat(t.kind == Kind::Date ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH:mm:ss"));
      d->setCalendar(t.kind == Kind::Date);
      QObject::connect(d, &QDateTimeEdit::dateTimeChanged, d, [d](const QDateTime&) {
        NMHDR hdr{};
        hdr.code = DTN_DATETIMECHANGE;
        sendNotify(d, &hdr);
      });
      return d;
    }
    case Kind::Frame: {
      auto* f = new WindowWidget(parent, Qt::Widget);
      f->setMouseTracking(true);
      f->setProperty("mfcText", text);
      return f;
    }
  }
  return new WindowWidget(parent, Qt::Widget);
}

std::unique_ptr<CWnd> makeControlObject(Kind kind) {
  switch (kind) {
    case Kind::Button:
    case Kind::DefButton:
    case Kind::Check:
    case Kind::Radio:
    case Kind::GroupBox: return std::make_unique<CButton>();
    case Kind::Edit:
    case Kind::Password:
    case Kind::MultiEdit: return std::make_unique<CEdit>();
    case Kind::Static: return std::make_unique<CStatic>();
    case Kind::Combo:
    case Kind::DropList: return std::make_unique<CComboBox>();
    case Kind::ListBox: return std::make_unique<CListBox>();
    case Kind::Report: return std::make_unique<CListCtrl>();
    case Kind::Tree: return std::make_unique<CTreeCtrl>();
    case Kind::Tab: return std::make_unique<CTabCtrl>();
    case Kind::Slider: return std::make_unique<CSliderCtrl>();
    case Kind::Spin: return std::make_unique<CSpinButtonCtrl>();
    case Kind::Progress: return std::make_unique<CProgressCtrl>();
    case Kind::IPAddress: return std::make_unique<CIPAddressCtrl>();
    case Kind::Date:
    case Kind::Time: return std::make_unique<CDateTimeCtrl>();
    case Kind::Frame: return std::make_unique<CWnd>();
  }
  return std::make_unique<CWnd>();
}

}  // namespace mfc
