// Object-module generator for "dspcore.img".
#include <dspcore/image.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace dspcore {
namespace {

// makeImage() fills these by position, so a field inserted in the middle would shift the values
// after it. With hasData set, bytes gives the contents and their length; without it, size alone
// goes into the directory.
struct Sec {
  std::string name;
  uint8_t lifetime = 7, table = 0, kind = 0, code = 0, caching = 0, hasData = 1, little = 1;
  int16_t align = 4;
  std::vector<uint8_t> bytes;  // contents (hasData)
  uint32_t size = 0;           // for zero-filled sections
  uint32_t fileOffset = 0;
};

// Stores words in one byte order, whatever the host's, and grows the vector when the offset lies
// past its end. For 0x01020304 the big-endian writer stores 01 02 03 04, the other 04 03 02 01.
class Writer {
 public:
  explicit Writer(bool big) : big_(big) {}
  void u32(std::vector<uint8_t>& v, size_t off, uint32_t x) const {
    if (v.size() < off + 4) v.resize(off + 4);
    for (int i = 0; i < 4; ++i) v[off + (big_ ? 3 - i : i)] = static_cast<uint8_t>(x >> (8 * i));
  }
  void u16(std::vector<uint8_t>& v, size_t off, uint16_t x) const {
    if (v.size() < off + 2) v.resize(off + 2);
    for (int i = 0; i < 2; ++i) v[off + (big_ ? 1 - i : i)] = static_cast<uint8_t>(x >> (8 * i));
  }
  void append32(std::vector<uint8_t>& v, uint32_t x) const { u32(v, v.size(), x); }

 private:
  bool big_;
};

// The lifetime takes the top byte, so the offset must stay below 1 << 24: ref(6, 0x10) is
// 0x06000010.
constexpr uint32_t ref(uint32_t lifetime, uint32_t offset) { return lifetime << 24 | offset; }

}  // namespace

// A linear congruential sequence: the same seed and size give the same bytes, so loaded text can
// be compared with a second call.
std::vector<uint8_t> textContents(const ImageOptions& o) {
  std::vector<uint8_t> t(o.textSize);
  uint32_t x = o.textSeed;
  for (auto& b : t) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return t;
}

// Builds from the inside out: strings and symbols first, then relocations that refer to symbols by
// offset, then the file layout, and last the directory, which needs the offsets the layout has
// found. Two writers keep the byte orders apart: w serves header, directory and tables, code the
// version word in the data section. Most broken variants take the same path and differ in a few
// words.
std::vector<uint8_t> makeImage(const ImageOptions& o) {
  Writer w(o.storageBigEndian);
  Writer code(o.codeBigEndian);
  enum { kText, kData, kBss, kStrings, kSymbols, kMasks, kPositions, kDescriptors, kReloc6, kReloc5, kSReloc5 };
  std::vector<Sec> s(11);
  s[kText] = {"text", 7, 0, 0, 1, 0, 1, static_cast<uint8_t>(!o.codeBigEndian), 32, textContents(o)};
  s[kData] = {"data", 7, 0, 0, 0, 0, 1, static_cast<uint8_t>(!o.codeBigEndian), 16, std::vector<uint8_t>(kDataSize)};
  s[kBss] = {"bss", 7, 0, 0, 0, 0, 0, 1, 16, {}, o.bssSize};
  s[kStrings] = {"strings", 6, 1, 5};
  s[kSymbols] = {"symbols", 6, 1, 2};
  s[kMasks] = {"masks", 6, 1, 1};
  s[kPositions] = {"positions", 6, 1, 7};
  s[kDescriptors] = {"descriptors", 6, 1, 0};
  s[kReloc6] = {"reloc.read", 6, 1, 8};
  s[kReloc5] = {"reloc.load", 5, 1, 8};
  s[kSReloc5] = {"sreloc.load", 5, 1, 9};
  // Directory entries are 32 bytes long, so a section is named by its entry's byte offset: the
  // data section, number 1, is 0x09000020.
  auto secRef = [](int i) { return ref(9, static_cast<uint32_t>(i) * 32); };

  // Data: magic, the version word in the program's byte order.
  std::memcpy(s[kData].bytes.data(), kImageMagic, 8);
  if (o.withVersion) code.u32(s[kData].bytes, kHdrVersion, uint32_t{o.versionMajor} << 16 | o.versionMinor);

  // Strings and symbols.
  std::map<std::string, uint32_t> strOff;
  // A name already stored gives back its old offset, so equal names share one zero-terminated
  // string.
  auto str = [&](const std::string& n) {
    auto it = strOff.find(n);
    if (it != strOff.end()) return it->second;
    uint32_t off = static_cast<uint32_t>(s[kStrings].bytes.size());
    s[kStrings].bytes.insert(s[kStrings].bytes.end(), n.begin(), n.end());
    s[kStrings].bytes.push_back(0);
    strOff[n] = off;
    return off;
  };
  std::map<std::string, uint32_t> symRef;
  auto symbol = [&](const std::string& name, uint8_t type, uint32_t w8, uint32_t w12, uint8_t param) {
    auto& t = s[kSymbols].bytes;
    size_t at = t.size();
    // A symbol takes 16 bytes, and resize() zeroes them, so type 0 needs to set just its parameter
    // byte. Relocations later find the record through the reference kept in symRef.
    t.resize(at + 16);
    w.u32(t, at, ref(6, str(name)));
    t[at + 4] = type == 3 || type == 2;
    t[at + 5] = type;
    if (type == 0) {
      t[at + 8] = param;
    } else {
      w.u32(t, at + 8, w8);
      w.u32(t, at + 12, w12);
    }
    symRef[name] = ref(6, static_cast<uint32_t>(at));
  };
  symbol("_main", 3, secRef(kText), 0, 0);
  if (o.withVersion) symbol("__TMMan_Version", 3, secRef(kData), kHdrVersion, 0);
  struct Param {
    const char* name;
    uint32_t place;
  };
  std::vector<Param> params = {{"__begin_heap_init", kHdrHeap},   {"__begin_stack_init", kHdrStack},
                               {"__node_number_init", kHdrNode},  {"__number_of_nodes_init", kHdrNodes},
                               {"__clock_freq_init", kHdrClock},  {"__MMIO_base_init", kHdrMmio},
                               {"__host_type_init", kHdrHostType}};
  if (o.withShared) params.push_back({"_TMManShared", kHdrShared});
  for (auto& p : params) symbol(p.name, 0, 0, 0, 1);
  for (int k = 0; k < o.mmioNodeParameters; ++k) symbol("__MMIO_base" + std::to_string(k) + "_init", 0, 0, 0, 1);
  if (o.unresolvedSymbol) symbol("_missing_routine", 0, 0, 0, 0);
  // Overwrites the name reference of the first symbol, _main. If both options are set, the bad
  // lifetime on the next line wins.
  if (o.badStringOffset) w.u32(s[kSymbols].bytes, 0, ref(6, 0x10000));
  if (o.badLifetime) w.u32(s[kSymbols].bytes, 0, ref(10, 0));

  // A descriptor writing a little-endian word byte by byte.
  if (o.withDescriptor) {
    for (uint32_t m : {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u}) w.append32(s[kMasks].bytes, m);
    // Pairs each byte offset with a shift of -8 times it: offset 1 gets -8, which brings the bits
    // of mask 0x0000FF00 down to the low byte.
    for (int8_t off = 0; off < 4; ++off) {
      s[kPositions].bytes.push_back(static_cast<uint8_t>(off));
      s[kPositions].bytes.push_back(static_cast<uint8_t>(static_cast<int8_t>(-8 * off)));
    }
    w.append32(s[kDescriptors].bytes, ref(6, 0));
    w.append32(s[kDescriptors].bytes, ref(6, 0));
  }

  // Appends one 20-byte entry that patches the word at place in the data section; a desc of 0
  // stands for a plain word without a descriptor.
  auto reloc = [&](Sec& t, uint32_t desc, uint32_t place, uint32_t target, uint32_t addend) {
    w.append32(t.bytes, desc);
    w.append32(t.bytes, secRef(kData));
    w.append32(t.bytes, place);
    w.append32(t.bytes, target);
    w.append32(t.bytes, addend);
  };
  for (auto& p : params) {
    bool viaDescriptor = o.withDescriptor && p.place == kHdrHeap;
    reloc(s[kReloc5], viaDescriptor ? ref(6, 0) : 0, p.place, symRef[p.name], 0);
  }
  // Points the header word at the data section itself, so after loading it holds the header's own
  // address. It targets a section instead of a symbol and so has its own table.
  reloc(s[kSReloc5], 0, kHdrSelf, secRef(kData), 0);
  if (o.unresolvedSymbol) reloc(s[kReloc6], 0, kHdrMissing, symRef["_missing_routine"], 0);

  // Drop empty tables (a table must have contents).
  std::vector<Sec> kept;
  std::map<int, int> renumber;
  // By default only reloc.read is empty, which leaves 10 of the 11 sections; without the
  // descriptor its three tables go as well, leaving 7.
  for (int i = 0; i < static_cast<int>(s.size()); ++i)
    if (!s[i].table || !s[i].bytes.empty()) {
      renumber[i] = static_cast<int>(kept.size());
      kept.push_back(s[i]);
    }
  // Only sections dropped after the ones referred to: text, data, bss, strings, symbols stay at
  // 0..4, so section references above hold.
  for (int i = 0; i <= kSymbols; ++i)
    if (renumber[i] != i) return {};

  // File: header, directory, names, then contents lifetime by lifetime.
  std::vector<uint8_t> names;
  for (auto& sec : kept) {
    names.insert(names.end(), sec.name.begin(), sec.name.end());
    names.push_back(0);
  }
  // Where contents may begin, counted from the start of the file. The 10 default sections give 152
  // + 320 + 81 = 553, so the first contents are padded to 556.
  uint32_t pos = static_cast<uint32_t>(152 + kept.size() * 32 + names.size());
  std::vector<uint8_t> contents;
  // Contents are grouped by lifetime while the directory keeps the order of kept; fileOffset is
  // what ties the two together.
  for (int lifetime : {5, 6, 7}) {
    for (auto& sec : kept) {
      if (sec.lifetime != lifetime || !sec.hasData) continue;
      while ((pos + contents.size()) % 4) contents.push_back(0);
      sec.fileOffset = static_cast<uint32_t>(pos + contents.size());
      contents.insert(contents.end(), sec.bytes.begin(), sec.bytes.end());
    }
  }
  std::vector<uint8_t> out(152);
  // Takes the place of the type and byte-order bytes; the remaining header fields are written as
  // usual.
  if (o.oldGeneration) std::memcpy(out.data(), "LIFE_Obj", 8);
  else {
    out[0] = o.moduleType;
    out[1] = o.storageBigEndian ? 0 : 1;
    out[2] = o.codeBigEndian ? 2 : 1;
  }
  w.u32(out, 8, o.formatVersion);
  w.u32(out, 20, o.magic);
  w.u32(out, 28, secRef(kData));
  w.u32(out, 32, 0);
  w.u32(out, 40, static_cast<uint32_t>(kept.size()));
  w.u32(out, 44, static_cast<uint32_t>(names.size()));
  for (auto& sec : kept) {
    std::vector<uint8_t> e(32);
    w.u32(e, 0, static_cast<uint32_t>(sec.name.size() + 1));
    w.u32(e, 8, sec.hasData ? sec.fileOffset : 0);
    w.u32(e, 12, sec.hasData ? static_cast<uint32_t>(sec.bytes.size()) : sec.size);
    w.u16(e, 16, static_cast<uint16_t>(sec.align));
    e[18] = sec.little;
    e[19] = sec.hasData;
    e[20] = sec.lifetime;
    e[21] = sec.table;
    e[22] = sec.code;
    e[23] = sec.caching;
    e[27] = sec.kind;
    w.u32(e, 28, 0);
    out.insert(out.end(), e.begin(), e.end());
  }
  out.insert(out.end(), names.begin(), names.end());
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

bool writeImage(const std::string& path, const ImageOptions& options) {
  std::vector<uint8_t> img = makeImage(options);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(img.data(), 1, img.size(), f) == img.size();
  // fclose() comes first so the file is closed even after a short write, and its result counts
  // because buffered data may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace dspcore
