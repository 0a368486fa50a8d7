// The object-module reader on generated modules and on broken ones.
#include <gtest/gtest.h>

#include <dspcore/image.h>
#include <downloader.h>
#include <tmobj.h>

#include <cstring>

namespace {

std::unique_ptr<tmobj::Module> readImage(const std::vector<uint8_t>& img) {
  return tmobj::Module::read(std::make_unique<tmobj::MemoryStream>(img.data(), img.size()));
}

// Returns 0 when the module reads without an exception, otherwise the code of the tmobj::Failure.
// Other exception types pass through and fail the calling test.
int readError(const std::vector<uint8_t>& img) {
  try {
    readImage(img);
    return 0;
  } catch (const tmobj::Failure& f) {
    return f.code;
  }
}

TEST(ObjectReader, BigEndianStorageReadsToTheSameTables) {
  std::vector<uint8_t> little = dspcore::makeImage();
  dspcore::ImageOptions o;
  o.storageBigEndian = true;
  std::vector<uint8_t> big = dspcore::makeImage(o);
  // Without this check an option that had no effect would let the comparisons below pass on two
  // identical images.
  ASSERT_NE(little, big);
  auto a = readImage(little);
  auto b = readImage(big);
  ASSERT_EQ(a->sections().size(), b->sections().size());
  for (size_t i = 0; i < a->sections().size(); ++i) {
    const auto &x = a->sections()[i], &y = b->sections()[i];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.alignment, y.alignment);
    EXPECT_EQ(x.lifetime, y.lifetime);
    EXPECT_EQ(x.kind, y.kind);
    // Raw bytes are compared only for sections that carry data and are not tables; tables are
    // compared by their attributes above and, for symbols, by the decoded entries below.
    if (x.hasData && !x.isTable) EXPECT_EQ(0, std::memcmp(x.data, y.data, x.size)) << x.name;
  }
  auto sa = a->symbols(6), sb = b->symbols(6);
  ASSERT_EQ(sa.size(), sb.size());
  // Keeps the loop below from passing on an empty symbol list.
  ASSERT_GT(sa.size(), 10u);
  for (size_t i = 0; i < sa.size(); ++i) {
    EXPECT_EQ(sa[i].name, sb[i].name);
    EXPECT_EQ(sa[i].type, sb[i].type);
    EXPECT_EQ(sa[i].section, sb[i].section);
    EXPECT_EQ(sa[i].offset, sb[i].offset);
    EXPECT_EQ(sa[i].downloadParameter, sb[i].downloadParameter);
  }
  tmobj::Symbol v;
  ASSERT_TRUE(b->findSymbol("__TMMan_Version", 8, 1, &v));
  // A symbol's section is an index into sections(), so this also checks that the index was decoded
  // correctly from big-endian storage.
  EXPECT_EQ(b->sections()[static_cast<size_t>(v.section)].name, "data");
}

TEST(ObjectReader, BrokenModulesAreRefusedByKind) {
  struct Case {
    const char* what;
    dspcore::ImageOptions options;
    int error;
  };
  auto with = [](auto f) {
    dspcore::ImageOptions o;
    f(o);
    return o;
  };
  // Each row after the first changes one option of a sound image, so the code belongs to that
  // change alone. Damaged content gives 5. Format version 218 gives 1, but 220 gives 6, the same
  // as the old generation.
  const Case cases[] = {
      {"sound", {}, 0},
      {"reference past its table", with([](auto& o) { o.badStringOffset = true; }), 5},
      {"reference with lifetime 10", with([](auto& o) { o.badLifetime = true; }), 5},
      {"wrong magic", with([](auto& o) { o.magic = 0x12345678; }), 5},
      {"old generation", with([](auto& o) { o.oldGeneration = true; }), 6},
      {"older format", with([](auto& o) { o.formatVersion = 218; }), 1},
      {"newer format", with([](auto& o) { o.formatVersion = 220; }), 6},
  };
  for (auto& c : cases) EXPECT_EQ(readError(dspcore::makeImage(c.options)), c.error) << c.what;
}

TEST(ObjectReader, TruncatedModulesAreInvalid) {
  std::vector<uint8_t> img = dspcore::makeImage();
  // The cuts go from an empty file, through one that ends at offset 152 where the section
  // directory starts, to one that lacks just its last byte. Even that last byte must be missed.
  for (size_t cut : {size_t{0}, size_t{100}, size_t{152}, size_t{200}, img.size() / 2, img.size() - 1}) {
    std::vector<uint8_t> part(img.begin(), img.begin() + static_cast<long>(cut));
    EXPECT_EQ(readError(part), 5) << cut;
  }
}

TEST(ObjectReader, SectionRangesOutsideTheFileAreInvalid) {
  std::vector<uint8_t> img = dspcore::makeImage();
  // The first directory entry's size grows past the end of the file.
  uint32_t huge = 0x7FFFFFF0;
  // The directory starts at offset 152 and the size lies 12 bytes into an entry. The value stays
  // below 2^31, so it is too large for the file without being negative when taken as signed.
  std::memcpy(img.data() + 152 + 12, &huge, 4);
  EXPECT_EQ(readError(img), 5);
}

// An undefined symbol does not make the read fail: the module is returned and keeps the count and
// the names. The loader refuses such an image later, with 120 in its own tests.
TEST(ObjectReader, RelocationAgainstAnUndefinedSymbolIsCountedAndLeftUnpatched) {
  dspcore::ImageOptions o;
  o.unresolvedSymbol = true;
  auto m = readImage(dspcore::makeImage(o));
  EXPECT_EQ(m->unresolvedCount(), 1);
  EXPECT_EQ(m->unresolvedNames(), "_missing_routine");
  for (auto& s : m->sections())
    if (s.name == "data") {
      uint32_t w;
      // The relocation would have patched this word of the data section; 0 shows that nothing was
      // written there.
      std::memcpy(&w, s.data + dspcore::kHdrMissing, 4);
      EXPECT_EQ(w, 0u);
    }
}

TEST(BitFields, DescriptorsReadAndWriteByPairs) {
  // Each entry is a mask within the value, a byte index, and a shift from value to byte, where a
  // negative shift goes right. The first entry puts 0xCA of 0xCAFEBABE into byte 0 by shifting
  // right 24.
  tmobj::Descriptor bigWord{{{0xFF000000, 0, -24}, {0x00FF0000, 1, -16}, {0x0000FF00, 2, -8}, {0x000000FF, 3, 0}}};
  uint8_t place[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(tmobj::readField(place, &bigWord, true), 0x12345678u);
  // Without a descriptor the place is a plain 32-bit word, read as little-endian when the flag is
  // true and as big-endian when it is false.
  EXPECT_EQ(tmobj::readField(place, nullptr, true), 0x78563412u);
  EXPECT_EQ(tmobj::readField(place, nullptr, false), 0x12345678u);
  tmobj::writeField(place, &bigWord, true, 0xCAFEBABE);
  EXPECT_EQ(place[0], 0xCA);
  EXPECT_EQ(place[3], 0xBE);
  // A field of twelve bits across two bytes leaves the other bits alone.
  tmobj::Descriptor split{{{0x00000FF0, 0, -4}, {0x0000000F, 1, 4}, {0xFFFFF000, 2, 0}}};
  uint8_t p2[3] = {0x00, 0x0A, 0x00};
  // 0x123 & 0xFF0 is 0x120, shifted right by 4 to 0x12 for byte 0. The low digit 3 is shifted left
  // to 0x30 in byte 1, whose lower half keeps its A, giving 0x3A.
  tmobj::writeField(p2, &split, true, 0x123);
  EXPECT_EQ(p2[0], 0x12);
  EXPECT_EQ(p2[1], 0x3A);
  EXPECT_EQ(tmobj::readField(p2, &split, true) & 0xFFF, 0x123u);
}

// In both cases bit b of input byte n arrives as bit 0 of output byte 8 * n + b: bit 7 of byte 0
// goes to byte 7, and bit 0 of byte 3 to byte 24.
TEST(BitFields, InstructionPackingTransposesBits) {
  struct Case {
    int byte;
    uint8_t value;
    int outByte;
  } cases[] = {{0, 0x80, 7}, {3, 0x01, 24}};
  for (auto& c : cases) {
    alignas(4) uint8_t in[32] = {};
    uint8_t out[32];
    in[c.byte] = c.value;
    tmobj::pack(in, out, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], i == c.outByte ? 1 : 0) << c.byte << " -> " << i;
  }
  alignas(4) uint8_t odd[33] = {1};
  uint8_t before[33];
  std::memcpy(before, odd, 33);
  // Source and target are the same buffer, and even the first 32 bytes, a full group, must stay
  // unpacked.
  tmobj::pack(odd, odd, 33);
  EXPECT_EQ(0, std::memcmp(odd, before, 33)) << "a size that is not a multiple of 32 stays as it is";
}

}  // namespace
