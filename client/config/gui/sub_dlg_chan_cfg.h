// The channel page (tab 1 of the remote-configuration host): the compression, recording and
// picture records of every enabled channel of the selected device, one channel shown at a time.
// Edits reach the records with 设置当前通道, 复制 or a channel dialog's OK; 保存参数 sends the
// channels marked changed. The records are kept per (device index, login ID): a record whose
// read failed is never sent, and its channel cannot be edited.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>
#include <config/remote_cfg_page.h>

#include <mvnet/channel_records.h>

#include "config_resource.h"
#include "page_helpers.h"

class CSubDlgChanCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgChanCfg();

  static constexpr int kChannels = 64;
  using CompressRecord = client::config::ConfigRecord<mvnet::chanrec::kCompressSize>;
  using PictureRecord = client::config::ConfigRecord<mvnet::chanrec::kPictureSize>;
  using RecordingRecord = client::config::ConfigRecord<mvnet::chanrec::kRecordSize>;

  // Reads every enabled channel's records unless they are held for this (device, login) already.
  // FALSE for no device, a decoder or a device not logged in.
  BOOL ReadPageParams();
  // Shows channel `index` (-1: the first enabled one).
  void ShowChanParams(int index);
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  void ForgetCache() override;
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  const char* ApplyButton() const override { return "设置当前通道"; }
  const char* ApplyButtonEnglish() const override { return "Set Current Channel"; }
  bool UnsentValues() override;
  int HeldDevice() const override { return m_iDeviceIndex; }
  // Another device, or another channel than the one shown (the device item shows the first).
  bool ShowsOtherFor(int device, int channel) const override;
  void DropUnsentValues() override;

  // What the host and tests look at.
  int cachedDeviceIndex() const { return m_iDeviceIndex; }
  int currentChannel() const { return m_iCurChanIndex; }
  bool channelChanged(int i) const;
  // The channel's three records were read for the page's key (so it may be edited and sent).
  bool channelReadable(int i) const;
  CompressRecord& compression(int i) { return m_compress[i]; }
  PictureRecord& picture(int i) { return m_picture[i]; }
  RecordingRecord& recording(int i) { return m_record[i]; }
  // Marks the channel to be sent at the next save (a channel dialog's OK).
  void markChanged(int i);

  void OnSelchangeView();
  void OnSelchangeFrameRate();
  void OnSelchangeMaxBitrate();
  void OnCheckSwitches();
  void OnBtnSetChannel();
  void OnBtnCopy();
  void OnBtnSaveCompression();
  void OnBtnRecordSchedule();
  void OnBtnMask();
  void OnBtnMotion();
  void OnBtnTamper();
  void OnBtnVideoLoss();
  void OnBtnShowString();

 protected:
  BOOL OnInitDialog() override;
  // Takes the numbers asked for by takeNumbers; the page shows its records itself.
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  enum class ByteKind { StreamType, Resolution };
  CComboBox* combo(UINT id);
  int sel(UINT id);
  void select(UINT id, int position);
  int checked(UINT id);
  void setChecked(UINT id, int on);
  int number(UINT id);
  void setNumber(UINT id, int value);
  void enable(UINT id, bool on);
  uint8_t* stream(int channel, int view);
  void showCompressionView();
  void clearControls();
  void storeCompressionView(bool withEncoders);
  void setCompressionByte(uint8_t& byte, uint8_t value, ByteKind kind);
  void enableSwitchButtons();
  // The recording record's on switch, delay, pre-record and (when supported) keeping days, and
  // the picture record's switches and positions, from the controls.
  // The numbers typed for the I-frame interval (`iFrame`), the OSD and name positions
  // (`positions`) and the keeping days (`keepDays`) into m_numbers, each within its field's
  // range; false, with the range box shown and the text selected, for the first that is not.
  bool takeNumbers(bool iFrame, bool positions, bool keepDays);
  void storeRecordingScalars(uint8_t* rec, bool keepDays);
  void storePictureSwitches(uint8_t* pic, bool hourFormat);
  template <typename Dialog>
  void runBlockDialog(uint8_t* Dialog::*block, size_t offset);
  client::config::RecordKey key() const { return {m_iDeviceIndex, m_lLoginID}; }
  bool channelEnabled(int i) const;

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iStartChan = 0;
  int m_iChanCount = 0;
  int m_iCurChanIndex = -1;
  int m_iDeviceChannel = 0;
  int m_iCompressView = 0;
  int m_iCopyTarget = 0;
  bool m_enabled[kChannels] = {};  // enabled when the records were read
  CompressRecord m_compress[kChannels];
  PictureRecord m_picture[kChannels];
  RecordingRecord m_record[kChannels];
  // What 设置 takes from the shown channel's controls, as last shown or stored, and a print of
  // each channel's records as last read or marked: a channel changed in memory (a view left, a
  // dialog closed with 退出) and not marked is not sent.
  client::config::FormWatch m_channelForm, m_compressionForm;
  uint64_t m_prints[kChannels] = {};
  // The numbers takeNumbers took, and which it takes.
  struct Numbers {
    WORD iFrame = 0, osdX = 0, osdY = 0, nameX = 0, nameY = 0;
    UINT keepDays = 0;  // below 0xFFFFFFFF, the device's own "not supported"
  } m_numbers;
  bool m_takeIFrame = false, m_takePositions = false, m_takeKeepDays = false;
  uint64_t print(int i) const;
};
