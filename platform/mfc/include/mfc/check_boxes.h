// The notifications of check boxes in report lists (LVS_EX_CHECKBOXES) and trees
// (TVS_CHECKBOXES): the list's state images, its hit-test parts, and the key notifications
// sent before Space toggles a box.
#pragma once

#include <mfc/controls.h>
#include <mfc/defs.h>

constexpr UINT LVN_ITEMCHANGING = static_cast<UINT>(-100);

// A list's check box is state image 1 (unchecked) or 2 (checked).
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }

// CListCtrl::HitTest parts.
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;

// LVN_KEYDOWN and TVN_KEYDOWN.
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
using LPNMLVKEYDOWN = NMLVKEYDOWN*;
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
using LPNMTVKEYDOWN = NMTVKEYDOWN*;
