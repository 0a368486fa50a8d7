// Voice talk, broadcast and the talk frame coder of the network library.
//
// A talk is one link to one audio channel (1 or 2) of a logged-in device. _V30 talks capture the
// PC microphone and play the device's audio themselves; _MR talks hand the device's 80-byte frames
// to the caller, who sends its own with MVNET_VoiceComSendData. A broadcast captures the
// microphone once and sends it to every channel added. A talk link that breaks raises
// MVNET_EXCEPTION_AUDIOEXCHANGE with the talk's handle.
#pragma once

#include <win/types.h>

#ifndef MVNET_API
#define MVNET_API extern "C" __attribute__((visibility("default")))
#endif

struct MVNET_MATRIX_DEVICE_STATUS;

// kind 0: audio captured on the PC; 1: audio from the device. For _V30 talks the data is mu-law
// (data type 0) or 16 kHz 16-bit PCM (data type 1); for _MR talks kind 1 gives 80-byte frames.
using MVNET_VOICEDATACALLBACK = void (*)(LONG voiceHandle, char* data, DWORD size, BYTE kind, void* user);
// The broadcast's captured audio, 16 kHz 16-bit PCM.
using MVNET_CLIENTAUDIOCALLBACK = void (*)(char* data, DWORD size, void* user);

constexpr DWORD MVNET_VOICE_FRAME_BYTES = 80;     // one _MR frame: 40 ms
constexpr DWORD MVNET_VOICE_PCM_FRAME_BYTES = 1280;  // what one frame codes: 640 samples at 16 kHz
constexpr DWORD MVNET_VOICE_MAX_FRAMES = 51;      // of one MVNET_VoiceComSendData
constexpr DWORD MVNET_VOICE_CHANNEL_BUSY = 25;    // the audio channel is held by another talk

MVNET_API LONG MVNET_StartVoiceCom_V30(LONG loginId, DWORD voiceChannel, BOOL needCallbackData,
                                       MVNET_VOICEDATACALLBACK callback, void* user);
MVNET_API LONG MVNET_StartVoiceCom_MR_V30(LONG loginId, DWORD voiceChannel, MVNET_VOICEDATACALLBACK callback,
                                          void* user);
// 1 to 51 whole 80-byte frames.
MVNET_API BOOL MVNET_VoiceComSendData(LONG voiceHandle, char* data, DWORD size);
// No callback of the talk runs after it returns (unless called from that callback).
MVNET_API BOOL MVNET_StopVoiceCom(LONG voiceHandle);
MVNET_API BOOL MVNET_SetVoiceComClientVolume(LONG voiceHandle, WORD volume);

MVNET_API BOOL MVNET_ClientAudioStart_V30(MVNET_CLIENTAUDIOCALLBACK callback, void* user);
MVNET_API BOOL MVNET_ClientAudioStop();
MVNET_API LONG MVNET_AddDVR_V30(LONG loginId, DWORD voiceChannel);
MVNET_API BOOL MVNET_DelDVR_V30(LONG voiceHandle);

// The talk frame coder: 1,280 bytes of 16 kHz PCM to one 80-byte frame and back. Handles come
// from a table; a released handle is refused.
MVNET_API void* MVNET_InitG722Encoder();
MVNET_API void* MVNET_InitG722Decoder(int sampleRate);
MVNET_API BOOL MVNET_EncodeG722Frame(void* encoder, unsigned char* in, unsigned char* out);
MVNET_API BOOL MVNET_DecodeG722Frame(void* decoder, unsigned char* in, unsigned char* out);
MVNET_API void MVNET_ReleaseG722Encoder(void* encoder);
MVNET_API void MVNET_ReleaseG722Decoder(void* decoder);

// A hardware decoder's state (its talk byte at offset 3364).
MVNET_API BOOL MVNET_MatrixGetDeviceStatus(LONG loginId, MVNET_MATRIX_DEVICE_STATUS* status);
