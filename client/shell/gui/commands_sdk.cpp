#include "commands_sdk.h"

#include <MVNetSDK.h>

#include <string>

namespace commands_sdk {

BOOL clientSetVideoEffect(LONG handle, DWORD b, DWORD c, DWORD s, DWORD h) {
  return MVNET_ClientSetVideoEffect(handle, b, c, s, h);
}

BOOL capturePicture(LONG handle, const char* file) {
  std::string name = file ? file : "";
  return MVNET_CapturePicture(handle, name.data());
}

BOOL capturePictureCard(LONG handle, const char* file) {
  std::string name = file ? file : "";
  return MVNET_CapturePicture_Card(handle, name.data());
}

BOOL setVoiceComClientVolume(LONG voiceHandle, WORD volume) {
  return MVNET_SetVoiceComClientVolume(voiceHandle, volume);
}

BOOL stopVoiceCom(LONG voiceHandle) { return MVNET_StopVoiceCom(voiceHandle); }

BOOL clientAudioStop() { return MVNET_ClientAudioStop(); }

}  // namespace commands_sdk
