// The talk media redirect dialog (314 "Talk Media Redirect"): talks with any number of audio
// channels of the logged-in devices, the client handling the audio itself. The microphone
// (CSoundIn) is coded into 80-byte frames and sent to every open talk; the devices' frames pass
// the jitter ring and a decoding thread to the speaker (CSoundOut).
#pragma once

#include <mfc/mfc.h>

#include <voice/sound_in.h>
#include <voice/sound_out.h>
#include <voice/voice_ring.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "voice_resource.h"

// The library's voice callback of the redirect's talks: device audio (kind 1) to the open dialog's
// ring, dropped while no dialog is open.
void CALLBACK VoiceMRDataCallback(LONG voiceHandle, char* data, DWORD size, BYTE kind, void* user);

class CDlgTalkMR : public CDialog {
 public:
  static constexpr int kBlockSize = 1280;
  static constexpr int kBlockCount = 6;

  explicit CDlgTalkMR(int deviceIndex);
  ~CDlgTalkMR() override;

  void OnBtnTalk();  // "Start Talk MR" / "Stop Talk MR"
  void OnBtnExit();
  void OnBtnRefresh();
  void OnClickTree(NMHDR* header, LRESULT* result);
  void SwitchVoiceComMR(int device, int index, bool on);
  void EncodeAndSendVoice(const char* samples, DWORD bytes);
  // On the network library's thread: device audio into the ring.
  void WriteRing(const uint8_t* data, int length);
  int ReadRing(uint8_t* buffer, int length);

  CTreeCtrl& tree() { return m_tree; }
  const voice::VoiceRing& ring() const { return m_ring; }
  bool talking() const { return m_bTalking; }
  bool decoding() const { return m_ring.state().running; }
  bool soundInOpen() const { return m_bSoundInOpen; }
  bool codersHeld() const { return m_hDecoder != nullptr || m_hEncoder != nullptr; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // A Space held on the tree acts once (voice::heldSpaceRepeat).
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;  // Escape: as "Exit"
  // Enter starts the talk redirect (as "Start Talk MR"); it never stops it or closes the dialog.
  void OnOK() override;
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void buildTree();
  void tearDown();
  void decodeLoop();
  void startDecoding();
  // Clears a talk handle once no frame is being sent to it, and gives the talk to stop.
  int32_t takeTalk(int32_t& handle);

  int m_iDeviceIndex;
  std::atomic<bool> m_bTalking{false};
  HICON m_hIcon = nullptr;
  WAVEFORMATEX m_format{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 18};
  CSoundOut m_soundOut;
  CSoundIn m_soundIn;
  bool m_bSoundOutOpen = false;
  bool m_bSoundInOpen = false;
  bool m_bTornDown = false;
  voice::VoiceRing m_ring;
  void* m_hDecoder = nullptr;
  void* m_hEncoder = nullptr;
  uint8_t m_decoded[kBlockSize] = {};
  uint8_t m_frame[80] = {};
  HANDLE m_hStopEvent = nullptr;
  HANDLE m_hDataEvent = nullptr;
  std::mutex m_sendLock;    // the microphone's sending against a talk's stop
  std::mutex m_threadLock;  // the decoding thread's start and join
  std::thread m_decodeThread;
  CTreeCtrl m_tree;
  CImageList m_images;
};
