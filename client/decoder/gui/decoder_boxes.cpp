/*
 * Shows the decoder dialogs' message boxes, settles edits that were not taken yet, and copies a
 * stream source's controls into plain values. The error boxes end in formatBox, which uses one
 * text for both languages. Around a save, settleUnconfirmed runs first and its leftOut goes to
 * savedBox afterwards, so the success box can name what was left out. leaveForm asks the same kind
 * of question before another selection is loaded, but leaves the outcome to client::leaveUnstored.
 */
#include "decoder_boxes.h"

#include <MVNetSDK.h>
#include <widgets/lang_message_box.h>

#include <cstdarg>
#include <algorithm>
#include <cstdio>

namespace decoder {

void errorBox(const char* call, long error, CWnd* owner) {
  formatBox(owner, "Error: %s = %ld", call, error);
}

void errorBox(const char* call, CWnd* owner) {
  errorBox(call, static_cast<long>(MVNET_GetLastError()), owner);
}

std::string windowText(const CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return std::string(s.GetString());
}

void formatBox(CWnd* owner, const char* format, ...) {
  // vsnprintf cuts a longer text to 255 characters and still ends it with a null.
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  client::langBox(text, text, owner);
}

bool settleUnconfirmed(const std::string& pending, const std::string& chinese, const std::string& english,
                       const std::function<bool()>& take, std::string* leftOut, CWnd* owner) {
  // Cleared before any answer, so a text from an earlier save cannot turn up in savedBox.
  leftOut->clear();
  if (pending.empty()) return true;
  switch (client::langMessageBox(chinese.c_str(), english.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, owner)) {
    case IDYES:
      return take();
    case IDNO:
      *leftOut = pending;
      return true;
    default:
      return false;
  }
}

bool leaveForm(int shown, int chosen, const std::string& pending, const std::string& chinese,
               const std::string& english, const std::function<bool()>& take,
               const std::function<void(int)>& restore, CWnd* owner) {
  if (chosen < 0 || chosen == shown) return false;
  const auto ask = [&] {
    return client::langMessageBox(chinese.c_str(), english.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, owner);
  };
  return client::leaveUnstored(!pending.empty(), ask, take, {}, [&] {
    if (restore) restore(shown);
  });
}

void savedBox(const char* chinese, const char* english, const std::string& leftOut, CWnd* owner) {
  if (leftOut.empty()) {
    client::langBox(chinese, english, owner);
    return;
  }
  const std::string cn = std::string(chinese) + "\n未保存的修改: " + leftOut;
  const std::string en = std::string(english) + "\nNot saved: " + leftOut;
  client::langBox(cn.c_str(), en.c_str(), owner);
}

}  // namespace decoder

namespace decoder {

// Takes the texts as typed, without checking or converting them. A list with no selection gives
// -1, which whoever uses the form has to handle.
StreamSourceForm readStreamSourceForm(const StreamSourceControls& c) {
  StreamSourceForm f;
  f.address = windowText(c.address);
  f.port = windowText(c.port);
  f.channel = windowText(c.channel);
  f.user = windowText(c.user);
  f.password = windowText(c.password);
  f.stream = c.stream.GetCurSel();
  f.transport = c.transport.GetCurSel();
  f.useServer = c.useServer.GetCheck() == BST_CHECKED;
  f.serverAddress = windowText(c.serverAddress);
  f.serverPort = windowText(c.serverPort);
  f.serverTransport = c.serverTransport.GetCurSel();
  return f;
}

}  // namespace decoder
