// The main window's and the PTZ pane's calls into the network library's live-view and talk
// extras, gathered in one place. Each returns what the library call returned.
#pragma once

#include <win/types.h>

namespace commands_sdk {

BOOL clientSetVideoEffect(LONG realHandle, DWORD brightness, DWORD contrast, DWORD saturation,
                          DWORD hue);
BOOL capturePicture(LONG realHandle, const char* file);
BOOL capturePictureCard(LONG realHandle, const char* file);
BOOL setVoiceComClientVolume(LONG voiceHandle, WORD volume);
BOOL stopVoiceCom(LONG voiceHandle);
BOOL clientAudioStop();
BOOL matrixStopPassiveDecode(LONG passiveHandle);

}  // namespace commands_sdk
