/*
 * Implements the control classes of the dialog layer on top of Qt widgets, which hold the texts,
 * rows, selections and values. A method casts the window's widget to the Qt type it needs and
 * returns a failure or neutral value when that does not fit. Indexes are checked before use, and
 * Windows conventions such as -1, handles and state masks are translated on the way. Many setters
 * block the widget's signals, so that a change made by the program is not reported like one made
 * by the user.
 */
#include <mfc/controls.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <cstring>

#include "widgets.h"

using namespace mfc;

namespace {

// The widget of wnd as type W, or null. One null test in the caller covers both a window without a
// widget, since dynamic_cast passes null through, and a widget of another kind.
template <typename W>
W* as(const CWnd* wnd) {
  return dynamic_cast<W*>(wnd->widget());
}

CString str(const QString& s) { return CString(fromQ(s)); }

// Copies text into a caller's buffer, ends it with a zero and returns the bytes copied without
// that zero. A null buffer asks for the full length instead. With size 4, "hello" is cut to "hel"
// and 3 is returned; a size of 0 or less writes nothing.
int copyOut(const QString& s, char* buffer, int size) {
  std::string u = fromQ(s);
  if (buffer == nullptr) return static_cast<int>(u.size());
  if (size <= 0) return 0;
  size_t n = std::min(u.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, u.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Sorted insertion position, as sorted Windows lists compare (case-insensitive).
template <typename Count, typename TextAt>
int sortedPosition(Count count, TextAt textAt, const QString& text) {
  // The entries must already be in order, because the scan stops at the first one that sorts after
  // the text. An equal entry is passed over, so duplicates keep their order of arrival: "Banana"
  // added to "apple", "banana", "cherry" gets index 2.
  int n = count();
  int i = 0;
  while (i < n && QString::compare(textAt(i), text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

}  // namespace

// --- buttons -----------------------------------------------------------------------------------

int CButton::GetCheck() const {
  auto* b = as<QAbstractButton>(this);
  if (b == nullptr || !b->isCheckable()) return BST_UNCHECKED;
  // isChecked is true for a half-checked box as well, so the three-state test has to come first.
  if (auto* c = qobject_cast<QCheckBox*>(b); c != nullptr && c->checkState() == Qt::PartiallyChecked) {
    return BST_INDETERMINATE;
  }
  return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int state) {
  auto* b = as<QAbstractButton>(this);
  if (b == nullptr || !b->isCheckable()) return;
  QSignalBlocker block(b);
  if (auto* c = qobject_cast<QCheckBox*>(b); c != nullptr && state == BST_INDETERMINATE) {
    c->setTristate(true);
    c->setCheckState(Qt::PartiallyChecked);
    return;
  }
  if (b->group() != nullptr && state == BST_UNCHECKED && b->isChecked()) {
    // An exclusive group never unchecks its checked button by itself.
    b->group()->setExclusive(false);
    b->setChecked(false);
    b->group()->setExclusive(true);
    return;
  }
  b->setChecked(state == BST_CHECKED);
}

// Shows the bitmap as the button's icon and returns the handle set before, null the first time.
// The icon is a copy of the pixels; the handle is kept only as a number in a property, so the
// button does not own it.
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  auto* b = as<QAbstractButton>(this);
  if (b == nullptr) return nullptr;
  QVariant old = b->property("mfcBitmap");
  CBitmap* bmp = CBitmap::FromHandle(bitmap);
  if (bmp != nullptr && !bmp->image().isNull()) {
    b->setIcon(QIcon(QPixmap::fromImage(bmp->image())));
    b->setIconSize(bmp->image().size());
  } else {
    b->setIcon(QIcon());
  }
  b->setProperty("mfcBitmap", QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(bitmap)));
  return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(old.toULongLong()));
}

// Goes through Qt's click, so the button's signals are emitted as for a real click and a disabled
// button does nothing. SetCheck, in contrast, changes the state silently.
void CButton::Click() {
  if (auto* b = as<QAbstractButton>(this)) b->click();
}

// --- edit --------------------------------------------------------------------------------------

void CEdit::SetLimitText(UINT maxChars) {
  auto* e = as<QLineEdit>(this);
  if (e == nullptr) return;
  // The limit lives in the edit's EditValidator, so an edit without one is not limited by this
  // call. Qt hands validators out as const, hence the const_cast before the limit is changed.
  if (auto* v = dynamic_cast<EditValidator*>(const_cast<QValidator*>(e->validator()))) {
    v->limit = static_cast<int>(maxChars);
  }
}

void CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* e = as<QLineEdit>(this)) e->setReadOnly(readOnly != 0);
  if (auto* e = as<QPlainTextEdit>(this)) e->setReadOnly(readOnly != 0);
}

// Selects from start up to but not including end. The pair 0, -1 means the whole text, and another
// negative end means up to the end. Single-line edits take a length instead of an end: 2 to 5
// becomes start 2, length 3, and 3 to -1 in a text of 10 becomes length 7.
void CEdit::SetSel(int start, int end, BOOL) {
  if (auto* e = as<QLineEdit>(this)) {
    if (start == 0 && end == -1) {
      e->selectAll();
    } else if (start < 0) {
      e->deselect();
    } else {
      e->setSelection(start, (end < 0 ? e->text().size() : end) - start);
    }
  } else if (auto* pe = as<QPlainTextEdit>(this)) {
    // textCursor returns a copy, so the selection takes effect only with setTextCursor below. The
    // first setPosition moves both ends of the selection, the second with KeepAnchor moves just
    // the caret. Clamping keeps both positions inside the text.
    QTextCursor c = pe->textCursor();
    int len = pe->toPlainText().size();
    c.setPosition(std::clamp(start, 0, len));
    c.setPosition(end < 0 ? len : std::clamp(end, 0, len), QTextCursor::KeepAnchor);
    pe->setTextCursor(c);
  }
}

void CEdit::ReplaceSel(const char* text, BOOL) {
  if (auto* e = as<QLineEdit>(this)) e->insert(toQ(text));
  if (auto* pe = as<QPlainTextEdit>(this)) pe->insertPlainText(toQ(text));
}

// Counts text blocks, so a long line that wraps counts once. An empty multi-line edit still has
// one block.
int CEdit::GetLineCount() const {
  if (auto* pe = as<QPlainTextEdit>(this)) return pe->blockCount();
  return 1;
}

// --- combo box ---------------------------------------------------------------------------------

int CComboBox::AddString(const char* text) {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr) return CB_ERR;
  QString s = toQ(text);
  int index = c->sorted() ? sortedPosition([c] { return c->count(); }, [c](int i) { return c->itemText(i); }, s)
                          : c->count();
  return InsertString(index, text);
}

// Inserts at index whatever the sort style; a negative index appends and one beyond the end fails.
// Signals are blocked since inserting can move the current index.
int CComboBox::InsertString(int index, const char* text) {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index > c->count()) return CB_ERR;
  if (index < 0) index = c->count();
  QSignalBlocker block(c);
  // The selection must stay on the same item, not on the same number. With item 2 selected, an
  // insertion at 1 makes it 3, while one at 4 leaves it at 2.
  int selected = c->currentIndex();
  c->insertItem(index, toQ(text));
  // Qt selects the first item added to an empty box; a Windows combo keeps "no selection".
  c->setCurrentIndex(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
  return index;
}

// Returns how many items remain. The index is unsigned, so a negative argument becomes a huge
// number and fails the range check.
int CComboBox::DeleteString(UINT index) {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index >= static_cast<UINT>(c->count())) return CB_ERR;
  QSignalBlocker block(c);
  int selected = c->currentIndex();
  c->removeItem(static_cast<int>(index));
  int i = static_cast<int>(index);
  // Removing the selected item leaves no selection; removing one above it shifts the selection up:
  // with 3 selected, deleting 1 gives 2.
  c->setCurrentIndex(selected == i ? -1 : (selected > i ? selected - 1 : selected));
  return c->count();
}

void CComboBox::ResetContent() {
  if (auto* c = as<ComboWidget>(this)) {
    QSignalBlocker block(c);
    c->clear();
    c->setCurrentIndex(-1);
  }
}

int CComboBox::GetCount() const {
  auto* c = as<ComboWidget>(this);
  return c != nullptr ? c->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* c = as<ComboWidget>(this);
  return c != nullptr ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr) return CB_ERR;
  QSignalBlocker block(c);
  // An index outside the list, such as -1, clears the selection and reports CB_ERR even if
  // clearing was the purpose. Text typed into an editable box belongs to no item and has to be
  // cleared separately.
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(QString());
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  return index;
}

int CComboBox::GetLBText(int index, CString& text) const {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  text = str(c->itemText(index));
  return text.GetLength();
}

// A text of 5 bytes writes 6, counting the zero, so the buffer must hold GetLBTextLen plus one. A
// null buffer only asks for the length.
int CComboBox::GetLBText(int index, char* buffer) const {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  // The caller sizes the buffer with GetLBTextLen, as on Windows.
  std::string s = fromQ(c->itemText(index));
  if (buffer != nullptr) std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size());
}

int CComboBox::GetLBTextLen(int index) const {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  return static_cast<int>(fromQ(c->itemText(index)).size());
}

// Case-insensitive prefix search that starts behind startAfter and wraps, testing startAfter
// itself last. With 4 items and startAfter 2 the order is 3, 0, 1, 2; with -1 it is 0 to 3. An
// empty box never enters the loop, so the remainder is not taken with zero.
int CComboBox::FindString(int startAfter, const char* prefix) const {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr) return CB_ERR;
  QString p = toQ(prefix);
  int n = c->count();
  for (int k = 1; k <= n; ++k) {
    int i = (startAfter + k) % n;
    if (i < 0) i += n;
    if (c->itemText(i).startsWith(p, Qt::CaseInsensitive)) return i;
  }
  return CB_ERR;
}

int CComboBox::FindStringExact(int startAfter, const char* text) const {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr) return CB_ERR;
  QString t = toQ(text);
  int n = c->count();
  for (int k = 1; k <= n; ++k) {
    int i = ((startAfter + k) % n + n) % n;
    if (QString::compare(c->itemText(i), t, Qt::CaseInsensitive) == 0) return i;
  }
  return CB_ERR;
}

int CComboBox::SelectString(int startAfter, const char* prefix) {
  int i = FindString(startAfter, prefix);
  if (i != CB_ERR) SetCurSel(i);
  return i;
}

// The value is stored as a plain number beside the text; if it is a pointer, what it points to
// stays the caller's to free.
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  c->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
  return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || index < 0 || index >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
  return static_cast<DWORD_PTR>(c->itemData(index, kDataRole).toULongLong());
}

void CComboBox::ShowDropDown(BOOL show) {
  if (auto* c = as<ComboWidget>(this)) show ? c->showPopup() : c->hidePopup();
}

BOOL CComboBox::LimitText(int maxChars) {
  auto* c = as<ComboWidget>(this);
  if (c == nullptr || !c->isEditable()) return FALSE;
  // 32767 is also the maximum length a Qt line edit has by default, so zero or less lifts an
  // earlier limit.
  c->lineEdit()->setMaxLength(maxChars <= 0 ? 32767 : maxChars);
  return TRUE;
}

// --- list box ----------------------------------------------------------------------------------

int CListBox::AddString(const char* text) {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr) return LB_ERR;
  QString s = toQ(text);
  int index = l->sorted() ? sortedPosition([l] { return l->count(); }, [l](int i) { return l->item(i)->text(); }, s)
                          : l->count();
  return InsertString(index, text);
}

int CListBox::InsertString(int index, const char* text) {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr || index > l->count()) return LB_ERR;
  if (index < 0) index = l->count();
  QSignalBlocker block(l);
  int selected = l->currentRow();
  l->insertItem(index, toQ(text));
  l->setCurrentRow(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
  return index;
}

int CListBox::DeleteString(UINT index) {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr || index >= static_cast<UINT>(l->count())) return LB_ERR;
  QSignalBlocker block(l);
  // takeItem only detaches the item and hands its ownership over, so it has to be deleted here.
  delete l->takeItem(static_cast<int>(index));
  return l->count();
}

void CListBox::ResetContent() {
  if (auto* l = as<ListBoxWidget>(this)) {
    QSignalBlocker block(l);
    l->clear();
  }
}

int CListBox::GetCount() const {
  auto* l = as<ListBoxWidget>(this);
  return l != nullptr ? l->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr) return LB_ERR;
  QListWidgetItem* it = l->currentItem();
  // Qt can have a current row that is not selected; that counts as no selection.
  return it != nullptr && it->isSelected() ? l->currentRow() : LB_ERR;
}

int CListBox::SetCurSel(int index) {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr) return LB_ERR;
  QSignalBlocker block(l);
  if (index < 0 || index >= l->count()) {
    l->setCurrentRow(-1);
    l->clearSelection();
    return LB_ERR;
  }
  l->setCurrentRow(index);
  return index;
}

int CListBox::GetText(int index, CString& text) const {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  text = str(l->item(index)->text());
  return text.GetLength();
}

int CListBox::GetTextLen(int index) const {
  CString t;
  return GetText(index, t) == LB_ERR ? LB_ERR : t.GetLength();
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  l->item(index)->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
  return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return static_cast<DWORD_PTR>(LB_ERR);
  return static_cast<DWORD_PTR>(l->item(index)->data(kDataRole).toULongLong());
}

int CListBox::FindString(int startAfter, const char* prefix) const {
  auto* l = as<ListBoxWidget>(this);
  if (l == nullptr || l->count() == 0) return LB_ERR;
  QString p = toQ(prefix);
  int n = l->count();
  for (int k = 1; k <= n; ++k) {
    int i = ((startAfter + k) % n + n) % n;
    if (l->item(i)->text().startsWith(p, Qt::CaseInsensitive)) return i;
  }
  return LB_ERR;
}

// --- report list -------------------------------------------------------------------------------

int CHeaderCtrl::GetItemCount() const {
  auto* h = qobject_cast<QHeaderView*>(widget());
  return h != nullptr ? h->count() : 0;
}

// Inserts a column and returns its real index: one beyond the end is appended, so asking for 9 in
// a list with 3 columns gives 3. A negative width keeps Qt's default width, and the last argument
// is not used.
int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || column < 0) return -1;
  column = std::min(column, r->columnCount());
  r->insertColumn(column);
  auto* h = new QTableWidgetItem(toQ(heading));
  // LVCFMT_LEFT is zero and cannot be tested as a bit, so left is what remains after the other
  // two.
  h->setTextAlignment((format & LVCFMT_CENTER) ? Qt::AlignCenter : (format & LVCFMT_RIGHT) ? Qt::AlignRight | Qt::AlignVCenter
                                                                                            : Qt::AlignLeft | Qt::AlignVCenter);
  r->setHorizontalHeaderItem(column, h);
  if (width >= 0) r->setColumnWidth(column, width);
  return column;
}

BOOL CListCtrl::DeleteColumn(int column) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || column < 0 || column >= r->columnCount()) return FALSE;
  r->removeColumn(column);
  return TRUE;
}

int CListCtrl::GetColumnCount() const {
  auto* r = as<ReportWidget>(this);
  return r != nullptr ? r->columnCount() : 0;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr) return nullptr;
  if (header_.widget() == nullptr) {
    // attachToWidget takes over the window handle that names the widget, so the header, which Qt
    // made itself, has to be registered first.
    if (recordOf(r->horizontalHeader()) == nullptr) {
      registerWidget(r->horizontalHeader(), nullptr, 0, Kind::Frame, 0);
    }
    header_.attachToWidget(r->horizontalHeader());
  }
  return &header_;
}

// Takes a pixel width or one of two negative special values. LVSCW_AUTOSIZE fits the cells, and an
// empty list keeps its width. LVSCW_AUTOSIZE_USEHEADER fits the heading and lets the last column
// fill the rest: with 400 pixels of viewport and 250 in the columns before, it gets at least 150.
BOOL CListCtrl::SetColumnWidth(int column, int width) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || column < 0 || column >= r->columnCount()) return FALSE;
  if (width == LVSCW_AUTOSIZE) {
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, hence the
    // cast; the call is still virtual.
    width = r->rowCount() > 0 ? static_cast<QAbstractItemView*>(r)->sizeHintForColumn(column) : r->columnWidth(column);
  } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
    QHeaderView* h = r->horizontalHeader();
    width = h->sectionSizeHint(column);
    if (column == r->columnCount() - 1) {
      int before = 0;
      for (int c = 0; c < column; ++c) before += r->columnWidth(c);
      width = std::max(width, r->viewport()->width() - before);
    }
  }
  r->setColumnWidth(column, std::max(0, width));
  return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
  auto* r = as<ReportWidget>(this);
  return r != nullptr && column >= 0 && column < r->columnCount() ? r->columnWidth(column) : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr) return 0;
  DWORD old = r->extendedStyle;
  r->extendedStyle = style;
  r->applyStyle();
  // Check states are touched only when the check box style itself changes, so setting another
  // style keeps the user's ticks. Turning the boxes on starts the rows unchecked.
  if ((style & LVS_EX_CHECKBOXES) != (old & LVS_EX_CHECKBOXES)) {
    for (int row = 0; row < r->rowCount(); ++row) {
      QTableWidgetItem* it = r->item(row, 0);
      if (it == nullptr) continue;
      if (style & LVS_EX_CHECKBOXES) {
        it->setCheckState(Qt::Unchecked);
      } else {
        // Qt draws a box as soon as an item has a check state, even an unchecked one; an empty
        // value removes state and box.
        it->setData(Qt::CheckStateRole, QVariant());
      }
    }
  }
  return old;
}

DWORD CListCtrl::GetExtendedStyle() const {
  auto* r = as<ReportWidget>(this);
  return r != nullptr ? r->extendedStyle : 0;
}

int CListCtrl::InsertItem(int index, const char* text) { return InsertItem(index, text, -1); }

// Returns the row's real index; one beyond the end appends. Only the first cell gets an item, and
// SetItemText makes the others when needed. The image argument is not used.
int CListCtrl::InsertItem(int index, const char* text, int) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || index < 0) return -1;
  if (r->columnCount() == 0) r->insertColumn(0);  // a list without columns still holds rows
  index = std::min(index, r->rowCount());
  QSignalBlocker block(r);
  r->insertRow(index);
  auto* it = new QTableWidgetItem(toQ(text));
  it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (r->extendedStyle & LVS_EX_CHECKBOXES) it->setCheckState(Qt::Unchecked);
  r->setItem(index, 0, it);
  return index;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount() || subItem < 0 || subItem >= r->columnCount()) return FALSE;
  QTableWidgetItem* it = r->item(item, subItem);
  if (it == nullptr) {
    it = new QTableWidgetItem;
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    r->setItem(item, subItem, it);
  }
  it->setText(toQ(text));
  return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount()) return {};
  QTableWidgetItem* it = r->item(item, subItem);
  return it != nullptr ? str(it->text()) : CString();
}

int CListCtrl::GetItemText(int item, int subItem, char* buffer, int size) const {
  auto* r = as<ReportWidget>(this);
  QTableWidgetItem* it = r != nullptr && item >= 0 && item < r->rowCount() ? r->item(item, subItem) : nullptr;
  return copyOut(it != nullptr ? it->text() : QString(), buffer, size);
}

// The data belongs to the first cell's item, so it moves with the row when rows are inserted or
// removed above it.
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount() || r->item(item, 0) == nullptr) return FALSE;
  r->item(item, 0)->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount() || r->item(item, 0) == nullptr) return 0;
  return static_cast<DWORD_PTR>(r->item(item, 0)->data(kDataRole).toULongLong());
}

int CListCtrl::GetItemCount() const {
  auto* r = as<ReportWidget>(this);
  return r != nullptr ? r->rowCount() : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount()) return FALSE;
  QSignalBlocker block(r);
  r->removeRow(item);
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr) return FALSE;
  QSignalBlocker block(r);
  r->setRowCount(0);
  return TRUE;
}

// The mask names the bits to change and state gives their new values: LVIS_SELECTED in both
// selects, in the mask alone deselects. Item -1 means all rows. In a single-selection list a new
// selection first clears the old one, which Qt does not do for changes made item by item.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < -1 || item >= r->rowCount()) return FALSE;
  const bool selects = (mask & LVIS_SELECTED) != 0 && (state & LVIS_SELECTED) != 0;
  if (r->singleSelection() && selects && item == -1) return FALSE;  // no "select all" with one row at most
  QSignalBlocker block(r);
  if (r->singleSelection() && selects) r->clearSelection();
  auto apply = [&](int row) {
    if (mask & LVIS_SELECTED) {
      for (int c = 0; c < std::max(1, r->columnCount()); ++c) {
        if (QTableWidgetItem* it = r->item(row, c)) it->setSelected((state & LVIS_SELECTED) != 0);
      }
    }
    // NoUpdate moves the focus without touching the selection just set. Clearing the focused bit
    // has no effect; for all rows the focus ends on the last.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) r->setCurrentCell(row, 0, QItemSelectionModel::NoUpdate);
  };
  if (item == -1) {
    for (int row = 0; row < r->rowCount(); ++row) apply(row);
  } else {
    apply(item);
  }
  return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount()) return 0;
  UINT state = 0;
  QTableWidgetItem* it = r->item(item, 0);
  if (it != nullptr && it->isSelected()) state |= LVIS_SELECTED;
  if (r->currentRow() == item) state |= LVIS_FOCUSED;
  return state & mask;
}

// Returns the first row after start that has all the requested states, or -1. Start at -1 and pass
// each result back in to visit the rows in order.
int CListCtrl::GetNextItem(int start, UINT flags) const {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr) return -1;
  for (int row = start + 1; row < r->rowCount(); ++row) {
    if (flags == LVNI_ALL) return row;
    if ((flags & LVNI_SELECTED) && !(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(GetItemState(row, LVIS_FOCUSED) & LVIS_FOCUSED)) continue;
    return row;
  }
  return -1;
}

int CListCtrl::GetSelectionMark() const {
  auto* r = as<ReportWidget>(this);
  return r != nullptr ? r->currentRow() : -1;
}

UINT CListCtrl::GetSelectedCount() const {
  UINT n = 0;
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) ++n;
  return n;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int row = GetNextItem(-1, LVNI_SELECTED);
  // A position is the row number plus one, so that row 0 is not mistaken for the null that means
  // the end.
  return row >= 0 ? reinterpret_cast<POSITION>(static_cast<intptr_t>(row) + 1) : nullptr;
}

// Returns the row in pos and moves pos to the next selected one, null after the last. With rows 1
// and 4 selected, pos 2 returns 1 and becomes 5, then returns 4 and becomes null. pos must not be
// null on entry. As it is a row number, inserting or deleting rows during the walk makes it point
// elsewhere.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int row = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
  int next = GetNextItem(row, LVNI_SELECTED);
  pos = next >= 0 ? reinterpret_cast<POSITION>(static_cast<intptr_t>(next) + 1) : nullptr;
  return row;
}

BOOL CListCtrl::SetCheck(int item, BOOL check) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount() || r->item(item, 0) == nullptr) return FALSE;
  r->item(item, 0)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
  return TRUE;
}

BOOL CListCtrl::GetCheck(int item) const {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount() || r->item(item, 0) == nullptr) return FALSE;
  return r->item(item, 0)->checkState() == Qt::Checked;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr || item < 0 || item >= r->rowCount()) return FALSE;
  r->scrollToItem(r->item(item, 0));
  return TRUE;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int) {
  WidgetRecord* rec = recordOf(this);
  if (rec == nullptr) return nullptr;
  return std::exchange(rec->imageList, list);
}

int CListCtrl::HitTest(CPoint p, UINT* flags) const {
  auto* r = as<ReportWidget>(this);
  if (r == nullptr) return -1;
  // The point is relative to the whole widget, header included, while rowAt counts from the
  // viewport below the header.
  QPoint vp = r->viewport()->mapFrom(r, QPoint(p.x, p.y));
  int row = r->rowAt(vp);
  if (flags != nullptr) {
    *flags = row < 0 ? LVHT_NOWHERE : r->checkRect(row).contains(vp) ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
  }
  return row;
}

// --- tree --------------------------------------------------------------------------------------

namespace {

// Puts an item not yet in a tree under its parent at the place given by after, or returns null for
// an unknown parent, in which case the caller still owns the item. Null or TVI_ROOT as parent
// means the top level.
QTreeWidgetItem* insertTreeItem(TreeWidget* t, HTREEITEM parent, HTREEITEM after, QTreeWidgetItem* it) {
  QTreeWidgetItem* p = parent == TVI_ROOT || parent == nullptr ? nullptr : t->item(parent);
  if (parent != TVI_ROOT && parent != nullptr && p == nullptr) return nullptr;
  auto count = [&] { return p != nullptr ? p->childCount() : t->topLevelItemCount(); };
  auto at = [&](int i) { return p != nullptr ? p->child(i) : t->topLevelItem(i); };
  // The end is the starting value, so it also serves for TVI_LAST, for null and for a sibling that
  // is unknown or has another parent.
  int index = count();
  if (after == TVI_FIRST) {
    index = 0;
  } else if (after == TVI_SORT) {
    index = 0;
    while (index < count() && QString::compare(at(index)->text(0), it->text(0), Qt::CaseInsensitive) <= 0) ++index;
  } else if (after != TVI_LAST && after != nullptr) {
    QTreeWidgetItem* a = t->item(after);
    if (a != nullptr && a->parent() == p) index = (p != nullptr ? p->indexOfChild(a) : t->indexOfTopLevelItem(a)) + 1;
  }
  QSignalBlocker block(t);
  if (p != nullptr) {
    p->insertChild(index, it);
    // Windows keeps an item's expanded state when its first child arrives.
    p->setExpanded(t->expandedFlag(p));
  } else {
    t->insertTopLevelItem(index, it);
  }
  return it;
}

}  // namespace

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(text, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return nullptr;
  auto* it = new QTreeWidgetItem(QStringList(toQ(text)));
  it->setData(0, kImageRole, image);
  it->setData(0, kSelImageRole, selectedImage);
  it->setData(0, kExpandedRole, false);
  if (insertTreeItem(t, parent, after, it) == nullptr) {
    delete it;
    return nullptr;
  }
  HTREEITEM h = t->adopt(it);
  t->refreshIcon(it);
  return h;
}

// The mask tells which arguments count. Without TVIF_SELECTEDIMAGE the selected image follows the
// normal one: image 3 alone gives 3 for both, and neither bit gives 0.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, const char* text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM data, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM h = InsertItem((mask & TVIF_TEXT) ? text : "", (mask & TVIF_IMAGE) ? image : 0,
                           (mask & TVIF_SELECTEDIMAGE) ? selectedImage : ((mask & TVIF_IMAGE) ? image : 0), parent, after);
  if (h == nullptr) return nullptr;
  if (mask & TVIF_PARAM) SetItemData(h, static_cast<DWORD_PTR>(data));
  // The new item has no children yet; the expanded flag is kept, and insertTreeItem applies it
  // when the first child comes.
  if ((mask & TVIF_STATE) && (stateMask & TVIS_EXPANDED)) Expand(h, (state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
  return h;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return FALSE;
  if (item == TVI_ROOT) return DeleteAllItems();
  QTreeWidgetItem* it = t->item(item);
  if (it == nullptr) return FALSE;
  bool wasCurrent = false;
  // Climbs from the current item to the top; meeting the item to delete means the caret sits on it
  // or below it and would vanish with it.
  for (QTreeWidgetItem* c = t->currentItem(); c != nullptr; c = c->parent()) wasCurrent |= c == it;
  // An item that goes takes the caret with it, whatever the owner answers.
  if (wasCurrent && !t->selectByLayer(nullptr, TVC_UNKNOWN)) t->setCaret(nullptr);
  // Must come before the delete, since it is given the item itself.
  t->forget(it);
  QSignalBlocker block(t);
  delete it;
  return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return FALSE;
  QSignalBlocker block(t);
  t->forgetAll();
  t->clear();
  return TRUE;
}

UINT CTreeCtrl::GetCount() const {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return 0;
  UINT n = 0;
  for (QTreeWidgetItemIterator it(t); *it != nullptr; ++it) ++n;
  return n;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  return it != nullptr ? str(it->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return FALSE;
  it->setText(0, toQ(text));
  return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  return it != nullptr ? static_cast<DWORD_PTR>(it->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return FALSE;
  it->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return FALSE;
  image = it->data(0, kImageRole).toInt();
  selectedImage = it->data(0, kSelImageRole).toInt();
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return FALSE;
  it->setData(0, kImageRole, image);
  it->setData(0, kSelImageRole, selectedImage);
  t->refreshIcon(it);
  return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  return it != nullptr && t->checkBoxes() && it->checkState(0) == Qt::Checked;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr || !t->checkBoxes()) return FALSE;
  it->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  return TRUE;
}

// The expanded bit comes from the layer's own flag, so an item can have it without children. The
// selected bit needs the item to be both current and selected in Qt.
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return 0;
  UINT state = 0;
  if (t->expandedFlag(it)) state |= TVIS_EXPANDED;
  if (it == t->currentItem() && it->isSelected()) state |= TVIS_SELECTED;
  return state & mask;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return FALSE;
  bool on = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !t->expandedFlag(it);
  t->setExpandedFlag(it, on);
  return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  return it != nullptr && it->childCount() > 0;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
  auto* t = as<TreeWidget>(this);
  return t != nullptr && t->topLevelItemCount() > 0 ? t->handle(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return nullptr;
  if (item == TVI_ROOT || item == nullptr) return GetRootItem();
  QTreeWidgetItem* it = t->item(item);
  return it != nullptr && it->childCount() > 0 ? t->handle(it->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return nullptr;
  QTreeWidgetItem* p = it->parent();
  int i = p != nullptr ? p->indexOfChild(it) : t->indexOfTopLevelItem(it);
  QTreeWidgetItem* next = p != nullptr ? p->child(i + 1) : t->topLevelItem(i + 1);
  return t->handle(next);
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return nullptr;
  QTreeWidgetItem* p = it->parent();
  int i = p != nullptr ? p->indexOfChild(it) : t->indexOfTopLevelItem(it);
  if (i <= 0) return nullptr;
  return t->handle(p != nullptr ? p->child(i - 1) : t->topLevelItem(i - 1));
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  return it != nullptr ? t->handle(it->parent()) : nullptr;
}

// Visible, here and in the two walks below, means not hidden inside a collapsed parent; the scroll
// position plays no part, so the first visible item is the first of the tree.
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetRootItem(); }

// Moves one row down as the tree is displayed: into the first child of an expanded item, otherwise
// to the next sibling, otherwise up until an ancestor has one. With A expanded over B and followed
// by C, the walk is A, B, C, then null.
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return nullptr;
  if (it->childCount() > 0 && t->expandedFlag(it)) return t->handle(it->child(0));
  // The next sibling of this item or of the nearest ancestor that has one.
  for (HTREEITEM h = item; h != nullptr; h = GetParentItem(h)) {
    if (HTREEITEM next = GetNextSiblingItem(h)) return next;
  }
  return nullptr;
}

// The reverse of GetNextVisibleItem: a first child goes back to its parent, another item to the
// deepest last row under its previous sibling. With A expanded over B and followed by C, going
// back from C gives B, not A.
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return nullptr;
  HTREEITEM prev = GetPrevSiblingItem(item);
  if (prev == nullptr) return GetParentItem(item);
  // The last visible item below the previous sibling.
  for (QTreeWidgetItem* p = t->item(prev); p->childCount() > 0 && t->expandedFlag(p); p = p->child(p->childCount() - 1)) {
    prev = t->handle(p->child(p->childCount() - 1));
  }
  return prev;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(item);
    case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
    case TVGN_PARENT: return GetParentItem(item);
    case TVGN_CHILD: return GetChildItem(item);
    case TVGN_FIRSTVISIBLE: return GetFirstVisibleItem();
    case TVGN_NEXTVISIBLE: return GetNextVisibleItem(item);
    case TVGN_PREVIOUSVISIBLE: return GetPrevVisibleItem(item);
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
  }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return nullptr;
  return t->handle(t->selectedItem());
}

// Null removes the selection, but a handle the tree does not know is refused rather than treated
// as null.
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr) return FALSE;
  QTreeWidgetItem* it = item != nullptr ? t->item(item) : nullptr;
  if (item != nullptr && it == nullptr) return FALSE;
  return t->selectByLayer(it, TVC_UNKNOWN) ? TRUE : FALSE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr) return FALSE;
  // A row inside a collapsed parent has no place to scroll to, so all ancestors are opened first.
  for (QTreeWidgetItem* p = it->parent(); p != nullptr; p = p->parent()) t->setExpandedFlag(p, true);
  t->scrollToItem(it);
  return TRUE;
}

// Finds the item at a point in the tree's client coordinates and, if asked, the part of its row.
// The label is whatever is left over once box and icon are excluded.
HTREEITEM CTreeCtrl::HitTest(CPoint p, UINT* flags) const {
  auto* t = as<TreeWidget>(this);
  if (flags != nullptr) *flags = TVHT_NOWHERE;
  if (t == nullptr) return nullptr;
  QPoint vp = t->viewport()->mapFrom(t, QPoint(p.x, p.y));
  QTreeWidgetItem* it = t->itemAt(vp);
  if (it == nullptr) return nullptr;
  if (flags != nullptr) {
    QRect r = t->visualItemRect(it);
    // An item's rectangle starts after its indentation. With the left edge at 40 and an
    // indentation of 20, x from 20 to 39 is the expand button of an item with children, and
    // anything further left is plain indent.
    if (vp.x() < r.left()) {
      *flags = (it->childCount() > 0 && vp.x() >= r.left() - t->indentation()) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (t->checkRect(it).contains(vp)) {
      *flags = TVHT_ONITEMSTATEICON;
    } else if (t->iconRect(it).contains(vp)) {
      *flags = TVHT_ONITEMICON;
    } else {
      *flags = TVHT_ONITEMLABEL;
    }
  }
  return t->handle(it);
}

// Gives the row's rectangle in client coordinates; the last argument has no influence. FALSE also
// means the item has no visible row, for example inside a collapsed parent.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL) const {
  auto* t = as<TreeWidget>(this);
  QTreeWidgetItem* it = t != nullptr ? t->item(item) : nullptr;
  if (it == nullptr || rect == nullptr) return FALSE;
  QRect r = t->visualItemRect(it);
  if (r.isEmpty()) return FALSE;
  QPoint tl = t->viewport()->mapTo(t, r.topLeft());
  *rect = RECT{tl.x(), tl.y(), tl.x() + r.width(), tl.y() + r.height()};
  return TRUE;
}

// Only the pointer is kept, so the list has to stay alive while it is set. Items refer to pictures
// by index, so all icons are refreshed for the new list.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int which) {
  auto* t = as<TreeWidget>(this);
  if (t == nullptr || which != TVSIL_NORMAL) return nullptr;
  CImageList* old = std::exchange(t->images, list);
  for (QTreeWidgetItemIterator it(t); *it != nullptr; ++it) t->refreshIcon(*it);
  return old;
}

CImageList* CTreeCtrl::GetImageList(int which) const {
  auto* t = as<TreeWidget>(this);
  return t != nullptr && which == TVSIL_NORMAL ? t->images : nullptr;
}

void CTreeCtrl::SetCheckBoxes(BOOL on) {
  if (auto* t = as<TreeWidget>(this)) t->setCheckBoxes(on != 0);
}

// --- tab ---------------------------------------------------------------------------------------

LONG CTabCtrl::InsertItem(int index, const char* text) {
  auto* t = as<TabWidget>(this);
  if (t == nullptr || index < 0) return -1;
  QSignalBlocker block(t->bar);
  // An index past the end appends. Qt makes the first tab of an empty bar current by itself, and
  // with the signals blocked this is not reported.
  int at = t->bar->insertTab(std::min(index, t->bar->count()), toQ(text));
  t->bar->setGeometry(0, 0, t->width(), t->bar->sizeHint().height());
  return at;
}

BOOL CTabCtrl::DeleteItem(int index) {
  auto* t = as<TabWidget>(this);
  if (t == nullptr || index < 0 || index >= t->bar->count()) return FALSE;
  QSignalBlocker block(t->bar);
  t->bar->removeTab(index);
  return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
  auto* t = as<TabWidget>(this);
  if (t == nullptr) return FALSE;
  QSignalBlocker block(t->bar);
  while (t->bar->count() > 0) t->bar->removeTab(0);
  return TRUE;
}

int CTabCtrl::GetItemCount() const {
  auto* t = as<TabWidget>(this);
  return t != nullptr ? t->bar->count() : 0;
}

int CTabCtrl::GetCurSel() const {
  auto* t = as<TabWidget>(this);
  return t != nullptr ? t->bar->currentIndex() : -1;
}

// Returns the tab that was current before, or -1 on failure. The change is not signalled, so the
// caller has to switch pages itself.
int CTabCtrl::SetCurSel(int index) {
  auto* t = as<TabWidget>(this);
  if (t == nullptr || index < 0 || index >= t->bar->count()) return -1;
  QSignalBlocker block(t->bar);
  int old = t->bar->currentIndex();
  t->bar->setCurrentIndex(index);
  return old;
}

BOOL CTabCtrl::GetItemRect(int index, LPRECT rect) const {
  auto* t = as<TabWidget>(this);
  if (t == nullptr || rect == nullptr || index < 0 || index >= t->bar->count()) return FALSE;
  QRect r = t->bar->tabRect(index);
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

// Converts between the whole control and the page area inside it: larger TRUE goes from page to
// control, FALSE the other way. The page sits below the tab bar with a margin of 2 pixels on each
// side. With a bar 24 high, a control from 0, 0 to 200, 100 has its page at 2, 26 to 198, 98.
void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) const {
  auto* t = as<TabWidget>(this);
  if (t == nullptr || rect == nullptr) return;
  int top = t->bar->sizeHint().height();
  if (larger) {
    rect->left -= 2;
    rect->right += 2;
    rect->top -= top + 2;
    rect->bottom += 2;
  } else {
    rect->left += 2;
    rect->right -= 2;
    rect->top += top + 2;
    rect->bottom -= 2;
  }
}

// --- slider, spin, progress --------------------------------------------------------------------

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL) {
  if (auto* s = as<SliderWidget>(this)) {
    QSignalBlocker block(s);
    s->setRange(minPos, maxPos);
  }
}
// Qt raises the maximum to the minimum when they cross, so setting 150 on a range of 0 to 100
// gives 150 to 150.
void CSliderCtrl::SetRangeMin(int minPos, BOOL redraw) { SetRange(minPos, GetRangeMax(), redraw); }
void CSliderCtrl::SetRangeMax(int maxPos, BOOL redraw) { SetRange(GetRangeMin(), maxPos, redraw); }
void CSliderCtrl::GetRange(int& minPos, int& maxPos) const {
  minPos = GetRangeMin();
  maxPos = GetRangeMax();
}
int CSliderCtrl::GetRangeMin() const {
  auto* s = as<SliderWidget>(this);
  return s != nullptr ? s->minimum() : 0;
}
int CSliderCtrl::GetRangeMax() const {
  auto* s = as<SliderWidget>(this);
  return s != nullptr ? s->maximum() : 0;
}
// While the thumb is dragged its position can be ahead of the slider's value; this reads the
// thumb.
int CSliderCtrl::GetPos() const {
  auto* s = as<SliderWidget>(this);
  return s != nullptr ? s->sliderPosition() : 0;
}
void CSliderCtrl::SetPos(int pos) {
  if (auto* s = as<SliderWidget>(this)) {
    QSignalBlocker block(s);
    s->setValue(pos);
    s->setSliderPosition(s->value());
  }
}
void CSliderCtrl::SetTicFreq(int freq) {
  if (auto* s = as<SliderWidget>(this)) s->setTickInterval(freq);
}
int CSliderCtrl::SetPageSize(int size) {
  auto* s = as<SliderWidget>(this);
  if (s == nullptr) return 0;
  int old = s->pageStep();
  s->setPageStep(size < 0 ? 20 : size);  // -1 gives the default page back
  return old;
}
int CSliderCtrl::SetLineSize(int size) {
  auto* s = as<SliderWidget>(this);
  if (s == nullptr) return 0;
  int old = s->singleStep();
  s->setSingleStep(size);
  return old;
}

// lower may be greater than upper, which makes a reversed range; std::clamp needs its limits in
// order, hence min and max. With 100 to 0 a position of 150 becomes 100.
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  if (auto* s = as<SpinWidget>(this)) {
    s->lower = lower;
    s->upper = upper;
    s->pos = std::clamp(s->pos, std::min(lower, upper), std::max(lower, upper));
  }
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  auto* s = as<SpinWidget>(this);
  lower = s != nullptr ? s->lower : 0;
  upper = s != nullptr ? s->upper : 0;
}
// Sets the position, limited to the range, and returns the old one. With kSetBuddyInt the number
// is also written into the buddy, provided that is a line edit.
int CSpinButtonCtrl::SetPos(int pos) {
  auto* s = as<SpinWidget>(this);
  if (s == nullptr) return 0;
  int old = s->pos;
  s->pos = std::clamp(pos, std::min(s->lower, s->upper), std::max(s->lower, s->upper));
  WidgetRecord* rec = recordOf(this);
  if (rec != nullptr && (rec->flags & kSetBuddyInt) != 0) {
    if (auto* edit = qobject_cast<QLineEdit*>(s->buddy())) edit->setText(QString::number(s->pos));
  }
  return old;
}
int CSpinButtonCtrl::GetPos() const { return GetPos32(); }
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
  auto* s = as<SpinWidget>(this);
  if (error != nullptr) *error = s == nullptr;
  return s != nullptr ? s->pos : 0;
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  auto* s = as<SpinWidget>(this);
  if (s == nullptr) return nullptr;
  CWnd* old = GetBuddy();
  s->setProperty("mfcBuddy", QVariant::fromValue(static_cast<QObject*>(buddy != nullptr ? buddy->widget() : nullptr)));
  return old;
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
  auto* s = as<SpinWidget>(this);
  return s != nullptr ? wndAtOrAbove(s->buddy()) : nullptr;
}
void CSpinButtonCtrl::Step(int delta) {
  if (auto* s = as<SpinWidget>(this)) s->step(delta);
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  if (auto* p = as<QProgressBar>(this)) p->setRange(lower, upper);
}
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  auto* p = as<QProgressBar>(this);
  lower = p != nullptr ? p->minimum() : 0;
  upper = p != nullptr ? p->maximum() : 0;
}
int CProgressCtrl::SetPos(int pos) {
  auto* p = as<QProgressBar>(this);
  if (p == nullptr) return 0;
  // A Qt progress bar that was never set, or was reset, has a value below its minimum; callers see
  // the minimum instead.
  int old = p->value() < p->minimum() ? p->minimum() : p->value();
  // Qt ignores a value outside the range instead of limiting it, so it is clamped first.
  p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
  return old;
}
int CProgressCtrl::GetPos() const {
  auto* p = as<QProgressBar>(this);
  return p != nullptr ? std::max(p->value(), p->minimum()) : 0;
}
int CProgressCtrl::SetStep(int step) {
  auto* p = as<QProgressBar>(this);
  if (p == nullptr) return 0;
  int old = p->property("mfcStep").isValid() ? p->property("mfcStep").toInt() : 10;
  p->setProperty("mfcStep", step);
  return old;
}
// Advances by the step, 10 unless SetStep changed it, and returns the old position. On 0 to 100,
// 95 gives 105, which is 5 past the end and becomes 5.
int CProgressCtrl::StepIt() {
  auto* p = as<QProgressBar>(this);
  if (p == nullptr) return 0;
  int step = p->property("mfcStep").isValid() ? p->property("mfcStep").toInt() : 10;
  int old = GetPos();
  int next = old + step;
  if (next > p->maximum()) next = p->minimum() + (next - p->maximum());  // wraps, as on Windows
  p->setValue(next);
  return old;
}
// Unlike StepIt this stops at the ends: from 95 an offset of 10 gives 100. Returns the position
// before the move.
int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

// --- IP address, date and time -----------------------------------------------------------------

void CIPAddressCtrl::SetAddress(DWORD a) {
  // The first field is the highest byte: 0x01020304 fills the fields with 1, 2, 3 and 4.
  SetAddress(FIRST_IPADDRESS(a), SECOND_IPADDRESS(a), THIRD_IPADDRESS(a), FOURTH_IPADDRESS(a));
}

void CIPAddressCtrl::SetAddress(BYTE b1, BYTE b2, BYTE b3, BYTE b4) {
  if (auto* w = as<IpWidget>(this)) w->setFromText(QStringLiteral("%1.%2.%3.%4").arg(b1).arg(b2).arg(b3).arg(b4));
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  BYTE b[4] = {};
  int n = GetAddress(b[0], b[1], b[2], b[3]);
  address = MAKEIPADDRESS(b[0], b[1], b[2], b[3]);
  return n;
}

// Returns how many of the four fields are filled. Blank fields read as 0, so only the count tells
// them from a typed 0: with 1 and 3 typed and the other two blank the result is 2.
int CIPAddressCtrl::GetAddress(BYTE& b1, BYTE& b2, BYTE& b3, BYTE& b4) const {
  auto* w = as<IpWidget>(this);
  BYTE* out[4] = {&b1, &b2, &b3, &b4};
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    *out[i] = 0;
    if (w == nullptr || w->fields[i]->text().isEmpty()) continue;
    *out[i] = static_cast<BYTE>(std::clamp(w->fields[i]->text().toInt(), 0, 255));
    ++filled;
  }
  return filled;
}

void CIPAddressCtrl::ClearAddress() {
  if (auto* w = as<IpWidget>(this)) w->setFromText(QString());
}

BOOL CIPAddressCtrl::IsBlank() const {
  DWORD a = 0;
  // The address itself would not do, since four typed zeros make the same value as four blanks.
  return GetAddress(a) == 0;
}

namespace {
// CTime counts the local wall clock as if it were UTC; so does the picker's value here.
QDateTime toQDateTime(const CTime& t) { return QDateTime::fromSecsSinceEpoch(t.GetTime(), QTimeZone::utc()); }
}  // namespace

BOOL CDateTimeCtrl::SetTime(const CTime& time) {
  auto* d = as<QDateTimeEdit>(this);
  if (d == nullptr) return FALSE;
  QSignalBlocker block(d);
  // The time passes through UTC so that no zone offset is applied, and its date and clock parts
  // are put into a new value for the picker. A CTime of 3600 seconds thus shows as 01:00 whatever
  // the local zone.
  QDateTime v = toQDateTime(time);
  d->setDateTime(QDateTime(v.date(), v.time()));
  return TRUE;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* st) {
  if (st == nullptr) return FALSE;
  return SetTime(CTime(*st));
}

// Rebuilds a CTime from the date and clock shown, the reverse of SetTime; parts of a second are
// lost. Without a control, time is left unchanged.
DWORD CDateTimeCtrl::GetTime(CTime& time) const {
  auto* d = as<QDateTimeEdit>(this);
  if (d == nullptr) return GDT_NONE;
  QDateTime v = d->dateTime();
  time = CTime(v.date().year(), v.date().month(), v.date().day(), v.time().hour(), v.time().minute(), v.time().second());
  return GDT_VALID;
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* st) const {
  if (st == nullptr) return GDT_NONE;
  CTime t;
  DWORD r = GetTime(t);
  if (r == GDT_VALID) t.GetAsSystemTime(*st);
  return r;
}

// The format is passed through apart from the AM/PM marker, which Qt spells differently: "hh:mm
// tt" becomes "hh:mm AP".
BOOL CDateTimeCtrl::SetFormat(const char* format) {
  auto* d = as<QDateTimeEdit>(this);
  if (d == nullptr || format == nullptr) return FALSE;
  // Windows picture letters map onto Qt's directly for the usual forms (yyyy-MM-dd HH:mm:ss).
  d->setDisplayFormat(toQ(format).replace(QStringLiteral("tt"), QStringLiteral("AP")));
  return TRUE;
}

// A null bound leaves that side as it is. Signals are blocked because Qt moves a time outside the
// new range to its nearest end.
BOOL CDateTimeCtrl::SetRange(const CTime* minTime, const CTime* maxTime) {
  auto* d = as<QDateTimeEdit>(this);
  if (d == nullptr) return FALSE;
  QSignalBlocker block(d);
  if (minTime != nullptr) {
    QDateTime v = toQDateTime(*minTime);
    d->setMinimumDateTime(QDateTime(v.date(), v.time()));
  }
  if (maxTime != nullptr) {
    QDateTime v = toQDateTime(*maxTime);
    d->setMaximumDateTime(QDateTime(v.date(), v.time()));
  }
  return TRUE;
}
