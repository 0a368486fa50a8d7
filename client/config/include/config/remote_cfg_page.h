// What the remote-configuration host asks of each of its pages. A page that caches holds the
// records of one device, keyed by (device index, login ID): a refresh for the same key shows
// what it holds, another key (another device, or the same device logged in anew) reads again,
// and the host's 刷新 forgets the key so that the next refresh reads whatever it is.
#pragma once

namespace client::config {

class CRemoteCfgPage {
 public:
  virtual ~CRemoteCfgPage() = default;
  // Brings the page up to date for the device selected in the tree; enables or disables it.
  virtual void RefreshPage() = 0;
  // Sends the page's changed records; true when everything was sent. A failing page has shown
  // its own message. Pages without a save return false.
  virtual bool WritePageParams() { return false; }
  virtual bool HasSave() const { return false; }
  // Forgets what the page holds, so the next refresh reads from the device.
  virtual void ForgetCache() {}
  // The last read of the page's record failed: the host offers no save.
  virtual bool ReadFailed() const { return false; }
  // The user changed something the page's 确定 has not taken (typed, ticked or chosen on the page,
  // or stored in memory without being marked): a save now would not send it.
  virtual bool UnappliedEdits() { return false; }
  // Runs the page's 确定 for what is unapplied; false when one of its checks refused (the page
  // said why), and nothing should be sent.
  virtual bool ApplyEdits() { return true; }
  // The user answered not to apply the edits: the records the page keeps go back to what they
  // held at its last read or 确定, so that neither a refill nor a save brings back what was stored
  // in them unmarked. What is typed in the controls stays there until a refill. Pages whose edits
  // live only in their controls need nothing here.
  virtual void DropUnappliedEdits() {}
  // The caption of the button that applies the page's edits, as the questions about them name it
  // (Chinese, English).
  virtual const char* ApplyButton() const { return "确定"; }
  virtual const char* ApplyButtonEnglish() const { return "OK"; }
  // Values the page's 确定 took that 保存参数 has not sent yet.
  virtual bool UnsentValues() { return false; }
  // Whether the page reads its records again at every refresh (it keeps none between two), and
  // the device whose records it holds (-1 for none): together they say whether a refresh now
  // would drop the unsent values.
  virtual bool RereadsEveryRefresh() const { return false; }
  virtual int HeldDevice() const { return -1; }
  // Whether the tree's choice of `channel` (-1: the device item) of `device` would fill the page
  // with other values than those it shows.
  virtual bool ShowsOtherFor(int device, int /*channel*/) const { return HeldDevice() != device; }
  // Drops the unsent values, which the user chose not to keep.
  virtual void DropUnsentValues() {}
};

}  // namespace client::config
