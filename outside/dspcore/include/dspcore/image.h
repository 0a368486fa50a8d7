// Generator of the processor program image "dspcore.img": a TriMedia object module with text,
// data and zero-filled sections, symbols, download parameters and relocations. Options make the
// broken variants tests need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dspcore {

// The program's header at the start of its data section, filled in by the loader's relocations.
constexpr char kImageMagic[8] = {'D', 'S', 'P', 'C', 'O', 'R', 'E', '!'};
constexpr uint32_t kHdrSelf = 8, kHdrHeap = 12, kHdrStack = 16, kHdrNode = 20, kHdrNodes = 24, kHdrShared = 28,
                   kHdrClock = 32, kHdrMmio = 36, kHdrVersion = 40, kHdrHostType = 44, kHdrMissing = 48;
constexpr uint32_t kDataSize = 64;

struct ImageOptions {
  uint8_t moduleType = 1;
  bool storageBigEndian = false;  // header, directory and tables
  bool codeBigEndian = false;     // the program's own byte order
  uint32_t formatVersion = 219;
  uint32_t magic = 0x3C46F37A;
  bool withVersion = true;
  uint16_t versionMajor = 2, versionMinor = 4;
  bool withShared = true;
  int mmioNodeParameters = 48;  // "__MMIO_base%d_init" declared for nodes 0..n-1
  bool withDescriptor = true;   // the heap word is patched through a bit-field descriptor
  bool unresolvedSymbol = false;  // a relocation against a symbol nobody defines
  bool badStringOffset = false;   // a symbol name referring past the string table
  bool badLifetime = false;       // a reference with lifetime 10
  bool oldGeneration = false;     // "LIFE_Obj" header
  uint32_t textSize = 64;
  uint32_t bssSize = 4096;
  uint32_t textSeed = 0x1234567;
};

std::vector<uint8_t> makeImage(const ImageOptions& options = {});
// The text section's contents before packing.
std::vector<uint8_t> textContents(const ImageOptions& options = {});
bool writeImage(const std::string& path, const ImageOptions& options = {});

}  // namespace dspcore
