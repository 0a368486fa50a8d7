// What the card library and the card's processor program agree on: the parameter block's size
// and the fields one side writes for the other, and the sizes of the named shared areas. Both
// sides include this one header, so neither can drift from the other.
#pragma once

#include <cstdint>

namespace qxcard {

// The parameter block the program announces (message 1005); the host refuses a smaller one.
constexpr uint32_t kParamBlockSize = 2884;

// Parameter-block fields (byte offsets, 32-bit little-endian words unless said otherwise).
constexpr uint32_t kBlockPreviewAddress = 2824;  // DSP address of the channel's picture area
constexpr uint32_t kBlockPreviewFormat = 2828;   // pixel-format code of that area
constexpr uint32_t kBlockPreviewSize = 2832;     // picture size the program draws
constexpr uint32_t kBlockFullD1 = 2836;          // 1: the 704 x 576 cut of the full picture
constexpr uint32_t kBlockBoardIdLength = 2840;   // length of the board ID text that follows
constexpr uint32_t kBlockBoardId = 2844;
constexpr uint32_t kBoardIdMax = 40;

// The named shared areas the host creates in the DSP's pool.
constexpr uint32_t kMsgSyncSize = 80;       // "MsgSyncID": the per-kind ready flags
constexpr uint32_t kMotionSize = 1642;      // "MotionDetectMem"
constexpr uint32_t kVideoBitsSize = 102416; // "VideoBitsMem": one coded picture
constexpr uint32_t kPreviewSize = 644;      // "PreviewMem"
constexpr uint32_t kAudioBitsSize = 2048;   // "AudioBitsMem": one group of audio frames

constexpr uint32_t kMaxMotionBlocks = 408;    // motion records in "MotionDetectMem"
constexpr uint32_t kAudioFramesPerGroup = 2;  // audio frames in "AudioBitsMem"
constexpr uint32_t kLogoBufferSize = 16384;   // the program's logo buffer (command 13)

}  // namespace qxcard
