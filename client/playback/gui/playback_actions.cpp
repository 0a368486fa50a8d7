/*
 * Turns the play controls' actions into calls on a playback handle of the network library and logs
 * through the main window, 1 for success and 2 for failure. No playback state is kept here: the
 * page passes its handle and flags in and stores what comes back. A playback by time begins in
 * startPlayByTime, which sets the page's timer; tickPlayByTime then handles the ticks until it
 * calls the page's stop callback.
 */
#include "playback_actions.h"

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "play_page_text.h"
#include "play_time_event_resource.h"

#include <cstdio>
#include <string>

namespace client::playback {

PlayPress pressPlay(LONG handle, int deviceIndex, bool paused, bool stepOrSpeed, bool refresh) {
  // Pause is tested before speed: a playback slowed and then paused resumes on the first press,
  // and the next press, with the caller's speed flag still set, brings normal speed.
  if (paused) return MVNET_PlayBackControl(handle, MVNET_PLAYRESTART, 0, nullptr) ? PlayPress::Resumed : PlayPress::Failed;
  if (stepOrSpeed) {
    if (!MVNET_PlayBackControl(handle, MVNET_PLAYNORMAL, 0, nullptr)) return PlayPress::Failed;
    g_pMainDlg->AddLog(deviceIndex, 1, "MVNET_PLAYNORMAL");
    return PlayPress::Normal;
  }
  const BOOL ok = MVNET_PlayBackControl(handle, MVNET_PLAYPAUSE, 0, nullptr);
  if (ok) g_pMainDlg->AddLog(deviceIndex, 1, "MVNET_PLAYPAUSE");
  // The repaint is tried even when the pause was refused, and its own failure is only logged; the
  // result depends on the pause alone.
  if (refresh && !MVNET_RefreshPlay(handle)) g_pMainDlg->AddLog(deviceIndex, 2, "MVNET_RefreshPlay");
  return ok ? PlayPress::Paused : PlayPress::Failed;
}

const char* channelNameOf(int deviceIndex, int channelIndex) {
  const DEVICE_RECORD* d = MainWindow::Device(deviceIndex);
  // An index of -1 (no channel chosen) ends here too. The upper bound is the size of the record's
  // table, not the device's own channel count.
  if (!d || channelIndex < 0 || channelIndex >= MAX_CHANNELS) return "";
  return d->channels[channelIndex].name;
}

std::optional<bool> switchSound(LONG handle, int deviceIndex, bool on, const char* channelName) {
  const BOOL ok = MVNET_PlayBackControl(handle, on ? MVNET_PLAYSTARTAUDIO : MVNET_PLAYSTOPAUDIO, 0, nullptr);
  g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, on ? "MVNET_PLAYSTARTAUDIO %s" : "MVNET_PLAYSTOPAUDIO %s",
                     channelName);
  // A refusal must stay distinct from "off", so that the caller keeps its old state.
  if (!ok) return std::nullopt;
  return on;
}

void sendVolume(LONG handle, int deviceIndex, int position, const char* channelName) {
  // Scales the slider to a 16-bit range: 50 gives 32750 and 100 gives 65500, just below 65535.
  const BOOL ok = MVNET_PlayBackControl(handle, MVNET_PLAYAUDIOVOLUME, static_cast<DWORD>(position) * 655, nullptr);
  g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "MVNET_PLAYAUDIOVOLUME %s", channelName);
}

void capturePicture(LONG handle, int deviceIndex, int channelNumber) {
  char name[256];
  // The tick count keeps pictures of one channel apart: channel 3 at tick 123456 gives
  // "3_123456.bmp". A path over 255 characters is cut.
  std::snprintf(name, sizeof(name), "%s\\%d_%u.bmp", LOCAL_SETTINGS.pictureDir, channelNumber,
                static_cast<unsigned>(GetTickCount()));
  if (MVNET_PlayBackCaptureFile(handle, name))
    g_pMainDlg->AddLog(deviceIndex, 1, "%s MVNET_PlayBackCaptureFile", name);
  else
    g_pMainDlg->AddLog(deviceIndex, 2, "MVNET_PlayBackCaptureFile");
}

bool saveStream(CWnd& page, LONG handle, int deviceIndex) {
  // Cancel saves nothing (a cancelled dialog is no request to save somewhere).
  CFileDialog dlg(FALSE, "*.mp4", "Savefile.mp4", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "All File(*.mp4)|*.*||", &page);
  if (dlg.DoModal() != IDOK) return false;
  // The copy supplies a writable buffer, which data() passes to the library.
  std::string path = dlg.GetPathName().GetString();
  if (MVNET_PlayBackSaveData(handle, path.data())) {
    g_pMainDlg->AddLog(deviceIndex, 1, "MVNET_PlayBackSaveData[%s]", path.c_str());
    return true;
  }
  langBox("文件保存失败", "Save the file failed", &page);
  return false;
}

// The outcome is shown but not returned, so the caller can't tell a failed stop from a good one.
void stopSaving(CWnd& page, LONG handle) {
  if (MVNET_StopPlayBackSave(handle))
    langBox("停止保存成功", "Save the file successfully", &page);
  else
    langBox("文件保存失败", "Save the file failed", &page);
}

LONG startPlayByTime(CWnd& page, LONG loginId, int deviceIndex, int channelNumber, DEVICE_TIME start,
                     DEVICE_TIME stop, HWND window, CSliderCtrl& volume, BOOL* sound) {
  const LONG handle = MVNET_PlayBackByTime(loginId, channelNumber, &start, &stop, window);
  // Zero is a valid handle; only negative values mean failure. *sound is not written on this path.
  if (handle < 0) {
    g_pMainDlg->AddLog(deviceIndex, 2, "MVNET_PlayBackByTime ChanNum[%d]", channelNumber);
    langBox("远程回放失败", "Fail to play back remote", &page);
    return -1;
  }
  g_pMainDlg->AddLog(deviceIndex, 1, "MVNET_PlayBackByTime ChanNum[%d]", channelNumber);
  MVNET_PlayBackControl(handle, MVNET_PLAYSTART, 0, nullptr);
  *sound = MVNET_PlayBackControl(handle, MVNET_PLAYSTARTAUDIO, 0, nullptr);
  // Slider and library are set to match: 0x7FFF is 32767, and position 50 sent by sendVolume would
  // be 32750. Without sound the slider stays where it was.
  if (*sound) {
    MVNET_PlayBackControl(handle, MVNET_PLAYAUDIOVOLUME, 0x7FFF, nullptr);
    volume.SetPos(50);
  }
  // The timer belongs to the page, which has to kill it when the playback ends.
  page.SetTimer(kByTimePlayTimer, 5000);
  return handle;
}

void tickPlayByTime(CWnd& page, LONG handle, int deviceIndex, const std::function<void()>& stop) {
  DWORD pos = 0;
  if (MVNET_PlayBackControl(handle, MVNET_PLAYGETPOS, 0, &pos)) {
    g_pMainDlg->AddLog(deviceIndex, 1, "MVNET_PLAYGETPOS pos[%u]", pos);
  } else {
    g_pMainDlg->AddLog(deviceIndex, 2, "MVNET_PLAYGETPOS");
    // Whatever the failed call left in pos is dropped, so that it can't pass for the end of the
    // playback.
    pos = 0;
  }
  // 99 plays on, 100 is the normal end and 101 or more is a break.
  if (pos < 100) return;
  // Stopping comes before the box: a modal box keeps dispatching messages, so a timer still
  // running would tick again and could open further boxes.
  stop();
  if (pos > 100)
    langBox("由于网络原因或DVR忙,回放异常终止!",
            " Due to network reasons or DVR is busy, playback abnormal termination", &page);
  else
    langBox("按时间回放结束", "playback by time over", &page);
}

void showSpanControls(bool first, bool playing, bool sound, std::initializer_list<CWnd*> others,
                      CButton& play, CButton& soundButton, CSliderCtrl& volume) {
  for (CWnd* w : others) w->EnableWindow(playing);
  soundButton.EnableWindow(playing);
  // The caption names the present state, not what a press would do; without a playback it reads as
  // mute whatever `sound` says.
  setText(soundButton, playing && sound ? "声音" : "静音", playing && sound ? "Sound" : "Mute");
  setText(play, playing ? "暂停" : "播放", playing ? "Pause" : "Play");
  // Before the first playback the volume slider is left as it is, since the return skips it.
  if (first) {
    play.EnableWindow(FALSE);
    return;
  }
  play.EnableWindow(TRUE);
  volume.EnableWindow(playing);
}

}  // namespace client::playback
