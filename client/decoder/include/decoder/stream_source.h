// What the decoder dialogs type in, made into the records the decoder takes: texts cut to their
// fields (never splitting a character), numbers checked before anything is sent.
#pragma once

#include <MVNetSDK.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace decoder {

// Copies text into a fixed field: at most width - 1 bytes, cut before a UTF-8 character that does
// not fit whole, zero-padded.
void copyField(char* field, size_t width, std::string_view text);
template <size_t N>
void copyField(char (&field)[N], std::string_view text) {
  copyField(field, N, text);
}
// A field's text up to its first zero or its width.
std::string fieldText(const char* field, size_t width);
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return fieldText(field, N);
}

// A decimal number typed into an edit, within lo..hi; false for anything else (empty, signs,
// letters, out of range).
bool parseNumber(std::string_view text, long lo, long hi, long* out);

// A stream source as the dynamic-decoding and cycle dialogs show it.
struct StreamSourceForm {
  std::string address;
  std::string port;
  std::string channel;
  std::string user;
  std::string password;
  int transport = 0;  // 0 TCP, 1 UDP, 2 MCAST, 3 RTP; -1 none chosen
  int stream = 0;     // 0 main, 1 sub; -1 none chosen
  bool useServer = false;
  std::string serverAddress;
  std::string serverPort;
  int serverTransport = 0;  // 0 TCP, 1 UDP; -1 none chosen
};

enum class FormError { None, Port, Channel, ServerPort, Transport, Stream, ServerTransport };

// Fills a zeroed record from the form (the server fields only with useServer); the first DWORD is
// left to the caller (the size, or a cycle entry's flag). Nothing is written on an error; a list
// that shows no choice (a value the device had that none of its items names) is one: what is
// stored is what the form shows.
FormError buildStreamSource(const StreamSourceForm& form, MVNET_PU_STREAMCFG* out);
// The form of a record (inverse of building).
StreamSourceForm streamSourceForm(const MVNET_PU_STREAMCFG& record);

// The message of a form error: Chinese and English.
struct LangText {
  const char* chinese;
  const char* english;
};
LangText formErrorText(FormError e);

// A decoder's decode channels as the dialogs keep them: at most `most`. *clamped tells whether the
// device said more.
int clampCount(int count, int most, bool* clamped);

}  // namespace decoder
