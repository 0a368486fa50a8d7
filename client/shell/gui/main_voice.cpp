// The main window's voice commands: talk and talk media redirect with the device selected in the
// tree (nothing happens without one), broadcast to the channels chosen in its own tree.
#include <broad_cast.h>
#include <dlg_talk_mr.h>
#include <dlg_voice_talk.h>

#include "mirovar_dlg.h"

void CMirovarDlg::OnMenuVoiceTalk() {
  const int d = GetCurDeviceIndex();
  if (d < 0) return;
  CDlgVoiceTalk dlg(d);
  dlg.DoModal();
}

void CMirovarDlg::OnMenuBroadcast() {
  CBroadCast dlg;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuTalkMR() {
  const int d = GetCurDeviceIndex();
  if (d < 0) return;
  CDlgTalkMR dlg(d);
  dlg.DoModal();
}
