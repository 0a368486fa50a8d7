// What the playback pages do alike on a playback handle of the network library: the play
// button's pause / resume / normal speed, sound, volume, capture, saving the stream, the start
// of a playback by time and its position timer. Each logs as the pages always have.
#pragma once

#include <mfc/mfc.h>
#include <MVNetSDK.h>

#include <functional>
#include <initializer_list>
#include <optional>

namespace client::playback {

// The play button on a running playback: resume when paused, back to normal speed after a
// step or a speed change, else pause (then a repaint of the held picture when `refresh`).
enum class PlayPress { Resumed, Normal, Paused, Failed };
PlayPress pressPlay(LONG handle, int deviceIndex, bool paused, bool stepOrSpeed, bool refresh);

// The name of channel `channelIndex` of a device ("" when there is none).
const char* channelNameOf(int deviceIndex, int channelIndex);

// Sound on or off: the new state, or nullopt when the library refused (logged at 2).
std::optional<bool> switchSound(LONG handle, int deviceIndex, bool on, const char* channelName);
// Volume from a slider position 0..100 (x 655).
void sendVolume(LONG handle, int deviceIndex, int position, const char* channelName);
// One BMP of the shown picture: "<pictureDir>\<channel>_<tick count>.bmp".
void capturePicture(LONG handle, int deviceIndex, int channelNumber);
// Saving the stream after a save-as dialog ("Savefile.mp4"); Cancel saves nothing. True when
// saving started; a refusal shows "文件保存失败".
bool saveStream(CWnd& page, LONG handle, int deviceIndex);
// Ends saving with its box.
void stopSaving(CWnd& page, LONG handle);

// Starts a playback of the span in `window` with sound at half volume (`volume` then at 50) and
// the page's timer 12 every 5 s: the handle, or -1 after "远程回放失败". *sound tells whether
// sound came on.
LONG startPlayByTime(CWnd& page, LONG loginId, int deviceIndex, int channelNumber, DEVICE_TIME start,
                     DEVICE_TIME stop, HWND window, CSliderCtrl& volume, BOOL* sound);
// A tick of timer 12 on a playback by time: the position logged; at 100 % (or above it, a break)
// `stop` ends the playback, then a box tells which of the two it was.
void tickPlayByTime(CWnd& page, LONG handle, int deviceIndex, const std::function<void()>& stop);

// The play controls of a page playing by time: `others` usable only while playing, the sound
// and play buttons' texts by state, the play button off before the first playback, and the
// volume slider usable while playing.
void showSpanControls(bool first, bool playing, bool sound, std::initializer_list<CWnd*> others,
                      CButton& play, CButton& soundButton, CSliderCtrl& volume);

}  // namespace client::playback
