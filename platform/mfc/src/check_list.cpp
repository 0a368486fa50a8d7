/*
 * Gives list box rows a check state, kept in their Qt items; a row becomes checkable when added
 * here or at its first SetCheck.
 */
#include <mfc/check_list.h>

#include "widgets.h"

using namespace mfc;

namespace {
QListWidgetItem* itemOf(const CWnd* wnd, int index) {
  auto* l = dynamic_cast<ListBoxWidget*>(wnd->widget());
  if (l == nullptr || index < 0 || index >= l->count()) return nullptr;
  return l->item(index);
}
void makeCheckable(QListWidgetItem* it) {
  // Skipped when the row is already checkable, so a repeated call keeps its check state.
  if (!(it->flags() & Qt::ItemIsUserCheckable)) {
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
}
}  // namespace

int CCheckListBox::AddString(const char* text) {
  int i = CListBox::AddString(text);
  if (QListWidgetItem* it = itemOf(this, i)) makeCheckable(it);
  return i;
}

int CCheckListBox::SetCheck(int index, int check) {
  QListWidgetItem* it = itemOf(this, index);
  if (it == nullptr) return LB_ERR;
  makeCheckable(it);
  it->setCheckState(check ? Qt::Checked : Qt::Unchecked);
  return 0;
}

int CCheckListBox::GetCheck(int index) const {
  QListWidgetItem* it = itemOf(this, index);
  if (it == nullptr) return LB_ERR;
  // A row not made checkable yet reads as 0.
  return it->checkState() == Qt::Checked ? 1 : 0;
}
