// TamCard: the decoder card's library. A simulated card: display channels with regions, decode
// channels routed to them, and streams that decode the card family's StreamFrames behind the
// 40-byte stream header. Every call returns 0 for success or a nonzero error, except
// HW_InputData, whose positive result is the number of bytes taken.
#pragma once

#include <win/types.h>

#define TAMCARD_API extern "C" __attribute__((visibility("default")))

// Errors.
constexpr int TAMCARD_OK = 0;
constexpr int TAMCARD_BAD_CHANNEL = 1;   // a channel or region number the card lacks
constexpr int TAMCARD_BAD_HANDLE = 2;    // no such open stream
constexpr int TAMCARD_BAD_ARGUMENT = 3;
constexpr int TAMCARD_ORDER = 4;         // e.g. playing before the stream is opened
constexpr int TAMCARD_BAD_HEADER = 5;    // not a stream header this card plays
constexpr int TAMCARD_BUSY = 6;          // the decode channel has a stream open already
constexpr int TAMCARD_NO_DISPLAY = 7;    // the screen cannot be reached
constexpr int TAMCARD_NO_SOUND = 8;      // the computer's sound output cannot be opened

constexpr UINT TAMCARD_NTSC = 1;
constexpr UINT TAMCARD_PAL = 2;
constexpr UINT TAMCARD_MAX_REGIONS = 16;

// One region of a display channel (24 bytes).
struct REGION_PARAM {
  UINT left, top, width, height;
  UINT color;
  UINT param;
};
static_assert(sizeof(REGION_PARAM) == 24);

// Where a stream is shown (24 bytes): on screen (at the rectangle, screen coordinates), on the
// card's video output (the display-channel region its decode channel is routed to), or both.
struct DISPLAY_PARA {
  LONG showOnScreen;
  LONG toVideoOutput;
  LONG left, top, width, height;
};
static_assert(sizeof(DISPLAY_PARA) == 24);

// The card's picture on the computer's screen, as its overlay shows it: a stream shown on screen
// (HW_SetDisplayPara) appears at its rectangle, in the client coordinates of this window, in the
// window that lies there over it (the largest one lying within the rectangle, as a preview window
// placed at the stream's place), or in this window where none does. Called again it replaces the
// window; colorKey is kept for the overlay and not applied.
TAMCARD_API int HW_InitDirectDraw(HWND window, COLORREF colorKey);
// Ends the on-screen picture (streams go on decoding and feeding the video outputs).
TAMCARD_API int HW_ReleaseDirectDraw();
// The on-screen picture: cleared (the windows it showed in show themselves until the streams'
// next pictures), shown again from each stream's last picture, and restored after a display
// change lost its surfaces (shown again then; nothing is done while nothing was lost). Each fails
// with TAMCARD_ORDER before HW_InitDirectDraw.
TAMCARD_API int HW_ClearSurface();
TAMCARD_API int HW_RefreshSurface();
TAMCARD_API int HW_RestoreSurface();

// Display channels of the card.
TAMCARD_API int GetDisplayChannelCount();
// Decode channels of the card.
TAMCARD_API int GetDecodeChannelCount();
TAMCARD_API int SetDisplayStandard(UINT displayChannel, UINT standard);
// Replaces the display channel's regions with count records (1..TAMCARD_MAX_REGIONS).
TAMCARD_API int SetDisplayRegion(UINT displayChannel, UINT count, REGION_PARAM* regions,
                                 UINT reserved);
// Routes a decode channel's picture to a region of a display channel (open) or away from it.
TAMCARD_API int SetDecoderVideoExtOutput(UINT decodeChannel, UINT port, BOOL open,
                                         UINT displayChannel, UINT displayRegion, UINT reserved);

// Streams: open one on a decode channel (the stream's handle is that channel's number), then
// header, display place, play, data.
TAMCARD_API int HW_ChannelOpen(LONG decodeChannel, LONG* stream);
TAMCARD_API int HW_SetStreamOpenMode(LONG stream, ULONG bufferSeconds);
TAMCARD_API int HW_OpenStream(LONG stream, BYTE* header, DWORD length);
TAMCARD_API int HW_SetDisplayPara(LONG stream, DISPLAY_PARA* para);
TAMCARD_API int HW_Play(LONG stream);
// Takes StreamFrame bytes in pieces of any size; returns length when taken, 0 or less otherwise.
TAMCARD_API int HW_InputData(LONG stream, BYTE* data, DWORD length);
// The second data kind, taken the same way; 0 for success.
TAMCARD_API int HW_InputVideoData(LONG stream, BYTE* data, DWORD length);
TAMCARD_API int HW_Stop(LONG stream);
// Closes the stream and frees its decode channel (the handle is gone afterwards).
TAMCARD_API int HW_CloseStream(LONG stream);

// Pictures: the size and a copy of the last picture a stream decoded (as shown), and BMP files
// of such copies.
TAMCARD_API int HW_GetPictureSize(LONG stream, ULONG* width, ULONG* height);
// YV12: the Y plane, then V, then U; size must hold width x height x 3 / 2 bytes.
TAMCARD_API int HW_GetYV12Image(LONG stream, BYTE* buffer, ULONG size);
// Writes a YV12 picture as a 24-bit BMP file (Windows path or host path).
TAMCARD_API int HW_ConvertToBmpFile(BYTE* image, ULONG size, ULONG width, ULONG height,
                                    char* fileName, ULONG reserved);

// Sound: a decode channel's audio to one of the card's audio outputs (decode channels / 2 of
// them), and a stream's audio to the computer's speakers (preview) at a 16-bit volume.
TAMCARD_API int SetDecoderAudioOutput(UINT decodeChannel, BOOL open, UINT outputChannel);
TAMCARD_API int HW_SetAudioPreview(LONG stream, BOOL enable);
TAMCARD_API int HW_SetVolume(LONG stream, ULONG volume);
