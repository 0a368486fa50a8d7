// SIGTERM and SIGINT end a program of the dialog layer cleanly from any state, a modal box or
// dialog open included. The signal reaches the GUI thread through a pipe watched by every event
// loop (nested ones too); every message box, chooser, menu and modal dialog above the main window
// is closed and none opens any more; then `onStop` runs once on the GUI thread, as soon as only
// the main window's own loop runs. It is expected to end the main window.
#pragma once

#include <functional>

namespace mfc {

// Call on the GUI thread once the application exists; a second call replaces onStop.
void installStopSignals(std::function<void()> onStop);
// A stop signal came: prompts answer at once (Cancel, or OK for a plain box) without showing and
// modal dialogs end with IDCANCEL at once.
bool stopping();

namespace detail {
// The dialog layer's side (dialog.cpp): end every modal dialog but the main window; true while
// any of them still runs, or the main window's own loop has not started yet.
void endModalDialogsAboveMain();
bool modalDialogsAboveMain();
}  // namespace detail

}  // namespace mfc
