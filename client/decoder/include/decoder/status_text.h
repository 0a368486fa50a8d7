// The words the decoder status dialogs show for a decoder's codes.
#pragma once

#include <cstdint>
#include <string>

namespace decoder {

// Stream type 0 "Unknown", 1 "ORV 264", 2 "Standard 264", 3 "MPEG4", else empty.
std::string streamTypeText(uint8_t v);
// Packing 0 "Unknown", 1 "ORV", 7 "TS", 8 "PS", 9 "RTP", else empty.
std::string packingText(uint8_t v);
// Frame-rate code: 51 "1/2" .. 54 "1/16", else the number.
std::string frameRateText(uint8_t v);
// 1 "NTSC", 2 "PAL", else "NULL".
std::string videoStandardText(uint8_t v);
// Rows of the sub-window list of output `selection` (VGA outputs first): 16 for a VGA output,
// 4 for a BNC output, 0 without a selection.
int subWindowRows(int selection, int vgaCount);

}  // namespace decoder
