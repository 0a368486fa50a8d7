#include "decoder_boxes.h"

#include <MVNetSDK.h>
#include <widgets/lang_message_box.h>

#include <cstdarg>
#include <cstdio>

namespace decoder {

void errorBox(const char* call, long error, CWnd* owner) {
  formatBox(owner, "Error: %s = %ld", call, error);
}

void errorBox(const char* call, CWnd* owner) {
  errorBox(call, static_cast<long>(MVNET_GetLastError()), owner);
}

void formatBox(CWnd* owner, const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  client::langBox(text, text, owner);
}

}  // namespace decoder
