#include "commands_sdk.h"

#include <MVNetSDK.h>
#include <dlfcn.h>

#include <string>

namespace commands_sdk {

namespace {
// Voice talk, broadcast and passive decoding are later parts of the network library: they are
// looked up by name, so a library that does not carry them yet fails the call as it does for a
// handle it cannot serve, and one that does is called.
template <typename Fn>
Fn libraryCall(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}
}  // namespace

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
  auto fn = libraryCall<BOOL (*)(LONG, WORD)>("MVNET_SetVoiceComClientVolume");
  return fn != nullptr && fn(voiceHandle, volume);
}

BOOL stopVoiceCom(LONG voiceHandle) {
  auto fn = libraryCall<BOOL (*)(LONG)>("MVNET_StopVoiceCom");
  return fn != nullptr && fn(voiceHandle);
}

BOOL clientAudioStop() {
  auto fn = libraryCall<BOOL (*)()>("MVNET_ClientAudioStop");
  return fn != nullptr && fn();
}

BOOL matrixStopPassiveDecode(LONG passiveHandle) {
  auto fn = libraryCall<BOOL (*)(LONG)>("MVNET_MatrixStopPassiveDecode");
  return fn != nullptr && fn(passiveHandle);
}

}  // namespace commands_sdk
