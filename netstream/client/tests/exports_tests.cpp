// The shared library as an application loads it: exactly the listed exports, by name and by
// ordinal, and the player library bound by ordinal at load (the stand-in beside this program).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QXClient.h>
#include <win/module.h>

#include "client_fixture.h"

namespace {

// Reads the export list, one "ordinal name" pair a line, skipping empty lines and # comments. A
// file that cannot be opened gives an empty list, which the test below reports as a missing
// ordinal 1.
std::vector<std::pair<unsigned, std::string>> listedExports() {
  std::ifstream in(QXCLIENT_EXPORTS);
  std::vector<std::pair<unsigned, std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto sp = line.find(' ');
    out.emplace_back(std::stoul(line.substr(0, sp)), line.substr(sp + 1));
  }
  return out;
}

// Collects the names the library itself defines, straight from its ELF section headers. A file
// that is too short, not ELF or not 64-bit gives an empty set, so the comparison with the list
// fails.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (f.size() < sizeof(Elf64_Ehdr)) return out;
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data());
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return out;
  auto* sh = reinterpret_cast<const Elf64_Shdr*>(f.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
    // For a symbol table sh_link is the index of its string table; st_name is an offset into that
    // table.
    const Elf64_Shdr& strs = sh[sh[i].sh_link];
    auto* syms = reinterpret_cast<const Elf64_Sym*>(f.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
      unsigned bind = ELF64_ST_BIND(syms[k].st_info);
      // Undefined entries are imports from other libraries, and local ones cannot be linked
      // against, so neither counts as an export.
      if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      out.insert(f.data() + strs.sh_offset + syms[k].st_name);
    }
  }
  return out;
}

}  // namespace

TEST(QXClientExports, ExactlyTheListedFunctionsByNameAndOrdinal) {
  auto listed = listedExports();
  std::set<std::string> want;
  // Finding each ordinal from 1 to 47 in a list of exactly 47 entries also rules out duplicates
  // and gaps.
  for (unsigned ord = 1; ord <= 47; ++ord) {
    auto it = std::find_if(listed.begin(), listed.end(), [&](auto& e) { return e.first == ord; });
    ASSERT_NE(it, listed.end()) << "ordinal " << ord;
    want.insert(it->second);
  }
  EXPECT_EQ(listed.size(), 47u);
  // The sets must be equal, so a helper symbol that leaks out of the library fails the test just
  // as a missing export does.
  EXPECT_EQ(definedDynamicSymbols(QXCLIENT_LIBRARY), want);
  HMODULE lib = LoadLibrary(QXCLIENT_LIBRARY);
  ASSERT_NE(lib, nullptr);
  for (auto& [ord, name] : listed) {
    FARPROC byName = GetProcAddress(lib, name.c_str());
    ASSERT_NE(byName, nullptr) << name;
    // MAKEINTRESOURCE passes the number in place of a name, and both lookups must lead to the same
    // function.
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCE(ord)), byName) << name;
  }
  auto version = reinterpret_cast<DWORD (*)()>(GetProcAddress(lib, "QX_ClientGetSdkVersion"));
  EXPECT_EQ(version(), 0x02051225u);
  FreeLibrary(lib);
}

// Loading the library binds the player found beside the program: a handle plays on port 32.
TEST(QXClientExports, BindsThePlayerWhenLoaded) {
  HMODULE lib = LoadLibrary(QXCLIENT_LIBRARY);
  ASSERT_NE(lib, nullptr);
  // The functions are fetched by ordinal, and decltype takes their signatures from the header, so
  // the casts follow any change there.
  auto start = reinterpret_cast<decltype(&QX_ClientStart)>(GetProcAddress(lib, MAKEINTRESOURCE(1)));
  auto stop = reinterpret_cast<decltype(&QX_ClientStop)>(GetProcAddress(lib, MAKEINTRESOURCE(2)));
  auto startCapture = reinterpret_cast<decltype(&QX_ClientStartCapture)>(GetProcAddress(lib, MAKEINTRESOURCE(5)));
  ASSERT_TRUE(start && stop && startCapture);
  rawsrv::ServerPeer s;
  ClientStartParams p{};
  p.serverAddress = "127.0.0.1";
  p.serverPort = s.port();
  p.linkMode = QX_LINK_TCP;
  const int h = start(&p, nullptr);
  ASSERT_EQ(h, 32);
  ASSERT_TRUE(s.accept());
  EXPECT_TRUE(startCapture(h));
  EXPECT_TRUE(stop(h));
  // The stand-in the library loaded by its own name is the one linked here.
  auto& f = *FakePlayer_State();
  // One record each for the open, the play and the close, the same numbers as in the connection
  // tests.
  EXPECT_EQ(f.callsOf(17, 32).size(), 1u);
  EXPECT_EQ(f.callsOf(5, 32).size(), 1u);
  EXPECT_EQ(f.callsOf(19, 32).size(), 1u);
  FreeLibrary(lib);
}
