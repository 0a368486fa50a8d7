// The shared library exports exactly its table, and every ordinal resolves to its function.
#include <gtest/gtest.h>

#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <win/module.h>

namespace {

// The table as the library's callers know it: ordinal n is kNames[n - 1].
const char* const kNames[] = {
    "InitDDraw", "RealeseDDraw", "OpenFile", "CloseFile", "Play", "Stop", "Pause", "Fast", "Slow", "OneByOne",
    "SetPlayPos", "GetPlayPos", "SetFileEndMsg", "SetVolume", "StopSound", "PlaySound", "OpenStream", "InputData",
    "CloseStream", "GetCaps", "GetFileTime", "GetPlayedTime", "GetPlayedFrames", "CaptureImage", "SetDecCallBack",
    "SetDisplayCallBack", "ConvertToBmpFile", "GetFileTotalFrames", "GetCurrentFrameRate", "GetPlayedTimeEx",
    "SetPlayedTimeEx", "GetCurrentFrameNum", "SetStreamOpenMode", "GetFileHeadLength", "GetSdkVersion",
    "GetLastError", "RefreshPlay", "SetOverlayMode", "GetPictureSize", "SetPicQuality", "PlaySoundShare",
    "StopSoundShare", "GetStreamOpenMode", "GetOverlayMode", "GetColorKey", "GetVolume", "GetPictureQuality",
    "GetSourceBufferRemain", "ResetSourceBuffer", "SetSourceBufCallBack", "ResetSourceBufFlag", "SetDisplayBuf",
    "GetDisplayBuf", "OneByOneBack", "SetFileRefCallBack", "SetCurrentFrameNum", "GetKeyFramePos",
    "GetNextKeyFramePos", "ThrowBFrameNum", "SetDisplayType", "GetDisplayType", "SetDecCBStream",
    "SetDisplayRegion", "RefreshPlayEx", "GetRefValue", "SetRefValue", "OpenStreamEx", "CloseStreamEx",
    "InputVideoData", "InputAudioData", "RigisterDrawFun", "SetTimerType", "GetTimerType", "ResetBuffer",
    "GetBufferValue", "AdjustWaveAudio", "SetVerifyCallBack", "SetAudioCallBack", "SetEncTypeChangeCallBack",
    "SetColor", "GetColor", "CaptureImageEx", "SetPlayedTime", "SetFileHeadSize", "SetPlayPosEx",
    "SetFileFrameIndex", "SetCurrentFrameNumEx", "GetAbsoluteTime", "GetJpegImageFile", "BackFast",
    "SetBackFastEndMsg", "SetAutoFast", "SetMotionPara", "SetMotionDetect", "SetWaitVerticalBlank",
    "SetStreamBufCallBack", "SetFileEndMsgEx", "SetVideoCodec", "GetFileLength", "GetPlayedLength",
    "SetMaxHighQuality", "GetForamtInfo", "SaveToFile", "SaveToFileEx", "GetPlayerHandle", "GetPlayerHandleEx",
};
// The table runs from ordinal 1 to 106. The range check on 107 further down is a literal that
// relies on this count, so both change together.
static_assert(std::size(kNames) == 106);

// The ordinal must lie in 1 to 106, since nothing here checks it: 1 reads kNames[0] and gives
// "QXPlay_InitDDraw", while 0 would wrap the unsigned index.
std::string fullName(unsigned ordinal) { return std::string("QXPlay_") + kNames[ordinal - 1]; }

// Names of the defined global symbols in a shared object's dynamic symbol table.
std::set<std::string> dynamicExports(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that could not be opened reads as empty and also ends here. The empty set then fails
  // the comparison in the test instead of crashing it.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  // The walk goes through the section headers, not the program headers, so the library has to keep
  // its section table for its exports to be found.
  auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    // For a symbol table section, sh_link is the index of the string table that its st_name
    // offsets point into.
    const char* strtab = file.data() + sh[sh[i].sh_link].sh_offset;
    auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
    size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is the reserved null symbol.
    for (size_t k = 1; k < count; ++k) {
      unsigned bind = ELF64_ST_BIND(syms[k].st_info);
      // Undefined entries are what the library imports from others. Weak definitions count as
      // exports because the dynamic loader resolves them as it does global ones.
      if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      names.insert(strtab + syms[k].st_name);
    }
  }
  return names;
}

class ExportTable : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. A failed load leaves the handle null, which the
  // tests that look functions up assert on first.
  static void SetUpTestSuite() { module_ = LoadLibrary(QXPLAY_LIBRARY_PATH); }
  // The library stays loaded, as its callers keep it: unloading it would unload a dependency
  // whose one-time start-up allocation then reads as leaked.
  static HMODULE module_;
};
HMODULE ExportTable::module_ = nullptr;

TEST_F(ExportTable, LibraryExportsExactlyTheTable) {
  std::set<std::string> expected;
  for (unsigned n = 1; n <= std::size(kNames); ++n) expected.insert(fullName(n));
  // Set equality fails both ways: on a table name the library lacks, and on an extra symbol that
  // leaks out of it.
  EXPECT_EQ(dynamicExports(QXPLAY_LIBRARY_PATH), expected);
}

TEST_F(ExportTable, EveryOrdinalResolvesToItsNamedFunction) {
  ASSERT_NE(module_, nullptr);
  for (unsigned n = 1; n <= std::size(kNames); ++n) {
    FARPROC byName = GetProcAddress(module_, fullName(n).c_str());
    // MAKEINTRESOURCE carries the number in the pointer value itself, which is how GetProcAddress
    // tells an ordinal from a name.
    FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCE(n));
    // Checked before the comparison, because two failed lookups would both be null and compare
    // equal.
    ASSERT_NE(byName, nullptr) << fullName(n);
    EXPECT_EQ(byOrdinal, byName) << "ordinal " << n << " " << fullName(n);
  }
  // Numbers just outside the table, one below its first ordinal and one past its last, must
  // resolve to nothing.
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCE(0)), nullptr);
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCE(107)), nullptr);
}

// The stream client binds these by number and calls them as such.
TEST_F(ExportTable, StreamClientOrdinalsBehaveAsTheirFunctions) {
  ASSERT_NE(module_, nullptr);
  struct Bound {
    unsigned ordinal;
    const char* name;
  };
  // These pairs are spelled out rather than built with fullName, so an entry inserted into or
  // moved within kNames cannot shift both sides of the check together.
  const Bound bound[] = {{1, "QXPlay_InitDDraw"},  {2, "QXPlay_RealeseDDraw"}, {5, "QXPlay_Play"},
                         {6, "QXPlay_Stop"},       {14, "QXPlay_SetVolume"},   {15, "QXPlay_StopSound"},
                         {16, "QXPlay_PlaySound"}, {17, "QXPlay_OpenStream"},  {18, "QXPlay_InputData"},
                         {19, "QXPlay_CloseStream"}, {33, "QXPlay_SetStreamOpenMode"}, {40, "QXPlay_SetPicQuality"},
                         {82, "QXPlay_CaptureImageEx"}};
  for (const Bound& b : bound)
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCE(b.ordinal)), GetProcAddress(module_, b.name)) << b.name;
  // Called through their ordinals: the mode setter refuses mode 2 and the error reads back as 1.
  using SetMode = BOOL (*)(LONG, DWORD);
  using LastError = DWORD (*)(LONG);
  // The cast is unchecked, so the SetMode alias has to match the real parameters and return type
  // of ordinal 33.
  auto setMode = reinterpret_cast<SetMode>(GetProcAddress(module_, MAKEINTRESOURCE(33)));
  auto lastError = reinterpret_cast<LastError>(GetProcAddress(module_, MAKEINTRESOURCE(36)));
  ASSERT_NE(setMode, nullptr);
  // The refused call comes first and the error is read straight after it on the same port, before
  // the accepted call with mode 1.
  EXPECT_EQ(setMode(40, 2), 0);
  EXPECT_EQ(lastError(40), 1u);
  EXPECT_EQ(setMode(40, 1), 1);
}

}  // namespace
