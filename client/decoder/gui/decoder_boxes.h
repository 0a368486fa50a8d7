// The decoder dialogs' failure boxes: the library call and its error number.
#pragma once

#include <mfc/mfc.h>

namespace decoder {

// "Error: <call> = <n>" with the library's last error.
void errorBox(const char* call, CWnd* owner);
// The same with a given error number (a failed read shown again).
void errorBox(const char* call, long error, CWnd* owner);
// A box of a printf text (the same in both languages: the library's texts and numbers).
void formatBox(CWnd* owner, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace decoder
