/*
 * Talks with audio channels of several devices at once and plays what they send back. Ticking a
 * channel opens its talk and stores the handle in the device's record; the start button runs the
 * microphone and speaker separately from that. The microphone's callback reads the stored handles,
 * while the network callback fills a ring that a decoding thread, started on demand, empties.
 * g_talkMRLock guards the dialog pointer, m_sendLock a handle against a send in progress, and
 * m_threadLock the thread. tearDown ends talks, callback access, microphone and thread, in that
 * order, before it releases the coders.
 */
#include "dlg_talk_mr.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <voice/voice_talk.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <win/sync.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "voice_tree.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_TALK_MR, "Talk Media Redirect", 300, 400, Units::Pixels, 0, {
  {IDC_MR_TREE, Kind::Tree, "", 10, 10, 280, 300, kCheckBoxes},
  {IDC_MR_START, Kind::Button, "Start Talk MR", 10, 330, 100, 28, 0},
  {IDC_MR_REFRESH, Kind::Button, "Reflesh State", 115, 330, 90, 28, 0},
  {IDC_MR_EXIT, Kind::Button, "Exit", 210, 330, 80, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgTalkMR, CDialog)
  ON_BN_CLICKED(IDC_MR_START, OnBtnTalk)
  ON_BN_CLICKED(IDC_MR_EXIT, OnBtnExit)
  ON_BN_CLICKED(IDC_MR_REFRESH, OnBtnRefresh)
  ON_NOTIFY(NM_CLICK, IDC_MR_TREE, OnClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_MR_TREE, OnClickTree)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// The open dialog; the library's callback reaches it only through this, under its lock, and drops
// the audio while it is null.
std::mutex g_talkMRLock;
CDlgTalkMR* g_pDlgTalkMR = nullptr;

// Talk handles are written on the GUI thread and read on the sound system's.
int32_t loadHandle(int32_t& h) { return std::atomic_ref<int32_t>(h).load(); }
// The record's field is a plain int32_t, so the atomicity has to come from the access. Code on the
// GUI thread may read the field directly, because the writes happen on that same thread.
void storeHandle(int32_t& h, int32_t v) { std::atomic_ref<int32_t>(h).store(v); }


void WaveInDataCallback(const char* data, DWORD bytes, void* user) {
  static_cast<CDlgTalkMR*>(user)->EncodeAndSendVoice(data, bytes);
}

}  // namespace

// The lock is held for the whole WriteRing call, so tearDown and the destructor, which take it to
// clear the pointer, wait until a frame in progress has been stored.
void CALLBACK VoiceMRDataCallback(LONG, char* data, DWORD size, BYTE kind, void*) {
  if (kind != 1 || data == nullptr) return;
  std::lock_guard lk(g_talkMRLock);
  if (g_pDlgTalkMR) g_pDlgTalkMR->WriteRing(reinterpret_cast<const uint8_t*>(data), static_cast<int>(size));
}

CDlgTalkMR::CDlgTalkMR(int deviceIndex) : CDialog(IDD_DLG_TALK_MR), m_iDeviceIndex(deviceIndex) {}

// Clears the pointer only if it still names this dialog, as another may have registered since. The
// thread is joined because destroying a joinable std::thread ends the program, and the events are
// closed after that because the thread waits on them. The null checks cover a dialog whose
// OnInitDialog never ran.
CDlgTalkMR::~CDlgTalkMR() {
  {
    std::lock_guard lk(g_talkMRLock);
    if (g_pDlgTalkMR == this) g_pDlgTalkMR = nullptr;
  }
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  {
    std::lock_guard lk(m_threadLock);
    if (m_decodeThread.joinable()) m_decodeThread.join();
  }
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
  if (m_hDataEvent) CloseHandle(m_hDataEvent);
}

void CDlgTalkMR::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_MR_TREE, m_tree);
}

BOOL CDlgTalkMR::OnInitDialog() {
  CDialog::OnInitDialog();
  {
    std::lock_guard lk(g_talkMRLock);
    g_pDlgTalkMR = this;
  }
  m_bTornDown = false;
  GetDlgItem(IDC_MR_START)->EnableWindow(TRUE);
  // Both events are manual-reset and start unset. Once set they stay so until a ResetEvent, so the
  // data event can wake the decoding thread for several frames in a row.
  m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hDataEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_hDecoder = MVNET_InitG722Decoder(16000);
  m_hEncoder = MVNET_InitG722Encoder();
  buildTree();
  m_tree.EnableWindow(TRUE);
  return TRUE;
}

void CDlgTalkMR::buildTree() {
  voice::buildVoiceTree(m_tree, m_images, {"All Devices", "MVNET_GetDVRWorkState_V30 before Talk MR"},
                        [](int d, int i) { return g_DeviceTable[d].voiceTalkHandles[i] >= 0; });
}

void CDlgTalkMR::OnBtnRefresh() { buildTree(); }

// Does nothing if the talk is already in the wanted state. Once the new handle is stored, the
// microphone's next block goes to that talk too, with no further registration.
void CDlgTalkMR::SwitchVoiceComMR(int device, int index, bool on) {
  DEVICE_RECORD* dev = client::MainWindow::Device(device);
  if (!dev || index < 0 || index > 1) return;
  int32_t& handle = dev->voiceTalkHandles[index];
  if (on && handle < 0) {
    const LONG h = MVNET_StartVoiceCom_MR_V30(dev->loginId, static_cast<DWORD>(index + 1), VoiceMRDataCallback,
                                              reinterpret_cast<void*>(static_cast<intptr_t>(device)));
    storeHandle(handle, h);
    voice::addLog(device, h >= 0 ? 1 : 2, "MVNET_StartVoiceCom_MR_V30 audio index[%d]", index);
  } else if (!on && handle >= 0) {
    const int32_t stopping = takeTalk(handle);
    if (MVNET_StopVoiceCom(stopping)) {
      voice::addLog(device, 1, "MVNET_StopVoiceCom");
    } else {
      voice::addLog(device, 2, "MVNET_StopVoiceCom");
      storeHandle(handle, stopping);  // the talk goes on: the microphone still reaches it
    }
  }
}

BOOL CDlgTalkMR::PreTranslateMessage(MSG* msg) {
  if (voice::heldSpaceRepeat(m_tree, msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// A click on an item or its box, or Space on the selected item.
void CDlgTalkMR::OnClickTree(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const voice::VoiceHit hit = voice::voiceTreeHit(m_tree, nm);
  HTREEITEM item = hit.item;
  const bool on = hit.on;
  if (!item) return;
  const int number = static_cast<int>(m_tree.GetItemData(item));
  // A device item's data is 2000 plus the device's index, and its children stand in channel order,
  // so the counter serves as the channel index.
  auto switchDevice = [&](HTREEITEM d) {
    m_tree.SetCheck(d, on ? TRUE : FALSE);
    const int device = static_cast<int>(m_tree.GetItemData(d)) - 2000;
    int index = 0;
    for (HTREEITEM ch = m_tree.GetChildItem(d); ch; ch = m_tree.GetNextSiblingItem(ch), ++index) {
      m_tree.SetCheck(ch, on ? TRUE : FALSE);
      if (index < 2) g_DeviceTable[device].broadcastSelected[index] = on ? 1 : 0;
      SwitchVoiceComMR(device, index, on);
    }
  };
  switch (voice::numberKind(number)) {
    case 0:
      for (HTREEITEM d = m_tree.GetChildItem(item); d; d = m_tree.GetNextSiblingItem(d))
        if (voice::numberKind(static_cast<int>(m_tree.GetItemData(d))) == 2) switchDevice(d);
      break;
    case 2:
      switchDevice(item);
      break;
    case 3: {
      if (number / 100 % 10 == 1) client::langBox("the audio port of device is using!", "the audio port of device is using!", this);
      HTREEITEM parent = m_tree.GetParentItem(item);
      int index = 0;
      for (HTREEITEM ch = m_tree.GetChildItem(parent); ch && ch != item; ch = m_tree.GetNextSiblingItem(ch)) ++index;
      m_tree.SetCheck(item, on ? TRUE : FALSE);
      SwitchVoiceComMR(static_cast<int>(m_tree.GetItemData(parent)) - 2000, index, on);
      break;
    }
    default:
      break;
  }
  voice::finishVoiceHit(m_tree, hit);
}

void CDlgTalkMR::OnBtnTalk() {
  if (!m_bTalking) {
    // Stopping sets this event even if no decoding thread is there to clear it. Left set, it would
    // end the next thread at its first wait.
    ResetEvent(m_hStopEvent);
    if (m_soundOut.Open(&m_format, kBlockCount, kBlockSize, SOUND_OUT_FUNCTION, 0)) {
      voice::addLog(-1, 1, "open wavout");
      if (m_soundOut.Restart()) {
        voice::addLog(-1, 1, "play wavout");
        m_bSoundOutOpen = true;
      }
    } else {
      voice::addLog(-1, 2, "play wavout");
    }
    m_soundIn.SetCallback(WaveInDataCallback, this);
    if (m_soundIn.Start(&m_format, kBlockCount, kBlockSize)) {
      voice::addLog(-1, 1, "open wave in");
      m_bSoundInOpen = true;
    } else {
      voice::addLog(-1, 2, "open wave in");
    }
    m_tree.EnableWindow(TRUE);
    SetDlgItemText(IDC_MR_START, "Stop Talk MR");
    // Set last: until then EncodeAndSendVoice drops the blocks the microphone already delivers.
    m_bTalking = true;
  } else {
    SetEvent(m_hStopEvent);
    if (m_bSoundOutOpen) {
      m_soundOut.Close();
      m_bSoundOutOpen = false;
      voice::addLog(-1, 1, "close wave out");
    }
    if (m_bSoundInOpen) {
      m_soundIn.Stop();
      m_bSoundInOpen = false;
      voice::addLog(-1, 1, "close wave in");
    }
    SetDlgItemText(IDC_MR_START, "Start Talk MR");
    m_bTalking = false;
  }
}

// Takes exactly one block: 1280 bytes are 640 samples of 16 bits, or 40 ms at 16000 Hz, and they
// are coded into 80 bytes. The frame is encoded once and the same bytes go to each open talk. A
// failed send is logged and the loop goes on to the next channel.
void CDlgTalkMR::EncodeAndSendVoice(const char* samples, DWORD bytes) {
  if (!m_bTalking || bytes != kBlockSize) return;
  int16_t pcm[kBlockSize / 2];
  std::memcpy(pcm, samples, sizeof pcm);
  // Halves the volume in a local copy, leaving the caller's buffer as it was: 32767 becomes 16383
  // and -32768 becomes -16384.
  for (int16_t& s : pcm) s = static_cast<int16_t>(s / 2);
  unsigned char frame[80];
  if (!MVNET_EncodeG722Frame(m_hEncoder, reinterpret_cast<unsigned char*>(pcm), frame)) return;
  // Held while sending, so that a talk being stopped is never sent to (takeTalk).
  std::lock_guard lk(m_sendLock);
  for (int d = 0; d < MAX_DEVICES; ++d) {
    DEVICE_RECORD& dev = g_DeviceTable[d];
    if (dev.loginId < 0) continue;
    for (int i = 0; i < voice::audioChannels(dev); ++i) {
      const int32_t h = loadHandle(dev.voiceTalkHandles[i]);
      if (h >= 0 && !MVNET_VoiceComSendData(h, reinterpret_cast<char*>(frame), 80))
        voice::addLog(d, 2, "MVNET_VoiceComSendData audioindex[%d]", i);
    }
  }
}

// When this returns, a send that held the lock has finished, and later ones read -1 and skip the
// talk. The callers stop the talk afterwards with the returned handle, so the lock is not held
// during that library call.
int32_t CDlgTalkMR::takeTalk(int32_t& handle) {
  std::lock_guard lk(m_sendLock);
  const int32_t h = loadHandle(handle);
  storeHandle(handle, -1);
  return h;
}

void CDlgTalkMR::WriteRing(const uint8_t* data, int length) {
  const voice::VoiceRing::WriteResult r = m_ring.write(data, length);
  if (r.setEvent) SetEvent(m_hDataEvent);
  if (r.startThread) startDecoding();
}

// Returns 1 only when a whole frame was read. The data event is cleared only when the ring asks
// for it, so the thread's next wait returns at once until then.
int CDlgTalkMR::ReadRing(uint8_t* buffer, int length) {
  if (length != voice::VoiceRing::kFrameBytes) return 0;
  bool reset = false;
  const bool got = m_ring.read(buffer, &reset);
  if (reset) ResetEvent(m_hDataEvent);
  return got ? 1 : 0;
}

// Assigning to a std::thread that is still joinable ends the program, hence the join even for a
// thread that has finished its work.
void CDlgTalkMR::startDecoding() {
  std::lock_guard lk(m_threadLock);
  if (m_decodeThread.joinable()) m_decodeThread.join();  // the one before has ended (D was clear)
  m_decodeThread = std::thread([this] { decodeLoop(); });
}

void CDlgTalkMR::decodeLoop() {
  const HANDLE events[2] = {m_hStopEvent, m_hDataEvent};
  for (;;) {
    const DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    // Any result other than the data event ends the thread, a failed wait included. If both events
    // are set the lower index wins, so a stop goes ahead of waiting audio.
    if (w != WAIT_OBJECT_0 + 1) {
      // The event is manual-reset, so without this a thread started later would stop at once.
      ResetEvent(m_hStopEvent);
      break;
    }
    if (!ReadRing(m_frame, 80)) continue;
    if (!MVNET_DecodeG722Frame(m_hDecoder, m_frame, m_decoded)) continue;
    // A block the speaker refuses is tried 35 times with a pause of at least 1 ms after each, then
    // dropped, so the thread cannot wait here for good.
    for (int attempt = 0; attempt < 35 && !m_soundOut.Write(m_decoded, 0); ++attempt) Sleep(1);
  }
  m_ring.stopped();
}

void CDlgTalkMR::OnCancel() { OnBtnExit(); }

void CDlgTalkMR::OnOK() {
  if (!m_bTalking) OnBtnTalk();
}

void CDlgTalkMR::OnBtnExit() {
  tearDown();
  CDialog::OnCancel();
}

// However the window goes (Exit, Escape, or a stop signal that ends the dialog directly), its
// talks end, the microphone stops before the members go and the coders are released.
void CDlgTalkMR::OnDestroy() {
  tearDown();
  CDialog::OnDestroy();
}

// OnBtnExit calls this and the window's destruction calls it again through OnDestroy; m_bTornDown
// makes the second call return, so the coders are released once.
void CDlgTalkMR::tearDown() {
  if (m_bTornDown) return;
  m_bTornDown = true;
  SetEvent(m_hStopEvent);
  for (int d = 0; d < MAX_DEVICES; ++d) {
    DEVICE_RECORD& dev = g_DeviceTable[d];
    if (dev.loginId < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (dev.voiceTalkHandles[i] < 0) continue;
      const int32_t h = takeTalk(dev.voiceTalkHandles[i]);
      const bool ok = MVNET_StopVoiceCom(h);
      if (!ok) storeHandle(dev.voiceTalkHandles[i], h);
      voice::addLog(d, ok ? 1 : 2, "MVNET_StopVoiceCom audioindex[%d]", i);
    }
  }
  // From here the library's audio is dropped, even that of a talk whose stop failed.
  {
    std::lock_guard lk(g_talkMRLock);
    g_pDlgTalkMR = nullptr;
  }
  m_bTalking = false;
  if (m_bSoundInOpen) {
    m_soundIn.Stop();
    m_bSoundInOpen = false;
  }
  SetEvent(m_hStopEvent);  // again: a thread started since the first one ended waits on it
  {
    std::lock_guard lk(m_threadLock);
    if (m_decodeThread.joinable()) m_decodeThread.join();
  }
  if (m_bSoundOutOpen) {
    m_soundOut.Close();
    m_bSoundOutOpen = false;
  }
  // Released last, because the microphone's callback uses the encoder until Stop and the decoding
  // thread uses the decoder until it is joined.
  MVNET_ReleaseG722Decoder(m_hDecoder);
  MVNET_ReleaseG722Encoder(m_hEncoder);
  m_hDecoder = m_hEncoder = nullptr;
}
