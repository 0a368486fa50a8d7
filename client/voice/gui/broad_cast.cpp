/*
 * Broadcasts the PC's sound to the audio channels ticked in a tree of devices. A tick is stored in
 * the device record's broadcastSelected whether or not a broadcast runs, while joinBroadcast acts
 * only when LOCAL_SETTINGS.broadcastOn is set. Starting therefore sets that flag first and then
 * joins the ticked channels of logged-in devices; stopping resets their handles. Ticks, flag and
 * handles live outside the dialog, so a reopened dialog picks up the running state.
 */
#include "broad_cast.h"

#include <shell/alarm_proc.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <voice/voice_talk.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

#include "voice_tree.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_BROADCAST, "语音广播", 300, 380, Units::Pixels, 0, {
  {IDC_BC_TREE, Kind::Tree, "", 10, 10, 280, 300, kCheckBoxes},
  {IDC_BC_START, Kind::Button, "开始广播", 40, 330, 100, 28, 0},
  {IDC_BC_EXIT, Kind::Button, "退出", 160, 330, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CBroadCast, CDialog)
  ON_BN_CLICKED(IDC_BC_START, OnBtnStart)
  ON_BN_CLICKED(IDC_BC_EXIT, OnCancel)
  ON_NOTIFY(NM_CLICK, IDC_BC_TREE, OnClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_BC_TREE, OnClickTree)
END_MESSAGE_MAP()

namespace voice {

// Acts only on a change: a channel that already has a handle is not joined again, and one without
// a handle is not removed. The library's channel number is one above the index, so index 1 is
// joined and logged as channel 2.
void joinBroadcast(int device, int index, bool on) {
  DEVICE_RECORD* dev = client::MainWindow::Device(device);
  if (!dev || index < 0 || index > 1 || !LOCAL_SETTINGS.broadcastOn) return;
  int32_t& handle = dev->broadcastHandles[index];
  const int channel = index + 1;
  if (on && handle < 0) {
    handle = MVNET_AddDVR_V30(dev->loginId, static_cast<DWORD>(channel));
    if (g_pMainDlg) g_pMainDlg->AddLog(device, handle >= 0 ? 1 : 2, "MVNET_AddDVR_V30 audio[%d]", channel);
  } else if (!on && handle >= 0) {
    const bool ok = MVNET_DelDVR_V30(handle);
    if (g_pMainDlg) g_pMainDlg->AddLog(device, ok ? 1 : 2, "MVNET_DelDVR_V30 Audio[%d]", channel);
    // After a failed removal the handle stays, so that switching the channel off again can retry
    // it.
    if (ok) handle = -1;
  }
}

}  // namespace voice


void CBroadCast::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_BC_TREE, m_tree);
}

BOOL CBroadCast::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  SetDlgItemText(IDC_BC_START, LOCAL_SETTINGS.broadcastOn ? "停止广播" : "开始广播");
  voice::buildVoiceTree(m_tree, m_images, {"所有设备", "MVNET_GetDVRWorkState_V30"},
                        [](int d, int i) { return g_DeviceTable[d].broadcastSelected[i] != 0; });
  return TRUE;
}

void CBroadCast::setChannel(int device, int index, bool on) {
  DEVICE_RECORD* dev = client::MainWindow::Device(device);
  if (!dev || index < 0 || index > 1) return;
  // Stored even while no broadcast runs, since OnBtnStart reads these marks to decide which
  // channels to join.
  dev->broadcastSelected[index] = on ? 1 : 0;
  voice::joinBroadcast(device, index, on);
}

// The item's data is 2000 plus the device's index, so 2003 means device 3. A child's position
// among its siblings is its channel index, which is why index advances with each step.
void CBroadCast::setDevice(HTREEITEM item, bool on) {
  m_tree.SetCheck(item, on ? TRUE : FALSE);
  const int device = static_cast<int>(m_tree.GetItemData(item)) - 2000;
  int index = 0;
  for (HTREEITEM ch = m_tree.GetChildItem(item); ch; ch = m_tree.GetNextSiblingItem(ch), ++index) {
    m_tree.SetCheck(ch, on ? TRUE : FALSE);
    setChannel(device, index, on);
  }
}

BOOL CBroadCast::PreTranslateMessage(MSG* msg) {
  if (voice::heldSpaceRepeat(m_tree, msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// A click on an item or its box, or Space on the selected item.
void CBroadCast::OnClickTree(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const voice::VoiceHit hit = voice::voiceTreeHit(m_tree, nm);
  HTREEITEM item = hit.item;
  const bool on = hit.on;
  if (!item) return;
  const int number = static_cast<int>(m_tree.GetItemData(item));
  switch (voice::numberKind(number)) {
    case 0:
      for (HTREEITEM d = m_tree.GetChildItem(item); d; d = m_tree.GetNextSiblingItem(d))
        if (voice::numberKind(static_cast<int>(m_tree.GetItemData(d))) == 2) setDevice(d, on);
      break;
    case 2:
      setDevice(item, on);
      break;
    case 3: {
      HTREEITEM parent = m_tree.GetParentItem(item);
      int index = 0;
      // Counts the siblings ahead of the item: the second channel takes one step and gets index 1.
      for (HTREEITEM ch = m_tree.GetChildItem(parent); ch && ch != item; ch = m_tree.GetNextSiblingItem(ch)) ++index;
      setChannel(static_cast<int>(m_tree.GetItemData(parent)) - 2000, index, on);
      break;
    }
    default:
      break;  // a device not logged in
  }
  voice::finishVoiceHit(m_tree, hit);
}

void CBroadCast::OnOK() {
  if (!LOCAL_SETTINGS.broadcastOn) OnBtnStart();
}

void CBroadCast::OnBtnStart() {
  if (!LOCAL_SETTINGS.broadcastOn) {
    // Checked before the audio is started, so that a refusal leaves nothing to undo.
    if (g_lVoiceComHandle >= 0) {
      client::langBox("有设备正在对讲，请先停止!", "a device is talking now, please stop at first!", this);
      return;
    }
    const bool ok = MVNET_ClientAudioStart_V30(nullptr, nullptr);
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, ok ? 1 : 2, "MVNET_ClientAudioStart_V30");
    if (!ok) return;  // nothing runs: the button and the flag stay as they are
    // Set before the loop, because joinBroadcast returns at once while the flag is 0.
    LOCAL_SETTINGS.broadcastOn = 1;
    for (int d = 0; d < MAX_DEVICES; ++d) {
      const DEVICE_RECORD& dev = g_DeviceTable[d];
      if (dev.loginId < 0) continue;
      for (int i = 0; i < voice::audioChannels(dev); ++i)
        if (dev.broadcastSelected[i]) voice::joinBroadcast(d, i, true);
    }
    SetDlgItemText(IDC_BC_START, "停止广播");
  } else {
    const bool ok = MVNET_ClientAudioStop();
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, ok ? 1 : 2, "MVNET_ClientAudioStop");
    if (!ok) return;
    // joinBroadcast joins only where the handle is negative, so an old handle left here would keep
    // its channel out of the next broadcast.
    for (DEVICE_RECORD& dev : g_DeviceTable)
      for (int i = 0; i < voice::audioChannels(dev); ++i) dev.broadcastHandles[i] = -1;
    LOCAL_SETTINGS.broadcastOn = 0;
    SetDlgItemText(IDC_BC_START, "开始广播");
  }
}
