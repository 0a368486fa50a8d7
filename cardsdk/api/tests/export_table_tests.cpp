// The shared library's dynamic symbol table holds exactly the card library's exports, each one
// resolvable by name.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The table an application binds against, written out here on its own.
const char* const kTable[] = {
    "InitDSPs", "DeInitDSPs", "ResetDSP", "GetTotalDSPs", "GetTotalChannels", "ChannelOpen", "ChannelClose",
    "RegisterStreamReadCallback", "RegisterMessageNotifyHandle", "RegisterMessageNotifyHandleEx",
    "SetupNotifyThreshold", "ReadStreamData", "RegisterImageStreamCallback", "SetImageStream", "SetImageStreamEx",
    "GetDataAbsoluteTime", "GetFramesStatistics",
    "SetStreamType", "GetStreamType", "StartVideoCapture", "StopVideoCapture", "SetEncoderPictureFormat",
    "SetVideoStandard", "SetIBPMode", "SetDefaultQuant", "SetupBitrateControl", "SetBitrateControlMode",
    "SetVideoPara", "GetVideoPara", "CaptureIFrame", "SetAudioPreview",
    "StartVideoPreview", "StartVideoPreviewEx", "StopVideoPreview", "StopVideoPreviewEx", "RegisterDrawFun",
    "StopRegisterDrawFun", "SetOverlayColorKey", "SetPreviewOverlayMode", "RestoreOverlay",
    "StartMotionDetection", "StopMotionDetection", "SetupMotionDetection", "AdjustMotionDetectPrecision",
    "MotionAnalyzer",
    "SetOsd", "SetOsdDisplayMode", "SetOsdDisplayModeEx", "SetDefaultDisplayLanguage", "SetLogo",
    "SetLogoDisplayMode", "StopLogo", "SetupMask", "StopMask", "SetDefaultDisplayPicture",
    "GetOriginalImage", "GetOriginalImageEx", "GetJpegImage", "GetJpegImageFile", "SaveYUVToBmpFile",
    "LoadYUVFromBmpFile",
    "GetSDKVersion", "GetCapability", "GetLastErrorNum", "GetSoundLevel", "GetVideoSignal", "GetAudioSignalStates",
    "CheckBlankedVideoSignal", "CheckBlankedAudioSignal", "GetBoardInfo", "GetBoardInfoEx", "GetSystemBoardInfo",
    "SetupDateTime", "GetSubChannelStreamType", "SetupSubChannel", "SetSubEncoderPictureFormat",
    "StartSubVideoCapture", "StopSubVideoCapture", "WatchDogFeed", "WatchDogSetTimeout", "SetInputVideoPosition",
    "SetVideoAutoReduce", "SetVideoClip", "RegisterLogRecordCallback", "RegisterStreamDirectReadCallback",
    "GetInputStatus", "DetectBlackScreen", "DetectVolume", "BeginDetectBlackScreen", "StopDetectBlackScreen",
    "BeginDetectFrozenScreen", "StopDetectFrozenScreen", "BeginDetectVolume", "StopDetectVolume",
    "SetDetectBlackScreenThreshold", "SetVideoFilter", "SetVideoNightFilter", "SetVideoSharp", "SetVideoZoomIn",
};

// Defined, globally visible functions in the file's dynamic symbol table.
std::set<std::string> definedFunctions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  // A file that cannot be opened leaves f empty and ends here. The caller then gets an empty set
  // and reports every name of the table as missing.
  if (f.size() < sizeof(Elf64_Ehdr)) return out;
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  // The structures used below are the 64-bit layouts, so a file of another class yields no names
  // at all.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
  // The whole section header table has to lie inside the file before it is copied out. With
  // 64-byte headers, 30 sections need 1920 bytes from e_shoff on.
  if (eh.e_shoff + uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr) > f.size()) return out;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), f.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& s : sections) {
    // For a dynamic symbol section, sh_link is the index of the string table that holds its names;
    // it is checked here because it indexes sections on the next line.
    if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strtab = sections[s.sh_link];
    if (s.sh_offset + s.sh_size > f.size() || strtab.sh_offset + strtab.sh_size > f.size()) return out;
    // Only whole entries are read. With 24-byte symbols and a section size of 50, the entries at 0
    // and 24 are taken and the last 2 bytes ignored.
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, f.data() + s.sh_offset + at, sizeof sym);
      const int bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
      // Undefined entries are what the library imports, not what it offers. Weak functions count
      // as well as global ones, so an inline or template function that leaks out shows up as an
      // extra; exported data objects are not looked at.
      if (sym.st_shndx == SHN_UNDEF || type != STT_FUNC || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT || sym.st_name >= strtab.sh_size) continue;
      // The name runs from st_name to its terminating zero. A name that occurs twice is kept once.
      out.insert(std::string(f.data() + strtab.sh_offset + sym.st_name));
    }
  }
  return out;
}

TEST(CardExportTable, DynamicSymbolsAreExactlyTheTable) {
  const std::set<std::string> want(std::begin(kTable), std::end(kTable));
  // The set drops repeats, so a smaller size means a repeated name, which the comparisons below
  // could not notice.
  ASSERT_EQ(want.size(), std::size(kTable)) << "a name listed twice";
  const auto got = definedFunctions(QX_LIBRARY_PATH);
  std::vector<std::string> missing, extra;
  // Both inputs must be sorted, which iterating a std::set provides. With A and B wanted and B and
  // C found, A is missing and C is extra.
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "not in the table: " << testing::PrintToString(extra);

  // RTLD_NOW resolves every function reference during the load, so an unresolved one fails here
  // and not at a later call.
  void* h = ::dlopen(QX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << ::dlerror();
  // A lookup through a handle also searches the library's dependencies, so it is the comparison
  // above that shows the names are defined in this library itself.
  for (const char* name : kTable) EXPECT_NE(::dlsym(h, name), nullptr) << name;
  EXPECT_EQ(::dlclose(h), 0);
}

}  // namespace
