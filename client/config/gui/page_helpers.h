// What the configuration pages and dialogs share: a page filling the host's tab area, the text
// and number of an edit, and one record read from the device for a page's key.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>

#include <MVNetSDK.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// What the user typed, ticked or chose in a form since the page last showed or stored it: each
// control's state (text, check, the ticks of a tree) as kept, compared with the state now.
class FormWatch {
 public:
  FormWatch() = default;
  explicit FormWatch(std::vector<UINT> ids) : ids_(std::move(ids)) {}
  void keep(CWnd& dialog);
  bool edited(CWnd& dialog) const;

 private:
  std::vector<UINT> ids_;
  std::vector<std::string> kept_;
};

// A channel as the serial page and the PTZ linkage dialog list it: "通道%d" (start channel + index)
// below the device's channel count, else "数字通道%d" (start channel + index - 32) from index 32 on;
// "" for an index that is neither, which is not listed.
std::string ChannelWordName(int startChannel, int channelCount, int index);

// Asks, before a save, what to do with changes the page's 确定 (its button `apply`) has not taken:
// IDYES apply them first, IDNO save without them, IDCANCEL do not save.
int AskApplyFirst(CWnd* owner, const char* apply = "确定", const char* applyEnglish = "OK");
// Asks, before a tab change, 刷新 or another device would read a page again, what to do with the
// values its 确定 (its button `apply`) took and 保存参数 has not sent: IDYES save them first, IDNO
// drop them, IDCANCEL stay as it is.
int AskSaveBeforeLeaving(CWnd* owner, const char* apply = "确定", const char* applyEnglish = "OK");
// Asks, before the page's controls are filled again (a tab change, another device or channel, 刷新,
// another entry chosen on the page), what to do with what the user changed there and its button
// `apply` has not taken: IDYES apply it as that button does, IDNO drop it, IDCANCEL stay with it.
int AskApplyBeforeShowingAgain(CWnd* owner, const char* apply = "确定", const char* applyEnglish = "OK");
// The same question for a pane whose changes are sent by its button `save` ("保存", "设置").
int AskSaveChangesBeforeLeaving(CWnd* owner, const char* save, const char* saveEnglish);

// A form showing one item of `list` (a day, an area, a server type, a channel) is to show the item
// the user chose instead, over changes the form shows that its storing button (`button`, its
// caption) has not taken (`edited`). The list shows the item `shown` while the user is asked
// (AskApplyBeforeShowingAgain):
// 是 stores the changes with `take` (false when its check refused: its box said why), 否 drops
// them; both then put the list on the chosen item and return true (the caller shows it). 取消, or
// a refused take, leaves the list on `shown` with the changes in place and returns false. No
// change, or a report while a question is open, returns false without asking. `drop`, when given,
// runs on 否 to take back what the shown item's record already holds from the changes.
bool LeaveShownItem(CComboBox& list, int shown, bool edited, const char* button, const char* buttonEnglish,
                    const std::function<bool()>& take, CWnd* owner, const std::function<void()>& drop = {});

// A pane or page of the configuration page that may hold values of one device the user changed
// and has not sent. Before the current device goes to `device` by the user's hand (or by the
// program's own choice, which then asks too) it is asked whether that may be: true when nothing
// shown would be dropped, or the user saved (是) or dropped (否) it; false when the user stays
// with the values (取消), or, with `ask` false, when it would ask.
class DeviceValuesPane {
 public:
  virtual ~DeviceValuesPane() = default;
  virtual bool mayChooseDevice(int device, bool ask) = 0;
  // The same before the tree's choice goes to channel `channel` (-1: the device item itself) of
  // `device`: a pane that shows one channel is asked for another channel of its device too.
  virtual bool mayChooseChannel(int device, int /*channel*/, bool ask) { return mayChooseDevice(device, ask); }
};

// A print of bytes (FNV-1a), to tell a record changed in memory since it was last read or marked.
uint64_t BytesPrint(const uint8_t* bytes, size_t size, uint64_t seed = 1469598103934665603ull);

}  // namespace client::config
