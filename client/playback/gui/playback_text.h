// The language rule of the playback dialogs' own texts (SelectLangText picks one of two).
#pragma once

#include <mfc/mfc.h>
#include <shell/client_helpers.h>

#include <string>

namespace client::playback {

inline std::string lang(const char* chinese, const char* english) {
  char t[256];
  SelectLangText(t, chinese, english);
  return t;
}
inline void setLangText(CWnd& w, const char* chinese, const char* english) {
  w.SetWindowText(lang(chinese, english).c_str());
}
inline bool englishTexts() { return lang("中", "E") == "E"; }

}  // namespace client::playback
