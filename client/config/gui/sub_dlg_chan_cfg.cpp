/*
 * Edits the compression, picture and recording records of a device's channels in memory and sends
 * the marked ones on saving. RefreshPage reads three records per enabled channel, stamped with a
 * key for the device and login, and ShowChanParams fills the controls from one channel. The
 * setting and copying handlers first validate numbers through takeNumbers, then write the record
 * bytes and call markChanged; the sub-dialogs work on the same records. WritePageParams sends a
 * marked channel's three records together. Bytes changed without a mark are found by comparing
 * prints, and ApplyEdits then marks them.
 */
#include "sub_dlg_chan_cfg.h"

#include <config/channel_codes.h>
#include <config/field_text.h>

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dlg_remote_hide.h"
#include "dlg_remote_motion_detect.h"
#include "dlg_remote_record_schedule.h"
#include "dlg_remote_video_lost.h"

using namespace mfc;
using namespace mvnet::chanrec;
using namespace client::config;

// For most lists with fixed texts the position is the value stored in the record, so entries must
// not be reordered. The resolution, frame-rate, bit-rate, view and channel lists are filled at run
// time. The channel list starts disabled because it only reports which channel is shown; the
// choice comes from the main window.
MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_CHAN_CFG, "通道配置信息", 700, 470, Units::Pixels, kChildDialog, {
  {0, Kind::Static, "通道号", 10, 12, 60, 20, 0},
  {IDC_CC_CHANNEL, Kind::DropList, "", 75, 10, 120, 24, kDisabled},
  {0, Kind::Static, "通道名称", 210, 12, 60, 20, 0},
  {IDC_CC_NAME, Kind::Edit, "", 275, 10, 160, 22, 0},
  {0, Kind::GroupBox, "压缩参数", 5, 40, 440, 215, 0},
  {0, Kind::Static, "压缩参数类型", 15, 60, 90, 20, 0},
  {IDC_CC_VIEW, Kind::DropList, "", 110, 58, 130, 24, 0},
  {IDC_CC_EVENT_COMPRESSION, Kind::Check, "启用事件压缩", 250, 60, 120, 20, kHidden},
  {0, Kind::Static, "码流类型", 15, 90, 70, 20, 0},
  {IDC_CC_STREAM_TYPE, Kind::DropList, "视频流\n复合流", 90, 88, 120, 24, 0},
  {0, Kind::Static, "分辨率", 225, 90, 70, 20, 0},
  {IDC_CC_RESOLUTION, Kind::DropList, "", 300, 88, 135, 24, 0},
  {0, Kind::Static, "位率类型", 15, 120, 70, 20, 0},
  {IDC_CC_BITRATE_TYPE, Kind::DropList, "变码率\n定码率", 90, 118, 120, 24, 0},
  {0, Kind::Static, "图像质量", 225, 120, 70, 20, 0},
  {IDC_CC_QUALITY, Kind::DropList, "最好\n次好\n较好\n一般\n较差\n差", 300, 118, 135, 24, 0},
  {0, Kind::Static, "视频帧率", 15, 150, 70, 20, 0},
  {IDC_CC_FRAME_RATE, Kind::DropList, "", 90, 148, 120, 24, 0},
  {0, Kind::Static, "位率上限", 225, 150, 70, 20, 0},
  {IDC_CC_MAX_BITRATE, Kind::DropList, "", 300, 148, 135, 24, 0},
  {IDC_CC_CUSTOM_KBPS, Kind::Edit, "", 300, 178, 80, 22, kNumber | kDisabled},
  {0, Kind::Static, "kbps", 385, 180, 40, 20, 0},
  {0, Kind::Static, "I帧间隔", 15, 180, 70, 20, 0},
  {IDC_CC_IFRAME, Kind::Edit, "", 90, 178, 120, 22, kNumber | kDisabled},
  {0, Kind::Static, "BP帧间隔", 15, 210, 70, 20, 0},
  {IDC_CC_BP, Kind::DropList, "BBP帧\nBP帧\n单P帧", 90, 208, 120, 24, 0},
  {0, Kind::Static, "视频编码", 225, 210, 70, 20, 0},
  {IDC_CC_VIDEO_ENC, Kind::DropList, "Orv264\n标准H264\nMPEG4", 300, 208, 135, 24, 0},
  {0, Kind::Static, "音频编码", 15, 235, 70, 20, 0},
  {IDC_CC_AUDIO_ENC, Kind::DropList, "OggVorbis", 90, 233, 120, 24, 0},
  {IDC_CC_SAVE_COMPRESSION, Kind::Button, "保存当前压缩参数", 300, 233, 135, 22, kHidden},
  {0, Kind::GroupBox, "录像参数", 452, 40, 240, 215, 0},
  {IDC_CC_RECORD_ON, Kind::Check, "定时录像", 462, 60, 100, 20, 0},
  {IDC_CC_RECORD_SCHEDULE, Kind::Button, "设置", 570, 58, 60, 22, kDisabled},
  {0, Kind::Static, "录像延时", 462, 90, 65, 20, 0},
  {IDC_CC_RECORD_DELAY, Kind::DropList, "5秒\n10秒\n30秒\n1分钟\n2分钟\n5分钟\n10分钟",
   530, 88, 110, 24, 0},
  {0, Kind::Static, "预录时间", 462, 120, 65, 20, 0},
  {IDC_CC_PRE_RECORD, Kind::DropList, "不预录\n5秒\n10秒\n15秒\n20秒\n25秒\n30秒\n不受限制",
   530, 118, 110, 24, 0},
  {0, Kind::Static, "保存时间", 462, 150, 65, 20, 0},
  {IDC_CC_KEEP_DAYS, Kind::Edit, "", 530, 148, 80, 22, kNumber},
  {0, Kind::Static, "天", 615, 150, 30, 20, 0},
  {IDC_CC_REDUNDANT, Kind::Check, "冗余录像", 462, 180, 100, 20, 0},
  {IDC_CC_RECORD_AUDIO, Kind::Check, "记录音频", 570, 180, 100, 20, 0},
  {0, Kind::GroupBox, "图像参数", 5, 260, 687, 150, 0},
  {IDC_CC_MASK_ON, Kind::Check, "遮盖", 15, 280, 75, 20, 0},
  {IDC_CC_MASK_SET, Kind::Button, "设置", 95, 278, 50, 22, kDisabled},
  {IDC_CC_MOTION_ON, Kind::Check, "移动侦测", 160, 280, 85, 20, 0},
  {IDC_CC_MOTION_SET, Kind::Button, "设置", 250, 278, 50, 22, kDisabled},
  {IDC_CC_TAMPER_ON, Kind::Check, "遮挡报警", 315, 280, 85, 20, 0},
  {IDC_CC_TAMPER_SET, Kind::Button, "设置", 405, 278, 50, 22, kDisabled},
  {IDC_CC_VIDEO_LOSS_ON, Kind::Check, "视频信号丢失报警", 470, 280, 150, 20, 0},
  {IDC_CC_VIDEO_LOSS_SET, Kind::Button, "设置", 625, 278, 50, 22, kDisabled},
  {IDC_CC_SHOW_OSD, Kind::Check, "显示Osd", 15, 315, 90, 20, 0},
  {0, Kind::Static, "X坐标", 110, 315, 45, 20, 0},
  {IDC_CC_OSD_X, Kind::Edit, "", 155, 313, 50, 22, kNumber | kDisabled},
  {0, Kind::Static, "Y坐标", 215, 315, 45, 20, 0},
  {IDC_CC_OSD_Y, Kind::Edit, "", 260, 313, 50, 22, kNumber | kDisabled},
  {IDC_CC_SHOW_WEEK, Kind::Check, "显示星期", 325, 315, 90, 20, kDisabled},
  {0, Kind::Static, "OSD属性", 15, 345, 70, 20, 0},
  {IDC_CC_OSD_ATTRIBUTE, Kind::DropList, "透明，闪烁\n透明，不闪烁\n不透明，闪烁\n不透明，不闪烁",
   90, 343, 130, 24, kDisabled},
  {0, Kind::Static, "日期格式", 235, 345, 70, 20, 0},
  {IDC_CC_DATE_FORMAT, Kind::DropList,
   "XXXX-XX-XX (年月日)\nXX-XX-XXXX (月日年)\nXXXX年XX月XX日\nXX月XX日XXXX年\nXX-XX-XXXX 日月年\nXX日XX月XXXX年",
   310, 343, 170, 24, kDisabled},
  {0, Kind::Static, "时间格式", 495, 345, 70, 20, 0},
  {IDC_CC_HOUR_FORMAT, Kind::DropList, "24小时制\n12小时制", 570, 343, 110, 24, 0},
  {IDC_CC_SHOW_NAME, Kind::Check, "通道名", 15, 380, 90, 20, 0},
  {0, Kind::Static, "X坐标", 110, 380, 45, 20, 0},
  {IDC_CC_NAME_X, Kind::Edit, "", 155, 378, 50, 22, kNumber | kDisabled},
  {0, Kind::Static, "Y坐标", 215, 380, 45, 20, 0},
  {IDC_CC_NAME_Y, Kind::Edit, "", 260, 378, 50, 22, kNumber | kDisabled},
  {IDC_CC_SHOW_STRING, Kind::Button, "叠加字符", 325, 376, 90, 24, 0},
  {IDC_CC_SET_CHANNEL, Kind::Button, "设置当前通道", 15, 425, 120, 28, 0},
  {0, Kind::Static, "复制该设置至", 160, 430, 90, 20, 0},
  {IDC_CC_COPY_TO, Kind::DropList, "", 255, 427, 130, 24, 0},
  {IDC_CC_COPY, Kind::Button, "复制", 395, 425, 80, 28, kDisabled},
}});

// The seven switches share one handler, which works out the dependent controls afresh from the
// current check marks instead of tracking which box was clicked.
BEGIN_MESSAGE_MAP(CSubDlgChanCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_CC_VIEW, OnSelchangeView)
  ON_CBN_SELCHANGE(IDC_CC_FRAME_RATE, OnSelchangeFrameRate)
  ON_CBN_SELCHANGE(IDC_CC_MAX_BITRATE, OnSelchangeMaxBitrate)
  ON_BN_CLICKED(IDC_CC_RECORD_ON, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_MASK_ON, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_MOTION_ON, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_TAMPER_ON, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_VIDEO_LOSS_ON, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_SHOW_OSD, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_SHOW_NAME, OnCheckSwitches)
  ON_BN_CLICKED(IDC_CC_SET_CHANNEL, OnBtnSetChannel)
  ON_BN_CLICKED(IDC_CC_COPY, OnBtnCopy)
  ON_BN_CLICKED(IDC_CC_SAVE_COMPRESSION, OnBtnSaveCompression)
  ON_BN_CLICKED(IDC_CC_RECORD_SCHEDULE, OnBtnRecordSchedule)
  ON_BN_CLICKED(IDC_CC_MASK_SET, OnBtnMask)
  ON_BN_CLICKED(IDC_CC_MOTION_SET, OnBtnMotion)
  ON_BN_CLICKED(IDC_CC_TAMPER_SET, OnBtnTamper)
  ON_BN_CLICKED(IDC_CC_VIDEO_LOSS_SET, OnBtnVideoLoss)
  ON_BN_CLICKED(IDC_CC_SHOW_STRING, OnBtnShowString)
END_MESSAGE_MAP()

namespace {
// The order must match the entries ReadPageParams adds to the view list: 0 is the recording
// stream, 1 the network stream, 2 the event stream.
constexpr size_t kStreams[3] = {kStreamRecord, kStreamNet, kStreamEvent};  // by view
}  // namespace

// The controls are watched in two groups because changing the view reloads the compression fields
// alone. One common watch would then forget unapplied edits in the channel fields. The view,
// channel and copy-target lists are in neither group, since choosing there changes no setting.
CSubDlgChanCfg::CSubDlgChanCfg()
    : CDialog(IDD_SUB_DLG_CHAN_CFG),
      m_channelForm({IDC_CC_RECORD_ON, IDC_CC_RECORD_DELAY, IDC_CC_PRE_RECORD, IDC_CC_KEEP_DAYS, IDC_CC_REDUNDANT,
                     IDC_CC_RECORD_AUDIO, IDC_CC_NAME, IDC_CC_MASK_ON, IDC_CC_MOTION_ON, IDC_CC_TAMPER_ON,
                     IDC_CC_SHOW_NAME, IDC_CC_NAME_X, IDC_CC_NAME_Y, IDC_CC_SHOW_OSD, IDC_CC_OSD_X, IDC_CC_OSD_Y,
                     IDC_CC_SHOW_WEEK, IDC_CC_OSD_ATTRIBUTE, IDC_CC_DATE_FORMAT, IDC_CC_HOUR_FORMAT,
                     IDC_CC_VIDEO_LOSS_ON}),
      m_compressionForm({IDC_CC_STREAM_TYPE, IDC_CC_QUALITY, IDC_CC_MAX_BITRATE, IDC_CC_CUSTOM_KBPS,
                         IDC_CC_RESOLUTION, IDC_CC_FRAME_RATE, IDC_CC_BITRATE_TYPE, IDC_CC_BP, IDC_CC_IFRAME,
                         IDC_CC_VIDEO_ENC, IDC_CC_AUDIO_ENC, IDC_CC_EVENT_COMPRESSION}) {}

// --- control helpers ---

CComboBox* CSubDlgChanCfg::combo(UINT id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
// -1 stands for a missing control as well as for no selection, so callers test the result before
// using it as a field value.
int CSubDlgChanCfg::sel(UINT id) { return combo(id) ? combo(id)->GetCurSel() : -1; }
// A position outside the list clears the selection instead of keeping the previous channel's
// choice. A value of 9 in a list of six therefore shows blank.
void CSubDlgChanCfg::select(UINT id, int position) {
  if (CComboBox* c = combo(id)) c->SetCurSel(position >= 0 && position < c->GetCount() ? position : -1);
}
int CSubDlgChanCfg::checked(UINT id) { return IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0; }
void CSubDlgChanCfg::setChecked(UINT id, int on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
// Text that is not a number reads as 0 here, without a message. Fields that must be refused when
// wrong go through takeNumbers instead.
int CSubDlgChanCfg::number(UINT id) { return static_cast<int>(GetDlgItemInt(id, nullptr, TRUE)); }
void CSubDlgChanCfg::setNumber(UINT id, int value) { SetDlgItemInt(id, static_cast<UINT>(value), TRUE); }
void CSubDlgChanCfg::enable(UINT id, bool on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// The view is clamped to 0..2, but the channel is not checked: callers must pass a valid index.
uint8_t* CSubDlgChanCfg::stream(int channel, int view) {
  return m_compress[channel].data() + kStreams[std::clamp(view, 0, 2)];
}

bool CSubDlgChanCfg::channelEnabled(int i) const { return i >= 0 && i < kChannels && m_enabled[i]; }

// The gate for editing, copying and marking: the channel is enabled, its three records were read,
// and they carry the key of the current device and login. Records left from an earlier login fail
// the key comparison even though their bytes are still in memory.
bool CSubDlgChanCfg::channelReadable(int i) const {
  return channelEnabled(i) && m_compress[i].valid && m_picture[i].valid && m_record[i].valid &&
         m_compress[i].key == key() && m_picture[i].key == key() && m_record[i].key == key();
}

bool CSubDlgChanCfg::channelChanged(int i) const {
  return i >= 0 && i < kChannels &&
         (m_compress[i].changed || m_picture[i].changed || m_record[i].changed);
}

// Asks for the three records to be sendable together, as WritePageParams does. Otherwise the page
// could announce unsent values that a save would then skip.
bool CSubDlgChanCfg::UnsentValues() {
  const RecordKey k = key();
  for (int i = 0; i < kChannels; ++i)
    if (channelEnabled(i) && m_compress[i].sendableFor(k) && m_picture[i].sendableFor(k) &&
        m_record[i].sendableFor(k))
      return true;
  return false;
}

void CSubDlgChanCfg::DropUnsentValues() {
  for (int i = 0; i < kChannels; ++i) m_compress[i].changed = m_picture[i].changed = m_record[i].changed = false;
}

// Marks the three records as one unit, because WritePageParams skips a channel unless each of them
// is sendable. Call it after the last write: the print taken here is what later counts as applied.
void CSubDlgChanCfg::markChanged(int i) {
  if (!channelReadable(i)) return;  // never write what was not read
  m_compress[i].changed = m_picture[i].changed = m_record[i].changed = true;
  m_prints[i] = print(i);
}

// Each result seeds the next call, so one number covers the three records and a change in any of
// them shows.
uint64_t CSubDlgChanCfg::print(int i) const {
  uint64_t h = BytesPrint(m_compress[i].data(), m_compress[i].kSize);
  h = BytesPrint(m_picture[i].data(), m_picture[i].kSize, h);
  return BytesPrint(m_record[i].data(), m_record[i].kSize, h);
}

// Two kinds of edit are looked for: controls that differ from what was last kept, and record bytes
// that differ from the channel's print. The second kind arises when a change of view stores its
// fields without marking the channel.
bool CSubDlgChanCfg::UnappliedEdits() {
  if (channelReadable(m_iCurChanIndex) && (m_channelForm.edited(*this) || m_compressionForm.edited(*this)))
    return true;
  for (int i = 0; i < kChannels; ++i)
    if (channelReadable(i) && print(i) != m_prints[i]) return true;
  return false;
}

// Tells whether showing this device and channel would replace what is on the page. It repeats the
// fallback of ShowChanParams, and the two must stay alike: if channel 2 is the first enabled one,
// a request for -1 counts as channel 2.
bool CSubDlgChanCfg::ShowsOtherFor(int device, int channel) const {
  if (device != m_iDeviceIndex) return true;
  if (channel < 0 || channel >= kChannels) {
    // Needed for an index that is too large: the loop below runs only while channel is negative.
    channel = -1;
    for (int i = 0; i < kChannels && channel < 0; ++i)
      if (m_enabled[i]) channel = i;
  }
  return channel != m_iCurChanIndex;
}

// Applies the shown channel first, then marks the channels whose bytes changed without a mark.
// Returns false when a number was refused, so that the caller does not send half-applied values.
bool CSubDlgChanCfg::ApplyEdits() {
  if (channelReadable(m_iCurChanIndex) && (m_channelForm.edited(*this) || m_compressionForm.edited(*this))) {
    // On success OnBtnSetChannel renews both watches. If one still reports an edit afterwards, the
    // handler stopped early.
    OnBtnSetChannel();
    // A number out of range was refused (its box said so): nothing is to be sent.
    if (m_channelForm.edited(*this) || m_compressionForm.edited(*this)) return false;
  }
  for (int i = 0; i < kChannels; ++i)
    if (channelReadable(i) && print(i) != m_prints[i]) markChanged(i);
  return true;
}

BOOL CSubDlgChanCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Fill the host's tab area.
  if (auto* tab = dynamic_cast<CTabCtrl*>(GetParent())) {
    RECT r;
    tab->GetClientRect(&r);
    // AdjustRect with FALSE turns the tab control's client area into the space below its tabs,
    // where the page belongs.
    tab->AdjustRect(FALSE, &r);
    MoveWindow(&r);
  }
  // These lists are filled once and stay; clearing the page only removes their selection.
  for (const char* t : FrameRateTexts()) combo(IDC_CC_FRAME_RATE)->AddString(t);
  for (const char* t : BitrateTexts()) combo(IDC_CC_MAX_BITRATE)->AddString(t);
  return TRUE;
}

void CSubDlgChanCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Works in one direction only: controls are filled by the show methods, while the flags set by
  // takeNumbers choose which fields are read back.
  if (!dx->m_bSaveAndValidate) return;
  // In the order the fields stand, so that the first refused is the first a person meets.
  if (m_takeIFrame) DDX_Text(dx, IDC_CC_IFRAME, m_numbers.iFrame);
  if (m_takeKeepDays) {
    // Every 32-bit number but the device's own "not supported", which would disable the field for
    // good: any text past it (or no number) gets the one range box of the field.
    CString text;
    // Read as text so that one check can deal with empty, malformed and oversized input alike.
    DDX_Text(dx, IDC_CC_KEEP_DAYS, text);
    text.Trim();
    char* end = nullptr;
    // strtoull reports overflow through errno and does not reset it on success, so a stale value
    // would make good input fail.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Each test closes a gap strtoull leaves: it accepts a minus sign, stops quietly at the first
    // non-digit ("12a" gives 12), and returns a 64-bit number. 4294967296 parses without error but
    // is one more than 32 bits can hold, so the last comparison refuses it.
    const bool number = !text.IsEmpty() && text[0] != '-' && *end == '\0' && errno == 0 && v <= UINT32_MAX;
    // Bad input becomes the one value just above the permitted maximum, which makes the range
    // check on the next line refuse it.
    m_numbers.keepDays = number ? static_cast<UINT>(v) : kKeepDaysUnsupported;
    DDV_MinMaxUInt(dx, m_numbers.keepDays, 0, kKeepDaysUnsupported - 1);
  }
  if (m_takePositions) {
    DDX_Text(dx, IDC_CC_OSD_X, m_numbers.osdX);
    DDX_Text(dx, IDC_CC_OSD_Y, m_numbers.osdY);
    DDX_Text(dx, IDC_CC_NAME_X, m_numbers.nameX);
    DDX_Text(dx, IDC_CC_NAME_Y, m_numbers.nameY);
  }
}

// Validates the requested fields in a single UpdateData call and leaves the accepted values in
// m_numbers. The flags are cleared afterwards, so an UpdateData call from elsewhere reads none of
// them. Callers must test the result before storing: after a failure m_numbers may be partly new.
bool CSubDlgChanCfg::takeNumbers(bool iFrame, bool positions, bool keepDays) {
  m_takeIFrame = iFrame;
  m_takePositions = positions;
  m_takeKeepDays = keepDays;
  const bool ok = UpdateData(TRUE) != FALSE;
  m_takeIFrame = m_takePositions = m_takeKeepDays = false;
  return ok;
}

// --- read ---

void CSubDlgChanCfg::RefreshPage() {
  // Enabled when the read gave records and there is a channel to show them for.
  if (ReadPageParams()) {
    // Without a main window the -1 makes ShowChanParams fall back to the first enabled channel.
    ShowChanParams(g_pMainDlg ? g_pMainDlg->GetCurChanIndex() : -1);
  } else {
    clearControls();
    EnableWindow(FALSE);
  }
}

// A disabled page shows nothing: no channel of another device, nor what it held before.
void CSubDlgChanCfg::clearControls() {
  // Empties the page without touching the records. Reading a new device resets some controls
  // itself, but the failure paths rely on this for the rest.
  for (UINT id : {IDC_CC_TAMPER_ON, IDC_CC_VIDEO_LOSS_ON, IDC_CC_MOTION_ON, IDC_CC_MASK_ON, IDC_CC_RECORD_ON,
                  IDC_CC_SHOW_OSD, IDC_CC_SHOW_WEEK, IDC_CC_SHOW_NAME, IDC_CC_REDUNDANT, IDC_CC_RECORD_AUDIO,
                  IDC_CC_EVENT_COMPRESSION})
    setChecked(id, 0);
  GetDlgItem(IDC_CC_EVENT_COMPRESSION)->ShowWindow(SW_HIDE);
  for (UINT id : {IDC_CC_NAME, IDC_CC_CUSTOM_KBPS, IDC_CC_IFRAME, IDC_CC_OSD_X, IDC_CC_OSD_Y, IDC_CC_NAME_X,
                  IDC_CC_NAME_Y, IDC_CC_KEEP_DAYS})
    SetDlgItemText(id, "");
  for (UINT id : {IDC_CC_CHANNEL, IDC_CC_VIEW, IDC_CC_COPY_TO, IDC_CC_RECORD_DELAY, IDC_CC_PRE_RECORD,
                  IDC_CC_QUALITY, IDC_CC_STREAM_TYPE, IDC_CC_BITRATE_TYPE, IDC_CC_FRAME_RATE, IDC_CC_MAX_BITRATE,
                  IDC_CC_BP, IDC_CC_VIDEO_ENC, IDC_CC_AUDIO_ENC, IDC_CC_OSD_ATTRIBUTE, IDC_CC_DATE_FORMAT,
                  IDC_CC_HOUR_FORMAT})
    select(id, -1);
  // The resolution entries depend on the view, so the list is emptied here and rebuilt by
  // showCompressionView.
  combo(IDC_CC_RESOLUTION)->ResetContent();
  for (UINT id : {IDC_CC_RECORD_SCHEDULE, IDC_CC_MASK_SET, IDC_CC_MOTION_SET, IDC_CC_TAMPER_SET,
                  IDC_CC_VIDEO_LOSS_SET, IDC_CC_SET_CHANNEL, IDC_CC_COPY})
    enable(id, false);
}

// Either -1 is enough to defeat the "already held" test in ReadPageParams, so the next refresh
// reads from the device.
void CSubDlgChanCfg::ForgetCache() {
  m_iDeviceIndex = -1;
  m_iCurChanIndex = -1;
}

// Returns TRUE when there are records to show, even if single channels failed; those remain
// unreadable and cannot be edited. A missing device, a negative login or a decoder gives FALSE.
BOOL CSubDlgChanCfg::ReadPageParams() {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return FALSE;
  const bool decoder = client::MainWindow::IsDecoderDevice(device);
  // The same device under the same login: what the page holds is current.
  if (!decoder && device == m_iDeviceIndex && d->loginId == m_lLoginID && m_iCurChanIndex != -1)
    return TRUE;
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_iStartChan = d->startChannel;
  m_iChanCount = d->channelCount;
  // Stays -1 until ShowChanParams picks a channel. If none could be shown, the next refresh
  // therefore reads again instead of trusting the held state.
  m_iCurChanIndex = -1;
  for (UINT id : {IDC_CC_TAMPER_ON, IDC_CC_VIDEO_LOSS_ON, IDC_CC_MOTION_ON, IDC_CC_MASK_ON,
                  IDC_CC_RECORD_ON, IDC_CC_SHOW_OSD, IDC_CC_SHOW_WEEK, IDC_CC_SHOW_NAME})
    setChecked(id, 0);
  SetDlgItemText(IDC_CC_NAME, "");
  for (UINT id : {IDC_CC_CUSTOM_KBPS, IDC_CC_IFRAME, IDC_CC_OSD_X, IDC_CC_OSD_Y, IDC_CC_NAME_X,
                  IDC_CC_NAME_Y})
    setNumber(id, 0);
  for (UINT id : {IDC_CC_RECORD_DELAY, IDC_CC_PRE_RECORD, IDC_CC_QUALITY, IDC_CC_STREAM_TYPE,
                  IDC_CC_RESOLUTION, IDC_CC_BITRATE_TYPE, IDC_CC_FRAME_RATE, IDC_CC_MAX_BITRATE,
                  IDC_CC_BP, IDC_CC_OSD_ATTRIBUTE, IDC_CC_DATE_FORMAT, IDC_CC_HOUR_FORMAT})
    select(id, -1);
  // A new device starts on the recording stream, matching the selection set in the view list
  // below.
  m_iCompressView = 0;
  combo(IDC_CC_COPY_TO)->ResetContent();
  combo(IDC_CC_CHANNEL)->ResetContent();
  // Another key: whatever was held or marked belongs to an old login and is never sent.
  for (int i = 0; i < kChannels; ++i) {
    m_compress[i].changed = m_picture[i].changed = m_record[i].changed = false;
    m_enabled[i] = false;
  }
  // A decoder has no channel records: nothing marked for the device before goes out under it.
  if (m_lLoginID < 0 || decoder) return FALSE;
  m_iCopyTarget = -1;
  CComboBox* view = combo(IDC_CC_VIEW);
  view->ResetContent();
  char text[64];
  SelectLangText(text, "录像(主码流)", "Record(Major Stream)");
  view->AddString(text);
  SelectLangText(text, "网传(子码流)", "Net(Minor Stream)");
  view->AddString(text);
  SelectLangText(text, "事件触发", "Event");
  view->AddString(text);
  view->SetCurSel(0);
  SelectLangText(text, "全部通道", "All Channels");
  CComboBox* copyTo = combo(IDC_CC_COPY_TO);
  // This is entry 0, and its item data -1 means "no single target". Channel entries added later
  // carry their index instead, because skipped channels make list position and index differ.
  copyTo->SetItemData(copyTo->AddString(text), static_cast<DWORD_PTR>(-1));
  {
    // The lock covers just the copying of the enabled flags. The device requests below can take
    // long and run on the copy, outside the lock.
    CRITICAL_SECTION& lock = main->ChannelTableLock();
    EnterCriticalSection(&lock);
    for (int i = 0; i < kChannels; ++i) m_enabled[i] = d->channels[i].enabled != 0;
    LeaveCriticalSection(&lock);
  }
  const RecordKey k = key();
  for (int i = 0; i < kChannels; ++i) {
    // The device numbers its channels from its own start: with a start of 1, index 3 is asked for
    // as channel 4.
    const int n = m_iStartChan + i;
    const std::string name = ChannelItemName(m_iStartChan, i);
    // Disabled channels are listed too, which keeps the list position equal to the channel index
    // that ShowChanParams selects.
    combo(IDC_CC_CHANNEL)->AddString(name.c_str());
    if (!m_enabled[i]) continue;
    // Reads one record and stamps it with the key taken before the loop. A reply of the wrong
    // length counts as a failure even if the call succeeded, so a partly filled record never
    // becomes valid. Failure is logged and the loop goes on with the next record.
    auto read = [&](auto& rec, DWORD command, const char* failText) {
      rec.startRead(k);
      DWORD got = 0;
      const bool ok = MVNET_GetDVRConfig(m_lLoginID, command, n, rec.data(),
                                         static_cast<DWORD>(rec.kSize), &got) &&
                      got == rec.kSize;
      rec.finishRead(ok);
      if (!ok) main->AddLog(m_iDeviceIndex, 2, failText, n);
    };
    read(m_compress[i], MVNET_GET_COMPRESSCFG_V30, "chan[%d] MVNET_GET_COMPRESSCFG_V30");
    read(m_picture[i], MVNET_GET_PICCFG_V30, "chan[%d]:MVNET_GET_PICCFG_V30");
    read(m_record[i], MVNET_GET_RECORDCFG_V30, "chan[%d] MVNET_GET_RECORDCFG_V30");
    // Only a channel whose records were all read can be a copy target.
    if (channelReadable(i)) copyTo->SetItemData(copyTo->AddString(name.c_str()), static_cast<DWORD_PTR>(i));
  }
  // Taken once reading is done, so that freshly read bytes do not look like unapplied edits.
  for (int i = 0; i < kChannels; ++i) m_prints[i] = print(i);
  main->AddLog(m_iDeviceIndex, 1, "MVNET_GET_CFG");
  return TRUE;
}

// --- show ---

void CSubDlgChanCfg::ShowChanParams(int index) {
  // An index out of range is replaced by the first enabled channel. One that is in range but
  // disabled is kept; channelReadable then fails for it and the setting buttons stay off.
  if (index < 0 || index >= kChannels) {
    index = -1;
    for (int i = 0; i < kChannels && index < 0; ++i)
      if (m_enabled[i]) index = i;
  }
  if (index < 0) {  // no channel to show
    m_iCurChanIndex = -1;
    clearControls();
    EnableWindow(FALSE);
    return;
  }
  m_iCurChanIndex = index;
  // Decides only whether the buttons work; the controls are filled either way.
  const bool editable = channelReadable(index);
  enable(IDC_CC_SHOW_STRING, editable && !IsIpChannel(index));
  select(IDC_CC_CHANNEL, index);
  select(IDC_CC_VIEW, m_iCompressView);
  select(IDC_CC_COPY_TO, 0);
  // The sub-dialogs get this device-side number, while the arrays here go by index.
  m_iDeviceChannel = m_iStartChan + index;
  showCompressionView();

  const uint8_t* rec = m_record[index].data();
  setChecked(IDC_CC_RECORD_ON, rd32(rec + kRecOn) != 0);
  select(IDC_CC_RECORD_DELAY, FieldToCombo(rd32(rec + kRecDelay), 7));
  select(IDC_CC_PRE_RECORD, FieldToCombo(rd32(rec + kRecPreRecord), 8));
  const uint32_t keep = rd32(rec + kRecKeepDays);
  // A field the device does not support shows nothing (not the value of the channel shown before).
  enable(IDC_CC_KEEP_DAYS, keep != kKeepDaysUnsupported);
  if (keep != kKeepDaysUnsupported)
    SetDlgItemInt(IDC_CC_KEEP_DAYS, keep, FALSE);
  else
    SetDlgItemText(IDC_CC_KEEP_DAYS, "");
  // One byte value means the device lacks the feature. Its box is then disabled and unchecked, and
  // OnBtnSetChannel leaves the byte as it is.
  for (auto [id, off] : {std::pair{IDC_CC_REDUNDANT, kRecRedundant}, std::pair{IDC_CC_RECORD_AUDIO, kRecAudio}}) {
    enable(id, rec[off] != kByteUnsupported);
    setChecked(id, rec[off] != kByteUnsupported ? rec[off] : 0);
  }

  const uint8_t* pic = m_picture[index].data();
  SetDlgItemText(IDC_CC_NAME, FieldText(pic + kPicName, kPicNameSize).c_str());
  setChecked(IDC_CC_MASK_ON, rd32(pic + kPicMaskOn) != 0);
  setChecked(IDC_CC_MOTION_ON, pic[kPicMotion + kMdOn] != 0);
  // The field holds a level, not a plain switch, so any value above 0 counts as on. Storing must
  // therefore not write a bare 1 over it.
  setChecked(IDC_CC_TAMPER_ON, rd32(pic + kPicTamper + kTaOn) > 0);
  setChecked(IDC_CC_SHOW_NAME, rd32(pic + kPicShowName) != 0);
  setNumber(IDC_CC_NAME_X, rd16(pic + kPicNameX));
  setNumber(IDC_CC_NAME_Y, rd16(pic + kPicNameY));
  setChecked(IDC_CC_SHOW_OSD, rd32(pic + kPicShowOsd) != 0);
  setNumber(IDC_CC_OSD_X, rd16(pic + kPicOsdX));
  setNumber(IDC_CC_OSD_Y, rd16(pic + kPicOsdY));
  setChecked(IDC_CC_SHOW_WEEK, pic[kPicShowWeek] != 0);
  // The extra 1 is the base of the stored value. storePictureSwitches passes the same 1 when
  // writing, and the two must agree.
  select(IDC_CC_OSD_ATTRIBUTE, FieldToCombo(pic[kPicOsdAttribute], 4, 1));
  select(IDC_CC_DATE_FORMAT, FieldToCombo(pic[kPicDateFormat], 6));
  select(IDC_CC_HOUR_FORMAT, FieldToCombo(pic[kPicHourFormat], 2));
  setChecked(IDC_CC_VIDEO_LOSS_ON, pic[kPicVideoLoss + kVlOn] != 0);
  // Has to follow the check marks, from which it derives what to enable.
  enableSwitchButtons();
  enable(IDC_CC_SET_CHANNEL, editable);
  // Copying is enabled again once OnBtnSetChannel has stored this channel.
  enable(IDC_CC_COPY, false);
  EnableWindow(TRUE);
  m_channelForm.keep(*this);
}

// The setup buttons need both a readable channel and their switch turned on. The position fields
// depend on their switch alone, and the hour format is not in the list, so it stays available with
// the time display off.
void CSubDlgChanCfg::enableSwitchButtons() {
  const bool editable = channelReadable(m_iCurChanIndex);
  enable(IDC_CC_RECORD_SCHEDULE, editable && checked(IDC_CC_RECORD_ON));
  enable(IDC_CC_MASK_SET, editable && checked(IDC_CC_MASK_ON));
  enable(IDC_CC_MOTION_SET, editable && checked(IDC_CC_MOTION_ON));
  enable(IDC_CC_TAMPER_SET, editable && checked(IDC_CC_TAMPER_ON));
  enable(IDC_CC_VIDEO_LOSS_SET, editable && checked(IDC_CC_VIDEO_LOSS_ON));
  const bool osd = checked(IDC_CC_SHOW_OSD);
  for (UINT id : {IDC_CC_OSD_X, IDC_CC_OSD_Y, IDC_CC_OSD_ATTRIBUTE, IDC_CC_DATE_FORMAT, IDC_CC_SHOW_WEEK})
    enable(id, osd);
  const bool name = checked(IDC_CC_SHOW_NAME);
  enable(IDC_CC_NAME_X, name);
  enable(IDC_CC_NAME_Y, name);
}

// Loads the stream chosen by m_iCompressView and renews the compression watch at the end. Whatever
// was typed for the previous view must be stored before this runs, because the controls are
// overwritten.
void CSubDlgChanCfg::showCompressionView() {
  if (m_iCurChanIndex < 0) return;
  const int v = m_iCompressView;
  const bool ip = IsIpChannel(m_iCurChanIndex);
  CComboBox* res = combo(IDC_CC_RESOLUTION);
  res->ResetContent();
  // The network stream has its own set of resolutions. The device code travels as item data
  // because the list position does not have to equal it.
  for (const auto& r : v == 1 ? NetStreamResolutions() : StreamResolutions())
    res->SetItemData(res->AddString(r.text), r.code);
  CWnd* event = GetDlgItem(IDC_CC_EVENT_COMPRESSION);
  event->ShowWindow(v == 2 ? SW_SHOW : SW_HIDE);
  // On an IP channel the event view does not offer these four settings.
  const bool streamControls = v != 2 || !ip;
  for (UINT id : {IDC_CC_STREAM_TYPE, IDC_CC_RESOLUTION, IDC_CC_IFRAME, IDC_CC_BP}) enable(id, streamControls);

  const uint8_t* s = stream(m_iCurChanIndex, v);
  int position = -1, kbps = 0;
  BitratePosition(rd32(s + kSpMaxBitrate), &position, &kbps);
  select(IDC_CC_MAX_BITRATE, position);
  setNumber(IDC_CC_CUSTOM_KBPS, kbps);
  enable(IDC_CC_CUSTOM_KBPS, position == kBitrateCustomPosition);
  // Searches by code instead of position. A code missing from the list leaves r at -1 and the list
  // blank, and storeCompressionView then keeps the byte as read.
  int r = -1;
  for (int i = 0; i < res->GetCount() && r < 0; ++i)
    if (res->GetItemData(i) == s[kSpResolution]) r = i;
  res->SetCurSel(r);
  select(IDC_CC_QUALITY, s[kSpQuality]);
  select(IDC_CC_BITRATE_TYPE, s[kSpBitrateType]);
  select(IDC_CC_FRAME_RATE, FieldToCombo(rd32(s + kSpFrameRate), static_cast<int>(FrameRateTexts().size())));
  select(IDC_CC_VIDEO_ENC, s[kSpVideoEnc]);
  select(IDC_CC_AUDIO_ENC, s[kSpAudioEnc]);
  // In the event stream this byte also carries the switch for event compression, so the type is
  // taken from the low seven bits: 0x81 gives 0x81 & 0x7F = 1, the second entry. The BP setting
  // and I-frame interval are loaded only for the other two views.
  if (v == 2) {
    setChecked(IDC_CC_EVENT_COMPRESSION, (s[kSpType] & kEventCompressionBit) != 0);
    select(IDC_CC_STREAM_TYPE, s[kSpType] & 0x7F);
  } else {
    select(IDC_CC_STREAM_TYPE, s[kSpType]);
    select(IDC_CC_BP, s[kSpBP]);
    setNumber(IDC_CC_IFRAME, rd16(s + kSpIFrame));
  }
  m_compressionForm.keep(*this);
}

// --- store ---

void CSubDlgChanCfg::setCompressionByte(uint8_t& byte, uint8_t value, ByteKind) {
  // Writing an equal value must not ask for a restart.
  if (byte == value) return;
  byte = value;
  // A new stream type or resolution takes effect after a reboot on some devices; this never
  // cancels a notice another change asked for.
  if (g_pMainDlg && g_pMainDlg->IsNeedRebootDevice()) g_NeedReboot = 1;
}

// Writes the shown view into its stream without marking the channel; the caller marks it, or the
// print comparison finds it later. Outside the event view takeNumbers must have succeeded first,
// because the I-frame interval comes from m_numbers and not from the control.
void CSubDlgChanCfg::storeCompressionView(bool withEncoders) {
  if (!channelReadable(m_iCurChanIndex)) return;
  const int v = m_iCompressView;
  uint8_t* s = stream(m_iCurChanIndex, v);
  int type = sel(IDC_CC_STREAM_TYPE);
  if (v == 2) {
    // The event-compression switch is its own bit: a type outside the list stays as read.
    const uint8_t low = static_cast<uint8_t>((type >= 0 ? type : s[kSpType]) & 0x7F);
    s[kSpType] = static_cast<uint8_t>(low | (checked(IDC_CC_EVENT_COMPRESSION) ? kEventCompressionBit : 0));
  } else if (type >= 0) {
    const auto t = static_cast<uint8_t>(type);
    // Only the recording stream goes through setCompressionByte, so changing the other streams
    // raises no restart notice.
    if (v == 0)
      setCompressionByte(s[kSpType], t, ByteKind::StreamType);
    else
      s[kSpType] = t;
  }
  ComboToField(sel(IDC_CC_QUALITY), s[kSpQuality]);
  const int rate = sel(IDC_CC_MAX_BITRATE);
  // The typed kbps value is handed over together with the position; showCompressionView enables
  // that edit only for the custom entry.
  if (rate >= 0) wr32(s + kSpMaxBitrate, BitrateField(rate, number(IDC_CC_CUSTOM_KBPS)));
  const int r = sel(IDC_CC_RESOLUTION);
  if (r >= 0) {
    const auto code = static_cast<uint8_t>(combo(IDC_CC_RESOLUTION)->GetItemData(r));
    if (v == 0)
      setCompressionByte(s[kSpResolution], code, ByteKind::Resolution);
    else
      s[kSpResolution] = code;
  }
  const int fr = sel(IDC_CC_FRAME_RATE);
  if (fr >= 0) wr32(s + kSpFrameRate, static_cast<uint32_t>(fr));
  ComboToField(sel(IDC_CC_BITRATE_TYPE), s[kSpBitrateType]);
  if (v != 2) {
    ComboToField(sel(IDC_CC_BP), s[kSpBP]);
    wr16(s + kSpIFrame, m_numbers.iFrame);
  }
  // OnSelchangeView passes false, so the encoder choices enter the record only through the two
  // buttons.
  if (withEncoders) {
    ComboToField(sel(IDC_CC_VIDEO_ENC), s[kSpVideoEnc]);
    ComboToField(sel(IDC_CC_AUDIO_ENC), s[kSpAudioEnc]);
  }
}

// Order is essential: validate, store, then switch. storeCompressionView writes to the stream
// m_iCompressView names, so changing that member first would put the old view's values into the
// new stream. The channel is not marked here, which leaves the edit visible to UnappliedEdits.
void CSubDlgChanCfg::OnSelchangeView() {
  // The view left keeps what was typed for it; a number out of its range keeps that view shown.
  if (channelReadable(m_iCurChanIndex) && !takeNumbers(m_iCompressView != 2, false, false)) {
    select(IDC_CC_VIEW, m_iCompressView);
    return;
  }
  storeCompressionView(false);
  int v = sel(IDC_CC_VIEW);
  if (v < 0 || v > 2) v = 0;
  // Choosing the same view again stores but does not reload, so the typed values stay on screen.
  if (v == m_iCompressView) return;
  m_iCompressView = v;
  showCompressionView();
}

// Choosing a frame rate replaces the interval, including one typed by hand.
void CSubDlgChanCfg::OnSelchangeFrameRate() { setNumber(IDC_CC_IFRAME, IFrameInterval(sel(IDC_CC_FRAME_RATE))); }

void CSubDlgChanCfg::OnSelchangeMaxBitrate() {
  enable(IDC_CC_CUSTOM_KBPS, sel(IDC_CC_MAX_BITRATE) == kBitrateCustomPosition);
}

void CSubDlgChanCfg::OnCheckSwitches() { enableSwitchButtons(); }

// Stores the shown view with its encoders but does not mark the channel. The values are sent only
// after OnBtnSetChannel or ApplyEdits marks it.
void CSubDlgChanCfg::OnBtnSaveCompression() {
  if (!takeNumbers(m_iCompressView != 2, false, false)) return;
  storeCompressionView(true);
  m_compressionForm.keep(*this);
}

// The values come from the controls, while rec may belong to another channel when OnBtnCopy calls
// this. Pass keepDays as true only after takeNumbers has read that field; false leaves the stored
// days alone.
void CSubDlgChanCfg::storeRecordingScalars(uint8_t* rec, bool keepDays) {
  wr32(rec + kRecOn, static_cast<uint32_t>(checked(IDC_CC_RECORD_ON)));
  if (int p = sel(IDC_CC_RECORD_DELAY); p >= 0) wr32(rec + kRecDelay, static_cast<uint32_t>(p));
  if (int p = sel(IDC_CC_PRE_RECORD); p >= 0) wr32(rec + kRecPreRecord, static_cast<uint32_t>(p));
  if (keepDays) wr32(rec + kRecKeepDays, m_numbers.keepDays);
}

// Like the recording scalars, this can write the controls into another channel's record. The four
// positions come from m_numbers, so takeNumbers must have read them just before.
void CSubDlgChanCfg::storePictureSwitches(uint8_t* pic, bool hourFormat) {
  wr32(pic + kPicMaskOn, static_cast<uint32_t>(checked(IDC_CC_MASK_ON)));
  pic[kPicMotion + kMdOn] = static_cast<uint8_t>(checked(IDC_CC_MOTION_ON));
  // Off clears the tamper alarm; on keeps the sensitivity its dialog set.
  if (!checked(IDC_CC_TAMPER_ON)) wr32(pic + kPicTamper + kTaOn, 0);
  wr32(pic + kPicShowName, static_cast<uint32_t>(checked(IDC_CC_SHOW_NAME)));
  wr16(pic + kPicNameX, m_numbers.nameX);
  wr16(pic + kPicNameY, m_numbers.nameY);
  wr32(pic + kPicShowOsd, static_cast<uint32_t>(checked(IDC_CC_SHOW_OSD)));
  wr16(pic + kPicOsdX, m_numbers.osdX);
  wr16(pic + kPicOsdY, m_numbers.osdY);
  pic[kPicShowWeek] = static_cast<uint8_t>(checked(IDC_CC_SHOW_WEEK));
  ComboToField(sel(IDC_CC_OSD_ATTRIBUTE), pic[kPicOsdAttribute], 1);
  ComboToField(sel(IDC_CC_DATE_FORMAT), pic[kPicDateFormat]);
  if (hourFormat) ComboToField(sel(IDC_CC_HOUR_FORMAT), pic[kPicHourFormat]);
  pic[kPicVideoLoss + kVlOn] = static_cast<uint8_t>(checked(IDC_CC_VIDEO_LOSS_ON));
}

// Stores the whole shown channel or nothing: the numbers are validated before the first byte is
// written. The mark and the renewed watches come last, since both describe the finished state.
void CSubDlgChanCfg::OnBtnSetChannel() {
  const int i = m_iCurChanIndex;
  if (!channelReadable(i)) return;
  uint8_t* rec = m_record[i].data();
  // Support is judged by the record and not by the control, whose empty text would otherwise fail
  // the number check.
  const bool keepDays = rd32(rec + kRecKeepDays) != kKeepDaysUnsupported;
  // A number out of its field's range stores nothing of the channel.
  if (!takeNumbers(m_iCompressView != 2, true, keepDays)) return;
  storeCompressionView(true);
  storeRecordingScalars(rec, keepDays);
  // The marker for a missing feature must survive, or the device would be sent a setting it does
  // not have.
  if (rec[kRecRedundant] != kByteUnsupported) rec[kRecRedundant] = static_cast<uint8_t>(checked(IDC_CC_REDUNDANT));
  if (rec[kRecAudio] != kByteUnsupported) rec[kRecAudio] = static_cast<uint8_t>(checked(IDC_CC_RECORD_AUDIO));

  uint8_t* pic = m_picture[i].data();
  CString name;
  GetDlgItemText(IDC_CC_NAME, name);
  SetFieldText(pic + kPicName, kPicNameSize, name.GetString());
  storePictureSwitches(pic, true);
  markChanged(i);
  m_channelForm.keep(*this);
  m_compressionForm.keep(*this);
  enable(IDC_CC_COPY, true);
}

// Mixes two sources: compression and the schedule come from the current channel's record, the
// picture switches from the controls. That is why the Copy button is enabled only after the
// channel was set. Names and encoders are not copied.
void CSubDlgChanCfg::OnBtnCopy() {
  const int cur = m_iCurChanIndex;
  if (!channelReadable(cur)) return;
  const int item = sel(IDC_CC_COPY_TO);
  // Entry 0 and "nothing selected" both mean all channels. Other entries are resolved through item
  // data, since the list skips unreadable channels.
  m_iCopyTarget = item <= 0 ? -1 : static_cast<int>(combo(IDC_CC_COPY_TO)->GetItemData(item));
  if (m_iCopyTarget == cur) return;
  const bool all = m_iCopyTarget == -1;
  const uint8_t* curRec = m_record[cur].data();
  const bool keepSupported = rd32(curRec + kRecKeepDays) != kKeepDaysUnsupported;
  // The positions (and for one channel the keeping days) go from the controls: a number out of
  // its range copies nothing.
  if (!takeNumbers(false, true, !all && keepSupported)) return;
  for (int t = 0; t < kChannels; ++t) {
    // Unreadable targets are passed over silently, so copying to all channels does not fail
    // because of one that could not be read.
    if (t == cur || !channelReadable(t) || (!all && t != m_iCopyTarget)) continue;
    for (int v = 0; v < 3; ++v) {
      const uint8_t* from = stream(cur, v);
      uint8_t* to = stream(t, v);
      // As when storing a view, only the recording stream can raise the restart notice.
      if (v == 0) {
        setCompressionByte(to[kSpType], from[kSpType], ByteKind::StreamType);
        setCompressionByte(to[kSpResolution], from[kSpResolution], ByteKind::Resolution);
      } else {
        to[kSpType] = from[kSpType];
        to[kSpResolution] = from[kSpResolution];
      }
      for (size_t off : {kSpBitrateType, kSpQuality, kSpBP}) to[off] = from[off];
      std::memcpy(to + kSpMaxBitrate, from + kSpMaxBitrate, 4);
      std::memcpy(to + kSpFrameRate, from + kSpFrameRate, 4);
      std::memcpy(to + kSpIFrame, from + kSpIFrame, 2);
    }
    uint8_t* rec = m_record[t].data();
    // The length is the distance between two offsets, so this copies everything from the days up
    // to, but not including, the delay. It relies on those fields being adjacent in the record.
    std::memcpy(rec + kRecDays, curRec + kRecDays, kRecDelay - kRecDays);  // days and segments
    if (all) {
      std::memcpy(rec + kRecOn, curRec + kRecOn, 4);
      // Three neighbouring 4-byte fields are copied at once, 3 * 4 = 12.
      std::memcpy(rec + kRecDelay, curRec + kRecDelay, 12);  // delay, pre-record, keep days
    } else {
      // For a single target the scalars come from the controls, so an edit not yet set on the
      // current channel reaches the target too.
      storeRecordingScalars(rec, keepSupported);
    }
    // The hour format goes only to all channels.
    storePictureSwitches(m_picture[t].data(), all);
    markChanged(t);
  }
}

// --- save ---

bool CSubDlgChanCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  const RecordKey k = key();
  // A channel's marks are cleared only when its three records were accepted. After a failure the
  // loop stops: earlier channels are done, while this one and those after it stay marked for the
  // next save.
  for (int i = 0; i < kChannels; ++i) {
    if (!channelChanged(i) || !channelEnabled(i)) continue;
    const int n = m_iStartChan + i;
    const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
    const char* chanName = d ? d->channels[i].name : "";
    // Collecting the three first allows the check below to reject the channel before any of its
    // records has gone out.
    struct Send {
      uint8_t* bytes;
      size_t size;
      bool sendable;
      DWORD command;
    } sends[] = {{m_compress[i].data(), m_compress[i].kSize, m_compress[i].sendableFor(k), MVNET_SET_COMPRESSCFG_V30},
                 {m_record[i].data(), m_record[i].kSize, m_record[i].sendableFor(k), MVNET_SET_RECORDCFG_V30},
                 {m_picture[i].data(), m_picture[i].kSize, m_picture[i].sendableFor(k), MVNET_SET_PICCFG_V30}};
    // A channel marked under another login, or with a record not read, sends nothing.
    if (!std::all_of(std::begin(sends), std::end(sends), [](const Send& s) { return s.sendable; })) continue;
    for (const Send& s : sends) {
      if (MVNET_SetDVRConfig(m_lLoginID, s.command, n, s.bytes, static_cast<DWORD>(s.size))) continue;
      if (main) {
        if (s.command == MVNET_SET_COMPRESSCFG_V30)
          main->AddLog(m_iDeviceIndex, 2, "MVNET_SET_COMPRESSCFG_V30 %s", chanName);
        else if (s.command == MVNET_SET_RECORDCFG_V30)
          main->AddLog(m_iDeviceIndex, 2, "MVNET_SET_RECORDCFG_V30 %s", chanName);
        else
          main->AddLog(m_iDeviceIndex, 2, "chan[%d]: MVNET_SET_PICCFG_V30", n);
      }
      client::langBox("参数保存失败", "Save failed", this);
      // Records of this channel sent before the failure are sent again next time, because the
      // marks cover the three as a unit.
      return false;
    }
    m_compress[i].changed = m_picture[i].changed = m_record[i].changed = false;
  }
  if (main) main->AddLog(m_iDeviceIndex, 1, "chan parameter set successfully!");
  return true;
}

// --- the channel dialogs, on the shown channel's records in memory ---

void CSubDlgChanCfg::OnBtnRecordSchedule() {
  // The dialog gets a pointer into the record itself, so it edits the bytes in place and must not
  // outlive them. If bytes were changed but the dialog did not end with OK, the channel is not
  // marked here, though UnappliedEdits would still see the difference.
  const int i = m_iCurChanIndex;
  if (!channelReadable(i)) return;
  CDlgRemoteRecordSchedule dlg;
  dlg.m_pRecord = m_record[i].data();
  if (dlg.DoModal() != IDOK) return;
  markChanged(i);
  if (g_pMainDlg && g_pMainDlg->IsNeedRebootDevice()) g_NeedReboot = 1;
}

// Unlike the schedule, the mask areas are edited in a copy and written back only on OK, so
// cancelling leaves the record untouched. The size comes from the dialog's array, which must match
// the block at kPicMasks.
void CSubDlgChanCfg::OnBtnMask() {
  const int i = m_iCurChanIndex;
  if (!channelReadable(i)) return;
  CDlgRemoteHideArea dlg;
  std::memcpy(dlg.m_masks, m_picture[i].data() + kPicMasks, sizeof(dlg.m_masks));
  dlg.m_lLoginID = m_lLoginID;
  dlg.m_lDeviceChannel = m_iDeviceChannel;
  if (dlg.DoModal() != IDOK) return;
  std::memcpy(m_picture[i].data() + kPicMasks, dlg.m_masks, sizeof(dlg.m_masks));
  markChanged(i);
}

// A preview dialog on a block of the shown channel's picture record; its OK marks the channel.
template <typename Dialog>
void CSubDlgChanCfg::runBlockDialog(uint8_t* Dialog::*block, size_t offset) {
  // The pointer to member lets one body serve dialogs whose block pointers have different names:
  // OnBtnMotion has m_pMotion set to the picture record plus kPicMotion. The block is edited in
  // place, so the offset must be where that dialog's structure starts.
  const int i = m_iCurChanIndex;
  if (!channelReadable(i)) return;
  Dialog dlg;
  dlg.*block = m_picture[i].data() + offset;
  dlg.m_lLoginID = m_lLoginID;
  dlg.m_lDeviceChannel = m_iDeviceChannel;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  if (dlg.DoModal() == IDOK) markChanged(i);
}

void CSubDlgChanCfg::OnBtnMotion() { runBlockDialog(&CDlgRemoteMotionDetect::m_pMotion, kPicMotion); }

void CSubDlgChanCfg::OnBtnTamper() { runBlockDialog(&CDlgRemoteHideAlarm::m_pTamper, kPicTamper); }

// Set up separately from runBlockDialog: this dialog is given the block and the device index, but
// no login or channel number.
void CSubDlgChanCfg::OnBtnVideoLoss() {
  const int i = m_iCurChanIndex;
  if (!channelReadable(i)) return;
  CDlgRemoteVideoInLost dlg;
  dlg.m_pVideoLoss = m_picture[i].data() + kPicVideoLoss;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  if (dlg.DoModal() == IDOK) markChanged(i);
}

// Needs a shown channel but no readable record, because the dialog receives only the login and
// channel numbers. Its result is ignored, and nothing here is marked for saving.
void CSubDlgChanCfg::OnBtnShowString() {
  if (m_iCurChanIndex < 0 || IsIpChannel(m_iCurChanIndex)) return;
  CDlgRemoteShowString dlg;
  dlg.m_lLoginID = m_lLoginID;
  dlg.m_lDeviceChannel = m_iDeviceChannel;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  dlg.DoModal();
}
