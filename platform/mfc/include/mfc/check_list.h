// A list box whose items carry check boxes the user ticks (items get theirs when added through
// this class or when first checked).
#pragma once

#include <mfc/controls.h>

class CCheckListBox : public CListBox {
 public:
  int AddString(const char* text);
  // 0 unchecked, 1 checked; LB_ERR for an index outside the list.
  int SetCheck(int index, int check);
  int GetCheck(int index) const;
};
