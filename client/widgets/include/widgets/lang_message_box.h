// The client's message boxes. Every text a box shows is given in Chinese and English and picked
// by SelectLangText (the Chinese one), so every dialog of every subsystem shows the same language.
#pragma once

#include <mfc/mfc.h>

namespace client {

// A notice: the chosen text with an OK button, owned by `owner` or else by the application's main
// window.
void langBox(const char* chinese, const char* english, CWnd* owner = nullptr);

// Shows the chosen text in a box of `type`, owned by `owner` or else by the application's main
// window, captioned `caption` or else with the application's name. Returns the button pressed.
int langMessageBox(const char* chinese, const char* english, UINT type = MB_OK,
                   CWnd* owner = nullptr, const char* caption = nullptr);

// The confirmation of a destructive or state-changing command: the chosen text in a box captioned
// "Warning" with OK and Cancel. True for OK.
bool langConfirm(const char* chinese, const char* english, CWnd* owner = nullptr);

// The question before a new selection reloads a form whose shown changes are not stored yet:
// IDYES to store them first, IDNO to drop them, IDCANCEL to stay with the current choice.
int askBeforeReload(CWnd* owner);

}  // namespace client
