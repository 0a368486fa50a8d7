// The client's message boxes. Every text a box shows is given in Chinese and English and picked
// by SelectLangText (the Chinese one), so every dialog of every subsystem shows the same language.
#pragma once

#include <functional>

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

// A form is to show another choice (a day, a row, a channel, a new read) over changes it holds
// that are not stored (`edited`). `ask` puts the question (IDYES, IDNO, IDCANCEL): 是 runs `take`
// (false when it could not: its own box said why), 否 runs `drop`; both go on (true). 取消, or a
// take that could not, runs `stay` and stays (false). Unchanged forms go on unasked. While a
// question is open, a further change (the program's own putting back of a control among them)
// neither asks nor goes on.
bool leaveUnstored(bool edited, const std::function<int()>& ask, const std::function<bool()>& take,
                   const std::function<void()>& drop = {}, const std::function<void()>& stay = {});

}  // namespace client
