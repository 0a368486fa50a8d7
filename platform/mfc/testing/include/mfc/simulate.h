// The user's hand, for tests (the layer's test library mv::mfc_testing, which no program links):
// real Qt input events sent to the controls, so that every path the user takes (PreTranslateMessage,
// notifications and their order, the cursor position the handlers read) runs as it does on screen.
// Also the layout and keyboard checks of a dialog.
#pragma once

#include <mfc/controls.h>
#include <mfc/dialog.h>

#include <map>
#include <string>
#include <vector>

class QWidget;

namespace mfc::simulate {

enum class Button { Left, Right };
// Modifier keys held during the input.
constexpr UINT kCtrl = MK_CONTROL;
constexpr UINT kShift = MK_SHIFT;

// A click (press and release) or double click at a point in the window's client coordinates. The
// input goes where the window system would send it: to the top-level window under the point and
// the deepest control under it there, whatever window the point was given in; moves and the
// release after a press go to the control that took the press.
void click(CWnd* wnd, POINT at, Button button = Button::Left, UINT modifiers = 0);
void doubleClick(CWnd* wnd, POINT at, Button button = Button::Left, UINT modifiers = 0);
void press(CWnd* wnd, POINT at, Button button = Button::Left, UINT modifiers = 0);
void release(CWnd* wnd, POINT at, Button button = Button::Left, UINT modifiers = 0);
void move(CWnd* wnd, POINT to, UINT modifiers = 0, bool leftDown = false);
// A key press and release (VK_ codes) to the focused control, as the keyboard sends it (with the
// modifier keys pressed around it); `wnd` takes it only when no window is active.
void key(CWnd* wnd, UINT vk, UINT modifiers = 0);
// A click at the centre of the control with this ID (false when it is not shown).
bool clickControl(CWnd* parent, int id, Button button = Button::Left, UINT modifiers = 0);

// Clicks on a tree item's label or its check box; false when the item is not shown.
bool clickTreeItem(CTreeCtrl* tree, HTREEITEM item, Button button = Button::Left, bool onCheckBox = false);
bool doubleClickTreeItem(CTreeCtrl* tree, HTREEITEM item);
// Clicks on an empty place below the items.
void clickTreeBlank(CTreeCtrl* tree, Button button = Button::Left);
// Clicks on a row of a report list (first column).
bool clickListItem(CListCtrl* list, int item, Button button = Button::Left, bool doubleClick = false);
// Clicks on the header section of a report list's column; false when it is not shown.
bool clickListHeader(CListCtrl* list, int column);
// Where the user takes a slider's thumb, and where along its groove a value lies (the slider's
// client coordinates), as its style draws them.
POINT sliderThumb(CSliderCtrl& slider);
POINT sliderPointOf(CSliderCtrl& slider, int value);
// The user drops files at a point in the window's client coordinates.
void dropFiles(CWnd* window, const std::vector<std::string>& paths, POINT at);
// The user picks an item of a combo box (index -1 is refused): a click opens the list, the arrow
// keys walk to the item and Enter takes it. False when the list did not open or the item was not
// chosen.
bool chooseComboItem(CComboBox* combo, int index);
// The user types text into an edit, replacing what it holds: a click into it, Ctrl+A, the keys.
void typeText(CEdit* edit, const char* text);

// --- what the user sees ---------------------------------------------------------------------------

// The window of this layer a widget belongs to (the nearest one at or above it).
CWnd* windowOf(const QWidget* widget);
// What a user cannot see or use of a dialog of which `room` (client coordinates) is visible, one
// line per fault, "<rule> <dialog ID> <control ID>: <what>": "outside" (a shown control not wholly
// in the room), "caption" (a label's or button's text not whole in its lines: wider than the
// control or, word-wrapped, more lines than it is high), "item" (an item of a drop-down wider than
// its field's text area, in the control's own font), "overlap" (two shown controls over each
// other; group boxes are left out, and so are tab controls and frames for what lies wholly in
// them), "combo" (a drop-down's field taller than its font needs). Run it in every layout the
// dialog takes: it sees the controls shown now, at their places now.
std::vector<std::string> layoutFaults(CDialog& dialog, RECT room);
// What a user cannot drive by keys of a dialog as its class made it (run it on the real dialog
// object, shown, as the program opens it), one line per fault, "<rule> <dialog ID> <control ID>:
// <what>". From the maps and the layer's own input: "list" (a report list or tree whose NM_CLICK
// handler takes the row or item clicked while no selection change keeps it current; a check-box
// control ticked by click and Space only where its click also changes what the dialog shows and
// the arrows do not), "press" (a push button that acts on the mouse's press and release only), and
// for top-level windows "enter" (Enter, pressed in its edits, drop-downs and check boxes, or
// without them in its first other control that takes the keyboard, ends it with IDOK while nothing
// of its own ran) and "close" (neither Esc nor a button of its own nor a menu bar closes it).
// On an X server, by the server's own keys (the pointer kept off the windows), judged by the X
// input focus and the messages the page got: "focus" (a top-level window shown without the X
// input focus), "tab" (from the first tab stop Tab visits every visible, enabled tab stop of the
// window, child dialogs' included, once and comes back, Shift+Tab the same way back: a control Tab
// cannot leave, one stop taking several presses, a stop never reached; top-level windows),
// "covered" (by the layer's one rule of what a person cannot see, mfc::outOfSight: a tab stop out
// of sight, the focus left in a control out of sight, a tab stop that another window of the
// program lies over by the stacking at its centre; and where the window covers some of its
// controls, Tab, Shift+Tab, the arrows and, with no control focused, Space pressed through the
// server: the focus or a message of those keys that reaches a control out of sight), "repeat" (a key held with auto-repeat on reaches the page as repeated key-downs with
// bit 30 set and one key-up at the release, and a hold button, check-box tree or list and slider
// do one thing: one toggle, one TB_ENDTRACK), "menu" (F10 and Alt alone put a window with a menu
// bar in menu mode, and the arrows reach every item), "context" (Shift+F10 and the Menu key open
// the menu of a tree or list whose owner takes NM_RCLICK or WM_CONTEXTMENU, or the window's own)
// and "kept" (every edit and check box changed by keys, then each drop list, list row, tab and
// radio button in turn: a control that goes back to the value it had before is a finding; not in a
// window with a menu bar), "hold" (Enter held on a tree and a list whose owner takes NM_RETURN: one
// NM_RETURN; Space held on a check-box tree or list: one TVN_KEYDOWN / LVN_KEYDOWN; a box the hold
// opens stays open until the key is let go, a dialog it opens takes nothing of it), "caret" (Space
// first in each check-box tree as the window opens ticks the item GetSelectedItem answers), "esc"
// (last, modal dialogs: Esc held ends it with one IDCANCEL and no IDCANCEL reaches the window that
// takes the keyboard back; reported as "hold"), and with "focus" for a modal dialog: a click on
// the window it blocks leaves the X input focus in it ("focus <dialog ID> -2"). Holds last 300 ms
// at most. Enter and Esc are otherwise pressed only where the maps leave no action of the dialog's
// own to run; a modal dialog Enter ended stays ended. `rules` chooses among them.
enum : unsigned {
  kRuleList = 1u << 0,
  kRulePress = 1u << 1,
  kRuleFocus = 1u << 2,
  kRuleEnter = 1u << 3,
  kRuleClose = 1u << 4,
  kRuleTab = 1u << 5,
  kRuleCovered = 1u << 6,
  kRuleRepeat = 1u << 7,
  kRuleMenu = 1u << 8,
  kRuleContext = 1u << 9,
  kRuleKept = 1u << 10,
  kRuleHold = 1u << 11,
  kRuleCaret = 1u << 12,
  kRuleEsc = 1u << 13,
  kAllRules = (1u << 14) - 1,
};
std::vector<std::string> keyboardFaults(CDialog& dialog, unsigned rules = kAllRules);
// On an X server: `key` ("Return", "space") held on a push button as a person holds it (300 ms at
// most, auto-repeat on), in place of one press: "hold <dialog> <control>" findings for more than one
// click, a box the hold opened and answered, a dialog it opened that took it. False when the
// button could not take the keyboard.
bool holdByServerKeys(CWnd* control, const char* key, std::vector<std::string>* faults);
// On an X server: the keyboard given to the control (its window active, the X input focus in it)
// and `key` pressed through the server ("space", "Return"); true once the program has the
// release, and what the key set off (a dialog it opened) has run.
bool pressByServerKeys(CWnd* control, const char* key = "space");
// After a dialog opened from `opener` has closed: the X input focus is back in the opener's window
// ("focus <dialog ID> -1: ..." when it is not).
std::vector<std::string> focusBackFaults(UINT closedDialog, CWnd& opener);
// A finding a test table holds: one that stands until the file that owns it is mended, or a
// control mouse-only on purpose; `note` names that file or the reason.
struct KnownFinding {
  const char* rule;
  UINT dialog;
  int control;
  const char* note;
};
// The findings (each with where it was seen) against such a table: one line for each finding the
// table does not hold and one for each entry that no finding matches any more.
std::vector<std::string> unknownAndStale(const std::map<std::string, std::string>& found,
                                         const std::vector<KnownFinding>& known);
// The dialog template IDs a program of this layer registers (run with the listing variable set,
// on the offscreen platform); empty when it cannot be run.
std::vector<UINT> programTemplates(const char* program);

}  // namespace mfc::simulate
