/*
 * Lays out the displays of a decoder card in pairs. In pair k, display 2k shows decoder channels
 * 4k to 4k+3 in quarters, and display 2k+1 shows channel 4k over the whole picture. With four
 * displays, pair 1 puts channels 4 to 7 on display 2 and channel 4 on display 3. An odd last
 * display is left alone, and a failed region call is logged without ending the setup.
 */
#include <shell/decode_card.h>

namespace client {

CardStandard CardStandardFor(int cardStandard) {
  if (cardStandard != 0) return {TAMCARD_NTSC, 704, 480};
  return {TAMCARD_PAL, 704, 576};
}

// For i = 3 the three bytes are 48, 24 and 3, giving 0x301803.
UINT CardRegionColour(UINT i) { return ((16 * i) % 256) * 65536 + ((8 * i) % 256) * 256 + i; }

void SetupCardDisplays(int cardStandard, const std::function<void(int, const char*)>& log) {
  const CardStandard st = CardStandardFor(cardStandard);
  const int displays = GetDisplayChannelCount();
  if (displays < 2) return;
  const UINT qw = st.width / 2, qh = st.height / 2;
  for (UINT k = 0; k < static_cast<UINT>(displays / 2); ++k) {
    const UINT quad = 2 * k, full = 2 * k + 1;
    SetDisplayStandard(quad, st.value);
    REGION_PARAM quarters[4];
    const UINT corners[4][2] = {{0, 0}, {qw, 0}, {0, qh}, {qw, qh}};
    for (UINT i = 0; i < 4; ++i)
      quarters[i] = {corners[i][0], corners[i][1], qw, qh, CardRegionColour(i), 0};
    if (SetDisplayRegion(quad, 4, quarters, 0) != 0 && log)
      log(2, st.value == TAMCARD_NTSC ? "SetDisplayRegion!" : "SetDisplayRegion failed!");
    for (UINT j = 0; j < 4; ++j) SetDecoderVideoExtOutput(4 * k + j, 0, TRUE, quad, j, 0);
    SetDisplayStandard(full, st.value);
    REGION_PARAM whole = {0, 0, st.width, st.height, CardRegionColour(0), 0};
    if (SetDisplayRegion(full, 1, &whole, 0) != 0 && log) log(2, "SetDisplayRegion failed!");
    SetDecoderVideoExtOutput(4 * k, 1, TRUE, full, 0, 0);
  }
}

}  // namespace client
