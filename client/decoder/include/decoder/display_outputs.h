// A decoder's display outputs as the display-channel dialog lists them, and the names of the
// resolution codes.
#pragma once

#include <MVNetSDK.h>

#include <optional>
#include <string>
#include <vector>

namespace decoder {

// The name of resolution code 0..33 ("NOT_AVALIABLE", "(VGA)SVGA_60HZ", ...), empty for others.
std::string resolutionName(int code);
// The code of a name in the table, nullopt for a text that is none of them.
std::optional<int> resolutionCode(const std::string& name);

struct DisplayOutput {
  std::string item;          // the combo's text
  uint32_t displayChannel;   // the library's number of the output: its record is read and saved there
  uint32_t controlChannel;   // where its sub-windows are zoomed and restored
  std::vector<std::string> modes;        // picture-mode items
  std::vector<std::string> resolutions;  // resolution items; empty: the combo is disabled
  int maxMode = 0;           // sub-windows offered
};

// The outputs of a decoder of `deviceType` with `ability`, at most `most` of them (*clamped says
// whether there were more).
std::vector<DisplayOutput> displayOutputs(const MVNET_DECODER_ABILITY& ability, int deviceType,
                                          size_t most, bool* clamped);

// The captions of the fields in which `shown` (the record as 确定 would make it) differs from
// `stored`, joined by ", "; empty when they are the same.
std::string unconfirmedFields(const MVNET_MATRIX_DISPLAY_CFG& stored, const MVNET_MATRIX_DISPLAY_CFG& shown);

}  // namespace decoder
