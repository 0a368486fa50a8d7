/*
 * Turns a decoder's ability record into the list of display outputs a dialog offers, and
 * translates resolution codes to and from their names. The device type decides the layout: type
 * 102 yields a single output, other types yield the VGA outputs followed by the BNC ones, and type
 * 28 appends three more. Picture modes and VGA resolutions come from the ability record, while two
 * of the type 28 outputs use fixed lists. A separate comparison names the display settings that
 * differ between two records.
 */
#include <decoder/display_outputs.h>

#include <cstring>

#include <algorithm>

namespace decoder {

namespace {

// The position in this table is the resolution code, so an entry inserted or moved renumbers those
// after it.
const char* const kResolutions[] = {
    "NOT_AVALIABLE",    "(VGA)SVGA_60HZ",   "(VGA)SVGA_75HZ",   "(VGA)XGA_60HZ",
    "(VGA)XGA_70HZ",    "(VGA)SXGA_60HZ",   "(VGA)720P_60HZ",   "(VGA)1080I_60HZ",
    "(VGA)1080P_30HZ",  "(VGA)UXGA_30HZ",   "(HDMI)XGA_60HZ",   "(HDMI)SXGA_60HZ",
    "(HDMI)SXGA2_60HZ", "(HDMI)720P_60HZ",  "(HDMI)720P_50HZ",  "(HDMI)1080I_60HZ",
    "(HDMI)1080I_50HZ", "(HDMI)1080P_25HZ", "(HDMI)1080P_30HZ", "(HDMI)1080P_50HZ",
    "(HDMI)1080P_60HZ", "(HDMI)UXGA_60HZ",  "(DVI)XGA_60HZ",    "(DVI)SXGA_60HZ",
    "(DVI)SXGA2_60HZ",  "(DVI)720P_60HZ",   "(DVI)720P_50HZ",   "(DVI)1080I_60HZ",
    "(DVI)1080I_50HZ",  "(DVI)1080P_25HZ",  "(DVI)1080P_30HZ",  "(DVI)1080P_50HZ",
    "(DVI)1080P_60HZ",  "(DVI)UXGA_60HZ"};
constexpr int kResolutionCount = sizeof(kResolutions) / sizeof(kResolutions[0]);

// Zero entries are unused places and are skipped wherever they stand: {1, 4, 0, 16} gives "1",
// "4", "16" and a maxMode of 16. With no mode at all, maxMode stays 0.
std::vector<std::string> modeItems(const uint8_t* modes, size_t n, int* maxMode) {
  std::vector<std::string> items;
  *maxMode = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!modes[k]) continue;
    items.push_back(std::to_string(modes[k]));
    *maxMode = std::max<int>(*maxMode, modes[k]);
  }
  return items;
}

// The index of a support flag is itself the resolution code, so flag 3 set to 1 offers
// "(VGA)XGA_60HZ".
std::vector<std::string> vgaResolutions(const MVNET_DECODER_ABILITY& a) {
  std::vector<std::string> items;
  for (int i = 0; i < 32; ++i)
    if (a.bySupportResolution[i] == 1) items.push_back(kResolutions[i]);
  return items;
}

const std::vector<std::string> kAllModes = {"1", "2", "4", "9", "16"};

}  // namespace

std::string resolutionName(int code) {
  return code >= 0 && code < kResolutionCount ? kResolutions[code] : std::string();
}

// The match is exact, so the short items of a type 28 output, such as "HDMI_720P", give nullopt.
std::optional<int> resolutionCode(const std::string& name) {
  for (int i = 0; i < kResolutionCount; ++i)
    if (name == kResolutions[i]) return i;
  return std::nullopt;
}

std::vector<DisplayOutput> displayOutputs(const MVNET_DECODER_ABILITY& a, int deviceType,
                                          size_t most, bool* clamped) {
  std::vector<DisplayOutput> out;
  const int first = a.byStartChan;
  if (deviceType == 102) {
    // One HDMI/DVI output, known to the library as the first VGA output.
    DisplayOutput o{"HDMI/DVI", static_cast<uint32_t>(first), static_cast<uint32_t>(first), {},
                    vgaResolutions(a), 0};
    o.modes = modeItems(a.byVGAWindowMode[0], 12, &o.maxMode);
    out.push_back(std::move(o));
  } else {
    // The cap keeps i within 0..7 when it picks a row of byVGAWindowMode, and keeps the VGA count
    // that next() subtracts equal to the entries really added.
    const int vga = std::min<int>(a.byVGANums, 8);
    for (int i = 0; i < vga; ++i) {
      DisplayOutput o{"VGA " + std::to_string(first + i), static_cast<uint32_t>(first + i),
                      static_cast<uint32_t>(first + i), {}, vgaResolutions(a), 0};
      o.modes = modeItems(a.byVGAWindowMode[i], 12, &o.maxMode);
      out.push_back(std::move(o));
    }
    // The caption counts from the start channel but the library's number counts from 9: with first
    // = 1, the second output reads "BNC 2" and is channel 10.
    for (int j = 0; j < a.byBNCNums; ++j) {
      DisplayOutput o{"BNC " + std::to_string(first + j), static_cast<uint32_t>(9 + j),
                      static_cast<uint32_t>(9 + j), {}, {}, 0};
      o.modes = modeItems(a.byBNCWindowMode, 4, &o.maxMode);
      out.push_back(std::move(o));
    }
    if (deviceType == 28) {
      // The library saves these three's records through the first decode channel's number; their
      // sub-windows it zooms on the numbers that follow the BNC outputs' (9 + the place after the VGA outputs).
      const auto next = [&] { return static_cast<uint32_t>(out.size() - vga + 9); };
      // next() runs before the entry is added, so it counts only what is already in the list. With
      // 2 VGA and 1 BNC outputs, HDMI gets 3 - 2 + 9 = 10, DVI 11 and the last BNC 12; reordering
      // these pushes changes the numbers.
      out.push_back({"HDMI", static_cast<uint32_t>(first), next(), kAllModes,
                     {"HDMI_720P", "HDMI_1080I", "HDMI_1080P"}, 16});
      out.push_back({"DVI", static_cast<uint32_t>(first), next(), kAllModes,
                     {"DVI_XGA", "DVI_SXGA", "DVI_720P", "DVI_1080I", "DVI_1080P", "DVI_UXGA"},
                     16});
      DisplayOutput bnc{"BNC", static_cast<uint32_t>(first), next(), {}, {"NOT_AVALIABLE"}, 0};
      bnc.modes = modeItems(a.byBNCWindowMode, 4, &bnc.maxMode);
      out.push_back(std::move(bnc));
    }
  }
  // Compared before the resize, which would hide that there were more.
  if (clamped) *clamped = out.size() > most;
  if (out.size() > most) out.resize(most);
  return out;
}

std::string unconfirmedFields(const MVNET_MATRIX_DISPLAY_CFG& stored, const MVNET_MATRIX_DISPLAY_CFG& shown) {
  // Captions follow this order, not the record's: a change of audio and window mode reads "音频开启,
  // 画面模式".
  const std::pair<bool, const char*> fields[] = {
      {stored.byAudio != shown.byAudio, "音频开启"},
      {stored.byVGAResolution != shown.byVGAResolution, "VGA分辨率"},
      {stored.dwWindowMode != shown.dwWindowMode, "画面模式"},
      {stored.byVedioFormat != shown.byVedioFormat, "视频制式"},
      {stored.byAudioWindowIdx != shown.byAudioWindowIdx, "音频子窗口"},
      {std::memcmp(stored.byJoinDecChan, shown.byJoinDecChan, sizeof(stored.byJoinDecChan)) != 0, "关联解码通道"},
  };
  std::string out;
  for (const auto& [differs, caption] : fields)
    if (differs) out += (out.empty() ? "" : ", ") + std::string(caption);
  return out;
}

}  // namespace decoder
