/*
 * Hands a decode channel the address, login and file name or time span of a recording on another
 * device, then drives its playback and shows how far it has got. 设置 checks the form and sends it;
 * the values reach m_play only when that call succeeds, and the slider handler later reads the
 * play mode from there. The play, stop, speed, sound and seek commands all go through send, while
 * m_flags holds the state that picks the next play command and the look of the buttons. A
 * successful start also sets a timer, whose ticks ask the device for the position and notice the
 * end.
 */
#include "dlg_mat_remote_play.h"

#include <decoder/stream_source.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <cstdio>
#include <string>

#include "decoder_boxes.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_REMOTE_PLAY, "远程回放", 600, 420, Units::Pixels, 0, {
  {0, Kind::Static, "解码通道", 20, 20, 70, 20, 0},
  {IDC_RP_DEC_CHAN, Kind::DropList, "", 95, 18, 100, 24, 0},
  {0, Kind::Static, "IP", 20, 55, 70, 20, 0},
  {IDC_RP_IP, Kind::Edit, "", 95, 53, 130, 22, 0},
  {0, Kind::Static, "端口", 240, 55, 50, 20, 0},
  {IDC_RP_PORT, Kind::Edit, "", 295, 53, 70, 22, 0},
  {0, Kind::Static, "通道号", 380, 55, 60, 20, 0},
  {IDC_RP_CHAN, Kind::Edit, "", 445, 53, 50, 22, 0},
  {0, Kind::Static, "用户名", 20, 85, 70, 20, 0},
  {IDC_RP_USER, Kind::Edit, "", 95, 83, 130, 22, 0},
  {0, Kind::Static, "密码", 240, 85, 50, 20, 0},
  {IDC_RP_PASSWORD, Kind::Password, "", 295, 83, 120, 22, 0},
  {IDC_RP_BY_NAME, Kind::Radio, "按名称回放", 20, 120, 110, 20, kGroup | kChecked},
  {IDC_RP_BY_TIME, Kind::Radio, "按时间回放", 140, 120, 110, 20, 0},
  {IDC_RP_FILE, Kind::Edit, "", 20, 150, 400, 22, 0},
  {0, Kind::Static, "开始时间", 20, 185, 70, 20, 0},
  {IDC_RP_START_DATE, Kind::Date, "", 95, 183, 120, 22, 0},
  {IDC_RP_START_TIME, Kind::Time, "", 225, 183, 100, 22, 0},
  {0, Kind::Static, "停止时间", 20, 215, 70, 20, 0},
  {IDC_RP_STOP_DATE, Kind::Date, "", 95, 213, 120, 22, 0},
  {IDC_RP_STOP_TIME, Kind::Time, "", 225, 213, 100, 22, 0},
  {IDC_RP_SET, Kind::Button, "设置", 440, 210, 100, 28, 0},
  {IDC_RP_SLIDER, Kind::Slider, "", 20, 255, 560, 28, 0},
  {IDC_RP_PLAY, Kind::Button, "播放", 20, 295, 70, 28, 0},
  {IDC_RP_STOP, Kind::Button, "停止", 95, 295, 70, 28, 0},
  {IDC_RP_SLOW, Kind::Button, "慢放", 170, 295, 70, 28, 0},
  {IDC_RP_FAST, Kind::Button, "快放", 245, 295, 70, 28, 0},
  {IDC_RP_NORMAL, Kind::Button, "正常", 320, 295, 70, 28, 0},
  {IDC_RP_SOUND_ON, Kind::Button, "声音开", 395, 295, 70, 28, 0},
  {IDC_RP_SOUND_OFF, Kind::Button, "声音关", 470, 295, 70, 28, 0},
  {IDC_RP_PROGRESS, Kind::Static, "", 20, 335, 560, 20, 0},
  {IDCANCEL, Kind::Button, "退出", 480, 375, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgMatRemotePlay, CDialog)
  ON_WM_TIMER()
  ON_WM_HSCROLL()
  ON_WM_DESTROY()
  ON_BN_CLICKED(IDC_RP_BY_NAME, OnRadioMode)
  ON_BN_CLICKED(IDC_RP_BY_TIME, OnRadioMode)
  ON_BN_CLICKED(IDC_RP_SET, OnBtnSet)
  ON_BN_CLICKED(IDC_RP_PLAY, OnBtnPlay)
  ON_BN_CLICKED(IDC_RP_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_RP_SLOW, OnBtnSlow)
  ON_BN_CLICKED(IDC_RP_FAST, OnBtnFast)
  ON_BN_CLICKED(IDC_RP_NORMAL, OnBtnNormal)
  ON_BN_CLICKED(IDC_RP_SOUND_ON, OnBtnSoundOn)
  ON_BN_CLICKED(IDC_RP_SOUND_OFF, OnBtnSoundOff)
END_MESSAGE_MAP()

namespace {

// Joins the day of one control and the clock time of another into six numbers: year, month, day,
// hour, minute, second. The date control's own time and the time control's own day are ignored.
void dateOf(const CDateTimeCtrl& date, const CDateTimeCtrl& time, uint32_t out[6]) {
  SYSTEMTIME d{}, t{};
  date.GetTime(&d);
  time.GetTime(&t);
  out[0] = d.wYear;
  out[1] = d.wMonth;
  out[2] = d.wDay;
  out[3] = t.wHour;
  out[4] = t.wMinute;
  out[5] = t.wSecond;
}

}  // namespace

CDlgMatRemotePlay::CDlgMatRemotePlay(CWnd* parent) : CDialog(IDD_DLG_MAT_REMOTE_PLAY, parent) {}

void CDlgMatRemotePlay::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_RP_DEC_CHAN, m_comboDecChan);
  DDX_Control(dx, IDC_RP_IP, m_editIP);
  DDX_Control(dx, IDC_RP_PORT, m_editPort);
  DDX_Control(dx, IDC_RP_CHAN, m_editChan);
  DDX_Control(dx, IDC_RP_USER, m_editUser);
  DDX_Control(dx, IDC_RP_PASSWORD, m_editPassword);
  DDX_Control(dx, IDC_RP_BY_NAME, m_radioByName);
  DDX_Control(dx, IDC_RP_BY_TIME, m_radioByTime);
  DDX_Control(dx, IDC_RP_FILE, m_editFile);
  DDX_Control(dx, IDC_RP_START_DATE, m_startDate);
  DDX_Control(dx, IDC_RP_START_TIME, m_startTime);
  DDX_Control(dx, IDC_RP_STOP_DATE, m_stopDate);
  DDX_Control(dx, IDC_RP_STOP_TIME, m_stopTime);
  DDX_Control(dx, IDC_RP_SLIDER, m_slider);
  DDX_Control(dx, IDC_RP_PLAY, m_btnPlay);
  DDX_Control(dx, IDC_RP_STOP, m_btnStop);
  DDX_Control(dx, IDC_RP_SLOW, m_btnSlow);
  DDX_Control(dx, IDC_RP_FAST, m_btnFast);
  DDX_Control(dx, IDC_RP_NORMAL, m_btnNormal);
  DDX_Control(dx, IDC_RP_SOUND_ON, m_btnSoundOn);
  DDX_Control(dx, IDC_RP_SOUND_OFF, m_btnSoundOff);
  DDX_Control(dx, IDC_RP_PROGRESS, m_progress);
}

BOOL CDlgMatRemotePlay::OnInitDialog() {
  // The base call comes first because it runs DoDataExchange, which ties the members to their
  // controls; the calls below need that.
  CDialog::OnInitDialog();
  char chan[32];
  SelectLangText(chan, "通道", "Chan");
  for (int i = 0; i < m_iDecChanNum; ++i) {
    CString item;
    // The list index is the offset from m_iStartChan, which decChan relies on: with a start of 1
    // and 4 channels the items read 1 to 4, and index 2 gives channel 3. Sorting or filtering the
    // items would break this.
    item.Format("%s %d", chan, m_iStartChan + i);
    m_comboDecChan.AddString(item);
  }
  // With no decode channels nothing gets selected and GetCurSel stays negative; 设置, send and
  // Progress each test for that.
  m_comboDecChan.SetCurSel(0);
  // One character less than the field, so that the text and its terminating zero both fit.
  m_editIP.LimitText(sizeof(m_play.sDVRIP) - 1);
  m_editUser.LimitText(sizeof(m_play.sUserName) - 1);
  m_editPassword.LimitText(sizeof(m_play.sPassword) - 1);
  m_editFile.LimitText(sizeof(m_play.sFileName) - 1);
  m_editPort.LimitText(5);
  m_editChan.LimitText(3);
  m_editPort.SetWindowText("8000");
  m_editChan.SetWindowText("1");
  m_editUser.SetWindowText("admin");
  if (g_pMainDlg) m_editPassword.SetWindowText(g_pMainDlg->settings().defaultDevicePassword.c_str());
  CTime now = CTime::GetCurrentTime();
  // The span offered at first is the whole of today, from 00:00:00 to 23:59:59.
  const CTime dayStart(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
  const CTime dayEnd(now.GetYear(), now.GetMonth(), now.GetDay(), 23, 59, 59);
  m_startDate.SetTime(dayStart);
  m_startTime.SetTime(dayStart);
  m_stopDate.SetTime(dayEnd);
  m_stopTime.SetTime(dayEnd);
  m_slider.SetRange(0, 100);
  m_radioByName.SetCheck(BST_CHECKED);
  // Setting the check from code sends no click, so the handler is called here to enable the file
  // name and disable the dates.
  OnRadioMode();
  startLook();
  return TRUE;
}

// Without a selection this gives the first channel, not an error, so callers that must not act
// then check the selection themselves.
DWORD CDlgMatRemotePlay::decChan() const {
  return static_cast<DWORD>(m_iStartChan + std::max(0, m_comboDecChan.GetCurSel()));
}

// m_playChan has a meaning only while m_flags.playing is set; a start therefore still goes to the
// channel chosen in the list.
DWORD CDlgMatRemotePlay::controlChan() const { return m_flags.playing ? m_playChan : decChan(); }

// Only the inputs of the chosen mode are enabled. The others keep their contents, so switching
// back and forth loses nothing.
void CDlgMatRemotePlay::OnRadioMode() {
  const BOOL byName = m_radioByName.GetCheck() == BST_CHECKED;
  m_editFile.EnableWindow(byName);
  for (CDateTimeCtrl* c : {&m_startDate, &m_startTime, &m_stopDate, &m_stopTime})
    c->EnableWindow(!byName);
}

// The buttons as before a start: play on, the rest off, the slider at 0 and off; the decode
// channel can be chosen again.
void CDlgMatRemotePlay::startLook() {
  m_comboDecChan.EnableWindow(TRUE);
  m_btnPlay.EnableWindow(TRUE);
  m_btnPlay.SetWindowText("播放");
  for (CButton* b : {&m_btnStop, &m_btnSlow, &m_btnFast, &m_btnNormal, &m_btnSoundOn, &m_btnSoundOff})
    b->EnableWindow(FALSE);
  m_slider.SetPos(0);
  m_slider.EnableWindow(FALSE);
}

// While a file plays, 解码通道 shows the channel that plays it: every command goes there.
void CDlgMatRemotePlay::playingLook() {
  m_comboDecChan.EnableWindow(FALSE);
  for (CButton* b : {&m_btnStop, &m_btnSlow, &m_btnFast, &m_btnNormal, &m_btnSoundOn, &m_btnSoundOff})
    b->EnableWindow(TRUE);
  m_slider.EnableWindow(TRUE);
  // The one button serves as start, pause and resume: its caption names what the next press does,
  // and m_flags must be updated before this runs.
  m_btnPlay.SetWindowText(m_flags.paused ? "播放" : "暂停");
}

void CDlgMatRemotePlay::OnBtnSet() {
  if (m_comboDecChan.GetCurSel() < 0) return;  // no decode channel: no action
  long port = 0, channel = 0;
  // The range check is what makes the narrowing below lossless: a port up to 65535 fits 16 bits,
  // and a channel up to 255 fits one byte.
  if (!decoder::parseNumber(decoder::windowText(m_editPort), 1, 65535, &port)) {
    client::langBox("非法的端口号!", "Invalid port!", this);
    return;
  }
  if (!decoder::parseNumber(decoder::windowText(m_editChan), 0, 255, &channel)) {
    client::langBox("非法的通道号!", "Invalid channel!", this);
    return;
  }
  // Starts zeroed, so the fields of the mode not chosen go out as zero: no file name when playing
  // by time, no times when playing by name.
  MVNET_MATRIX_REMOTE_PLAY r{};
  r.dwSize = sizeof(r);
  decoder::copyField(r.sDVRIP, decoder::windowText(m_editIP));
  r.wDVRPort = static_cast<uint16_t>(port);
  r.byChannel = static_cast<uint8_t>(channel);
  decoder::copyField(r.sUserName, decoder::windowText(m_editUser));
  decoder::copyField(r.sPassword, decoder::windowText(m_editPassword));
  if (m_radioByTime.GetCheck() == BST_CHECKED) {
    dateOf(m_startDate, m_startTime, r.StartTime);
    dateOf(m_stopDate, m_stopTime, r.StopTime);
    r.dwPlayMode = 1;
  } else {
    decoder::copyField(r.sFileName, decoder::windowText(m_editFile));
    r.dwPlayMode = 0;
  }
  if (!MVNET_MatrixSetRemotePlay(m_lLoginID, decChan(), &r)) {
    decoder::errorBox("MVNET_MatrixSetRemotePlay", this);
    return;
  }
  // Kept only after the device took it, so a refused setting leaves m_play, and with it the seek
  // rule in OnHScroll, as it was.
  m_play = r;
  if (m_timer) KillTimer(kRemotePlayTimer);
  m_timer = false;
  client::langBox("设置成功", "Set successfully", this);
}

// Returns true only when the device accepted the command. A missing channel fails silently and a
// refused command shows its error box, so callers just return on false.
bool CDlgMatRemotePlay::send(DWORD command, DWORD inValue) {
  if (m_comboDecChan.GetCurSel() < 0) return false;
  if (MVNET_MatrixSetRemotePlayControl(m_lLoginID, controlChan(), command, inValue, nullptr))
    return true;
  decoder::errorBox("MVNET_MatrixSetRemotePlayControl", this);
  return false;
}

void CDlgMatRemotePlay::OnBtnPlay() {
  // The command is chosen from the state before the press, and starting must be read before
  // afterCommand replaces m_flags; otherwise a first start could not be told from a resume.
  const auto c = decoder::commandFor(m_flags, decoder::PlayButton::PlayPause);
  const bool starting = !m_flags.playing;
  const bool ok = send(c.command, c.inValue);
  m_flags = decoder::afterCommand(m_flags, decoder::PlayButton::PlayPause, ok);
  if (!ok) return;
  // Taken while the list still shows the channel the start went to; from here on controlChan uses
  // it for each command until playing ends.
  if (starting) m_playChan = decChan();
  playingLook();
  // A pause or resume leaves the timer alone; only a fresh start sets it, with a tick every 2000
  // ms.
  if (starting) {
    SetTimer(kRemotePlayTimer, 2000);
    m_timer = true;
  }
}

void CDlgMatRemotePlay::OnBtnStop() {
  const bool ok = send(MVNET_PLAYSTOP, 0);
  m_flags = decoder::afterCommand(m_flags, decoder::PlayButton::Stop, ok);
  if (!ok) return;
  m_progress.SetWindowText("");
  // 停止 goes off with the rest: the keyboard it had goes to 播放, the button pressed next (the
  // next stop in the tab order would be 退出).
  const CWnd* focus = GetFocus();
  // Must be read before startLook, which disables 停止 and so can take the focus from it.
  const bool hadKeyboard = focus != nullptr && focus->m_hWnd == m_btnStop.m_hWnd;
  startLook();
  if (hadKeyboard) GotoDlgCtrl(&m_btnPlay);
  if (m_timer) KillTimer(kRemotePlayTimer);
  m_timer = false;
}

// These five leave m_flags and the buttons unchanged, and send reports its own failures, so the
// result is dropped.
void CDlgMatRemotePlay::OnBtnSlow() { send(MVNET_PLAYSLOW, 2); }
void CDlgMatRemotePlay::OnBtnFast() { send(MVNET_PLAYFAST, 2); }
void CDlgMatRemotePlay::OnBtnNormal() { send(MVNET_PLAYNORMAL, 0); }
void CDlgMatRemotePlay::OnBtnSoundOn() { send(MVNET_PLAYSTARTAUDIO, 0); }
void CDlgMatRemotePlay::OnBtnSoundOff() { send(MVNET_PLAYSTOPAUDIO, 0); }

void CDlgMatRemotePlay::OnHScroll(UINT code, UINT, CScrollBar*) {
  // A drag ends with TB_THUMBPOSITION and then TB_ENDTRACK, which also ends a click on the
  // channel or a key: one seek per move, at its release; till then the timer leaves the thumb.
  if (!m_slider.Scrolled(code)) return;
  // Seeking is by position in a file; a time span has none.
  if (!m_flags.playing || m_play.dwPlayMode != 0) return;
  send(MVNET_PLAYSETPOS, static_cast<DWORD>(m_slider.GetPos()));
}

// Works in two steps: the link state of m_playChan is read first, and the play status only if that
// read succeeded with a link value of at least 3. Otherwise st stays zeroed and stRead false, and
// progressOf judges from both results whether there is anything to show.
void CDlgMatRemotePlay::Progress() {
  if (!m_flags.playing || m_comboDecChan.GetCurSel() < 0) return;
  MVNET_MATRIX_DEC_CHAN_STATUS link{};
  link.dwSize = sizeof(link);
  const bool linkRead = MVNET_MatrixGetDecChanStatus(m_lLoginID, m_playChan, &link) != FALSE;
  MVNET_MATRIX_REMOTE_PLAY_STATUS st{};
  bool stRead = false;
  if (linkRead && link.dwIsLinked >= 3) {
    stRead = MVNET_MatrixGetRemotePlayStatus(m_lLoginID, m_playChan, &st) != FALSE;
    if (!stRead)
      std::fprintf(stderr, "Error: MVNET_MatrixGetRemotePlayStatus = %lu\n",
                   static_cast<unsigned long>(MVNET_GetLastError()));
  }
  switch (decoder::progressOf(m_flags, linkRead, link.dwIsLinked, stRead, st.dwPlayState)) {
    case decoder::Progress::Idle:
      return;
    case decoder::Progress::NotDecodingYet:
      std::fprintf(stderr, "解码尚未开始，请稍候!\n");
      return;
    case decoder::Progress::Shown:
    case decoder::Progress::Finished:
      break;
  }
  char line[128];
  std::snprintf(line, sizeof(line), "Pos: %u/%u  Time: %u/%u  Frame: %u", st.dwCurPlayPos,
                st.dwPlayLength, st.dwPlayedTime, st.dwTotalTime, st.dwCurFrame);
  m_progress.SetWindowText(line);
  const int pos = decoder::sliderPos(st.dwPlayedTime, st.dwTotalTime);
  // A negative result means there is no position to show, and the thumb stays where it is.
  if (pos >= 0) m_slider.ShowPos(pos);
  // The last position is written to the text before this test, and startLook does not clear it, so
  // the final numbers stay readable after the end; a stop by the user empties them.
  if (st.dwPlayState != MVNET_REMOTE_PLAY_FINISHED) return;
  // The state is reset before the box opens, since timer ticks can still arrive while it is up.
  m_flags = {};
  startLook();
  if (!m_boxOpen) {  // a tick while the box is up adds none
    m_boxOpen = true;
    client::langBox("回放结束", "Playback finished", this);
    m_boxOpen = false;
  }
}

void CDlgMatRemotePlay::OnTimer(UINT_PTR id) {
  if (id == kRemotePlayTimer) Progress();
}

// Enter is no way out: closing runs the stop first (退出 and Esc), and the form has no single
// action Enter could mean.
void CDlgMatRemotePlay::OnOK() {}

void CDlgMatRemotePlay::OnCancel() {
  // A failed stop shows its error box, but the dialog closes all the same.
  if (m_flags.playing) OnBtnStop();
  CDialog::OnCancel();
}

void CDlgMatRemotePlay::OnDestroy() {
  // Playback that ends by itself leaves the timer set, and OnCancel then runs no stop, so this is
  // where that timer is released.
  if (m_timer) KillTimer(kRemotePlayTimer);
  m_timer = false;
  CDialog::OnDestroy();
}
