/*
 * Maps status codes to display text by fixed lookups that keep no state; codes without a name give
 * an empty text, the plain number or "NULL", depending on the function.
 */
#include <decoder/status_text.h>

namespace decoder {

std::string streamTypeText(uint8_t v) {
  switch (v) {
    case 0: return "Unknown";
    case 1: return "ORV 264";
    case 2: return "Standard 264";
    case 3: return "MPEG4";
    default: return {};
  }
}

std::string packingText(uint8_t v) {
  switch (v) {
    case 0: return "Unknown";
    case 1: return "ORV";
    case 7: return "TS";
    case 8: return "PS";
    case 9: return "RTP";
    default: return {};
  }
}

std::string frameRateText(uint8_t v) {
  switch (v) {
    case 51: return "1/2";
    case 52: return "1/4";
    case 53: return "1/8";
    case 54: return "1/16";
    default: return std::to_string(v);
  }
}

std::string videoStandardText(uint8_t v) {
  return v == 1 ? "NTSC" : v == 2 ? "PAL" : "NULL";
}

// VGA outputs take the first positions: with vgaCount 2, selection 1 gives 16 rows and selection 2
// gives 4.
int subWindowRows(int selection, int vgaCount) {
  if (selection < 0) return 0;
  return selection < vgaCount ? 16 : 4;
}

}  // namespace decoder
