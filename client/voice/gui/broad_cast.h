// The broadcast dialog (472 "语音广播"): the PC's microphone to a chosen set of audio channels of
// many devices. The broadcast (LOCAL_SETTINGS.broadcastOn) outlives the dialog.
#pragma once

#include <mfc/mfc.h>

#include "voice_resource.h"

class CBroadCast : public CDialog {
 public:
  CBroadCast() : CDialog(IDD_DLG_BROADCAST) {}

  void OnBtnStart();
  void OnClickTree(NMHDR* header, LRESULT* result);
  CTreeCtrl& tree() { return m_tree; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // A Space held on the tree acts once (voice::heldSpaceRepeat).
  BOOL PreTranslateMessage(MSG* msg) override;
  // Enter starts the broadcast (as "开始广播"); it never stops it or closes the dialog.
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

 private:
  void setDevice(HTREEITEM item, bool on);
  void setChannel(int device, int index, bool on);

  CTreeCtrl m_tree;
  CImageList m_images;
};

namespace voice {
// Joins (on) or leaves one audio channel of a running broadcast; logged.
void joinBroadcast(int device, int index, bool on);
}  // namespace voice
