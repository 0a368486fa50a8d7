// The player's own controls: the icon push button (hover icon, check-box style, drop-down menu),
// the click slider (jumps to a clicked position), the coloured status text and the play list
// that colours its rows.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include <mfc/controls.h>
#include <mfc/window_extras.h>

namespace player {

class CIconButton : public CButton {
 public:
  ~CIconButton() override;
  // idOut: 0 none, -2 a grey copy of idIn, -3 a darker copy, else a second icon shown while the
  // button is neither pressed nor hovered.
  void SetIcon(int idIn, int idOut);
  void SetCheckBox(bool on) { isCheckBox_ = on; }
  void SetCheck(int checked, bool repaint = true);
  int GetCheck() const { return checked_; }
  // Drops down the first popup of menu `menuId` under the button when clicked; the chosen command
  // is posted to owner.
  void SetMenu(UINT menuId, CWnd* owner);
  CMenu* menu() { return menu_ ? menu_.get() : nullptr; }
  int iconIn() const { return iconIn_; }
  int iconOut() const { return iconOut_; }

  DECLARE_MESSAGE_MAP()

 protected:
  void OnClicked();

 private:
  int iconIn_ = 0, iconOut_ = 0;
  bool isCheckBox_ = false;
  int checked_ = 0;
  std::unique_ptr<CMenu> menu_;
  CWnd* menuOwner_ = nullptr;
};

class CClickSlider : public CSliderCtrl {
 public:
  // Paints the channel as a wedge over the slider's own painting, the thumb left as it is: the
  // client area in the button face, in it (inset by half the thumb width plus 12 across and by 3
  // down) a white line along the bottom and up the right edge and a grey line from the top-right
  // corner back to the bottom-left one. Call once the control exists.
  void AttachWedge();
  // The rectangle the wedge is drawn in (client coordinates).
  RECT WedgeRect() const;
  DECLARE_MESSAGE_MAP()

 protected:
  void OnLButtonDown(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);

 private:
  int downX_ = -1;
};

// Checks `chosen` and unchecks the rest of its group (a menu of exclusive choices).
void checkOnly(CMenu* menu, std::initializer_list<UINT> group, UINT chosen);

// White bold text on black.
void makeColourStatic(CWnd* text);

// Shows bitmap resource `bitmapId` at the top-left of a picture frame, as a static picture shows
// its bitmap, or hides it again (what the engines draw there is then what shows). Mouse input
// passes through to the frame.
void showBitmap(CWnd* frame, UINT bitmapId, bool shown);
// Whether the frame shows bitmap `bitmapId` now.
bool showsBitmap(const CWnd* frame, UINT bitmapId);
// Shows icon resource `iconId` at the top-left of a frame, as an icon static shows its icon.
void showIcon(CWnd* frame, UINT iconId);
// Whether the frame shows icon `iconId`.
bool showsIcon(const CWnd* frame, UINT iconId);

class CColorListCtrl : public CListCtrl {
 public:
  void SetItemColor(int row, COLORREF colour);
  // The colour stored for a row, or -1 (as COLORREF) for none.
  COLORREF ItemColor(int row) const;

 private:
  std::map<int, COLORREF> colours_;  // by position, as the rows were when coloured
};

}  // namespace player
