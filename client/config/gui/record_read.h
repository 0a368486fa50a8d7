// One read of a configuration record for a page: zeroed first, valid only when the device gave
// the whole record for the page's key.
#pragma once

#include <config/config_record.h>

#include <MVNetSDK.h>

namespace client::config {

template <size_t Size>
bool ReadRecord(ConfigRecord<Size>& rec, RecordKey key, DWORD command, LONG channel) {
  rec.startRead(key);
  DWORD got = 0;
  const bool ok = MVNET_GetDVRConfig(key.loginId, command, channel, rec.data(), static_cast<DWORD>(Size), &got) &&
                  got == Size;
  rec.finishRead(ok);
  return ok;
}

}  // namespace client::config
