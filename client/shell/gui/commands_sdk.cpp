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

// Voice talk and broadcast are not served by this build of the network library: these fail as
// the library does for a handle it cannot serve.
BOOL setVoiceComClientVolume(LONG, WORD) { return FALSE; }
BOOL stopVoiceCom(LONG) { return FALSE; }
BOOL clientAudioStop() { return FALSE; }

}  // namespace commands_sdk
