// What the configuration pages and dialogs share: a page filling the host's tab area, the text
// and number of an edit, and one record read from the device for a page's key.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>

#include <MVNetSDK.h>

#include <string>

namespace client::config {

// Moves a page over the client area of the tab control it was created in.
void FitToTab(CDialog& page);
std::string EditText(CWnd& dialog, UINT id);
// The edit's decimal value; -1 for an empty or non-numeric text, so that it never passes as 0.
long long EditNumber(CWnd& dialog, UINT id);

// Reads `rec` for `key`: true when the device gave the whole record; a failed read leaves zeros
// and a record that is never sent.
template <size_t N>
bool ReadRecord(ConfigRecord<N>& rec, RecordKey key, DWORD command, LONG channel) {
  rec.startRead(key);
  DWORD got = 0;
  const bool ok = MVNET_GetDVRConfig(key.loginId, command, channel, rec.data(), static_cast<DWORD>(N), &got) &&
                  got == N;
  rec.finishRead(ok);
  return ok;
}

}  // namespace client::config
