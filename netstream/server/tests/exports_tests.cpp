// The shared library's export table: exactly the listed functions, reachable by name and by
// ordinal, and the version constant.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <win/module.h>

#ifndef QXSERVER_LIBRARY
#error "QXSERVER_LIBRARY must name the built libQXServer.so"
#endif

namespace {

// The table of exports, by ordinal.
const char* const kExports[] = {
    nullptr,
    "QX_ServerStart", "QX_ServerStop", "QX_ServerGetState", "QX_ServerCommandToClient",
    "QX_ServerSetMessage", "QX_ServerCheckIP", "QX_ServerCheckPassword", "QX_ServerWriteData",
    "QX_ServerSetStart", "QX_ServerSetStop", "QX_ServerReadLastMessage", "QX_ServerStringToClient",
    "QX_ServerResetChannel", "QX_ServerSetNetPort", "QX_ServerSetTTL", "QX_ServerSetBufNum",
    "QX_ServerSetIBPMode", "QX_ServerSetWait", "QX_ServerStringToClient_other", "QX_ServerChangeChanType",
    "QX_ServerChanUser", "QX_ServerSetCapIFrame", "QX_ServerGetSdkVersion", "QX_ServerCastGroup",
    "QX_ServerWriteDataEx", "QX_ServerMaxUser", "QX_ServerCheckPasswordEx", "QX_ServerSetMessageEx",
    "QX_ServerSetChannelCount", "QX_ServerSetChannelStatus", "QX_ServerReadLastMessageEx",
    "QX_ServerApplyChannelStatus", "QX_ServerSendMessage",
};
// Ordinals start at 1, so slot 0 of the table is null and kExports[ord] needs no offset.
constexpr unsigned kCount = 33;

// Names of the defined global symbols in an ELF64 file's dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (f.size() < sizeof(Elf64_Ehdr)) return out;
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data());
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return out;
  if (eh->e_shoff + eh->e_shnum * sizeof(Elf64_Shdr) > f.size()) return out;
  auto* sh = reinterpret_cast<const Elf64_Shdr*>(f.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
    // For a symbol table, sh_link is the section index of its string table, and st_name is an
    // offset into that table.
    const Elf64_Shdr& strs = sh[sh[i].sh_link];
    auto* syms = reinterpret_cast<const Elf64_Sym*>(f.data() + sh[i].sh_offset);
    size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < n; ++k) {
      unsigned bind = ELF64_ST_BIND(syms[k].st_info);
      // Undefined entries are imports, not exports. Weak symbols count because other modules can
      // bind to them too, so a weak function left visible shows up as an extra name.
      if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      out.insert(f.data() + strs.sh_offset + syms[k].st_name);
    }
  }
  return out;
}

}  // namespace

TEST(QXServerExports, ExactlyTheListedFunctions) {
  // Starts past the null, from which no string can be built. The set folds duplicates, so the size
  // check fails if a name is listed twice or kCount is out of step.
  std::set<std::string> want(std::begin(kExports) + 1, std::end(kExports));
  ASSERT_EQ(want.size(), kCount);
  auto have = definedDynamicSymbols(QXSERVER_LIBRARY);
  EXPECT_EQ(have, want);
}

TEST(QXServerExports, ByNameAndByOrdinal) {
  HMODULE lib = LoadLibrary(QXSERVER_LIBRARY);
  ASSERT_NE(lib, nullptr);
  for (unsigned ord = 1; ord <= kCount; ++ord) {
    // The set comparison ignores order, so two functions with swapped ordinals would pass it; only
    // this loop ties each name to its number. MAKEINTRESOURCE carries the ordinal in the pointer
    // argument, and equal addresses show that both lookups reach the same function.
    FARPROC byName = GetProcAddress(lib, kExports[ord]);
    ASSERT_NE(byName, nullptr) << kExports[ord];
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCE(ord)), byName) << "ordinal " << ord;
  }
  using Version = DWORD (*)();
  // FARPROC has a generic signature, so the address is cast to the function's own type before the
  // call.
  auto version = reinterpret_cast<Version>(GetProcAddress(lib, "QX_ServerGetSdkVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 0x02051225u);
  FreeLibrary(lib);
}
