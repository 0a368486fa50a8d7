// What a person can see of a window's controls, by the rule the layer keeps the keyboard to: a
// control hidden, or wholly covered by a window above it in its top-level window, is out of sight.
// Such a control is no tab stop, takes no focus and gets no click. GUI thread only.
#pragma once

class QWidget;

namespace mfc {

// The window that hides w whole from a person: shown, above w or above a window that holds w, in
// w's top-level window (a sibling or a sibling's child; a group box shows what lies under it).
// Null when none does; other top-level windows never count.
QWidget* coverOf(const QWidget* w);
// Whether a person cannot see w: hidden, or wholly covered (coverOf).
bool outOfSight(const QWidget* w);

}  // namespace mfc
