// Device-supplied alarm records of every kind through the copy and the GUI-thread handling.
#include <shell/alarm_proc.h>
#include <shell/client_records.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const LONG kCommands[] = {0x1100, 0x4000, 0x1102, 0x1103, 0x1500, 0x4001, 0x4002};
  static bool ready = [] {
    DEVICE_RECORD& d = g_DeviceTable[0];
    d.deviceIndex = 0;
    d.loginId = 1;
    d.startChannel = 1;
    std::strcpy(d.address, "10.0.0.1");
    // Pictures go nowhere: the folder's drive is not in the table.
    std::strcpy(LOCAL_SETTINGS.pictureDir, "Q:\\none");
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  const LONG command = kCommands[data[0] % 7];
  // Byte 1 chooses a length around the kind's own.
  const size_t want = client::AlarmRecordLength(command);
  const size_t length = want + static_cast<size_t>(data[1] % 3) - 1;
  std::vector<char> record(length, 0);
  std::memcpy(record.data(), data + 2, std::min(size - 2, length));
  std::vector<uint8_t> picture;
  if (command == 0x1102 && length == want) {
    // As the library hands it over: the pointer covers the picture length it announces.
    MVNET_VCA_RULE_ALARM r;
    std::memcpy(&r, record.data(), sizeof(r));
    picture.assign(r.pictureLength % 4096, 0xAB);
    r.pictureLength = static_cast<uint32_t>(picture.size());
    r.picture = picture.empty() ? nullptr : picture.data();
    std::memcpy(record.data(), &r, sizeof(r));
  }
  char* copy = client::CopyAlarm(command, record.data(), static_cast<DWORD>(record.size()));
  if (copy) {
    SYSTEMTIME now{};
    now.wYear = 2009;
    now.wMonth = 3;
    now.wDay = 5;
    client::ProcAlarm(0, command, copy, now);
    client::FreeAlarmCopy(copy);
  }
  return 0;
}
