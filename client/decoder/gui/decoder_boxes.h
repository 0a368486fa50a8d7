// The decoder dialogs' failure boxes: the library call and its error number.
#pragma once

#include <mfc/mfc.h>

#include <functional>
#include <string>

namespace decoder {

// "Error: <call> = <n>" with the library's last error.
void errorBox(const char* call, CWnd* owner);
// The same with a given error number (a failed read shown again).
void errorBox(const char* call, long error, CWnd* owner);
// A control's text.
std::string windowText(const CWnd& w);

// A box of a printf text (the same in both languages: the library's texts and numbers).
void formatBox(CWnd* owner, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A save over changes the form shows that its confirming button has not taken (`pending`, their
// captions): the question asks whether to take them first. Yes runs `take` (false when it could
// not: its own box said why), No saves without them (*leftOut := pending, for savedBox), Cancel
// saves nothing. False when nothing is to be sent.
bool settleUnconfirmed(const std::string& pending, const std::string& chinese, const std::string& english,
                       const std::function<bool()>& take, std::string* leftOut, CWnd* owner);
// A form loaded from a selection (a list's row, a combo's item) is to load another one. The control
// reports the user's choice only after it changed, so the caller gives the index the form shows.
// Over changes the form holds and has not taken (`pending`) the question of settleUnconfirmed is
// asked first: Yes takes them (`take`), No drops them, and both load `chosen` (true). Cancel, or a
// take that could not (its own box said why), keeps the form and puts the control back with
// `restore(shown)` (false). The same index, no index, or a report arriving while a question is
// open (the program's own restore among them) loads nothing (false).
bool leaveForm(int shown, int chosen, const std::string& pending, const std::string& chinese,
               const std::string& english, const std::function<bool()>& take,
               const std::function<void(int)>& restore, CWnd* owner);
// A save's success box: its text, and below it the changes left out when there are any.
void savedBox(const char* chinese, const char* english, const std::string& leftOut, CWnd* owner);

}  // namespace decoder

#include <decoder/stream_source.h>

namespace decoder {

// The edits and lists of a stream source in a dialog (dynamic decoding, cycle entries).
struct StreamSourceControls {
  const CEdit& address;
  const CEdit& port;
  const CEdit& channel;
  const CEdit& user;
  const CEdit& password;
  const CComboBox& stream;
  const CComboBox& transport;
  const CButton& useServer;
  const CEdit& serverAddress;
  const CEdit& serverPort;
  const CComboBox& serverTransport;
};
StreamSourceForm readStreamSourceForm(const StreamSourceControls& c);

}  // namespace decoder
