#include "commands_sdk.h"

namespace commands_sdk {

// This build of the network library does not serve library decode, talk or the decoder card:
// every call fails as the library does for a handle it cannot serve.
BOOL clientSetVideoEffect(LONG, DWORD, DWORD, DWORD, DWORD) { return FALSE; }
BOOL setVoiceComClientVolume(LONG, WORD) { return FALSE; }
BOOL capturePicture(LONG, const char*) { return FALSE; }
BOOL capturePictureCard(LONG, const char*) { return FALSE; }
BOOL stopVoiceCom(LONG) { return FALSE; }
BOOL clientAudioStop() { return FALSE; }

}  // namespace commands_sdk
