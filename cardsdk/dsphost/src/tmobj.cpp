// TriMedia object module reader.
#include <tmobj.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tmobj {
namespace {

// Reads an object module from a stream into memory and patches its sections with relocated
// addresses. Module::read checks the header and directory, loads lifetimes 6 to 9, validates
// tables, then applies the relocations of those four lifetimes; other lifetimes are loaded when
// something first asks for them. A reference packs a lifetime into its top 8 bits and an offset
// into its low 24, and resolve, sectionRef and stringRef check it before use. Input that fails a
// check ends in a thrown Failure. Relocations of lifetime 5 wait for applyDeferredRelocations.
[[noreturn]] void invalid() { throw Failure(kInconsistent, "Invalid object module"); }

// Caps both the directory and the file span of one lifetime at 256 MiB, so sizes taken from the
// input cannot ask for more.
constexpr uint64_t kMaxLifetimeBytes = 256ull << 20;
constexpr size_t kMaxUnresolvedText = 100;
// The masks of a descriptor must together cover 32 bits, so 32 single-bit masks are the most it
// can need. The cap also ends the loop in descriptor() when masks add nothing new.
constexpr size_t kMaxPairs = 32;

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }

// make_unique zero-fills the array, which loadLifetime relies on for its extra word. Running out
// of memory becomes a Failure, so callers have one exception type to handle.
template <class T>
std::unique_ptr<T[]> allocate(size_t n) {
  try {
    return std::make_unique<T[]>(n);
  } catch (const std::bad_alloc&) {
    throw Failure(kNoMemory, "Memory overflow: failed on " + std::to_string(n) + " bytes");
  }
}

size_t recordSize(int kind) {
  switch (kind) {
    case kDescriptors: return 8;
    case kMaskLists: return 4;
    case kSymbols: return 16;
    case kSections: return 32;
    case kNamedEntries: return 12;
    case kStrings: return 1;
    case kSectionPositions: return 16;
    case kPositionLists: return 2;
    case kSymbolRelocations: case kSectionRelocations: return 20;
    case kDescriptorRecords: return 24;
    case kBaseSectionRelocations: return 16;
    case kBaseRelocations: return 12;
    default: return 1;
  }
}

}  // namespace

FileStream::~FileStream() {
  if (f_) std::fclose(f_);
}
bool FileStream::read(void* out, size_t n) { return std::fread(out, 1, n, f_) == n; }
bool FileStream::seek(uint64_t offset) { return std::fseek(f_, static_cast<long>(offset), SEEK_SET) == 0; }
// Measures by seeking to the end and back. The position must be restored because Module::read asks
// for the size between reading the header and the directory. A failure gives 0, which makes the
// callers' bounds checks reject the input.
uint64_t FileStream::size() {
  long here = std::ftell(f_);
  if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(f_);
  std::fseek(f_, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool MemoryStream::read(void* out, size_t n) {
  // Compares with the bytes left instead of adding n to pos_, which could overflow. This needs
  // pos_ <= size_, which seek keeps by refusing offsets past the end. A refused read leaves the
  // position alone.
  if (n > size_ - pos_) return false;
  std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}
bool MemoryStream::seek(uint64_t offset) {
  if (offset > size_) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

// Goes through memcpy because p may be unaligned. Little-endian storage is returned as it is, so
// the host is taken to be little-endian too.
uint16_t Module::u16(const uint8_t* p) const {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return storageLittle() ? v : swap16(v);
}
uint32_t Module::u32(const uint8_t* p) const {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return storageLittle() ? v : swap32(v);
}
void Module::put32(uint8_t* p, uint32_t v) const {
  if (!storageLittle()) v = swap32(v);
  std::memcpy(p, &v, 4);
}

std::unique_ptr<Module> Module::read(std::unique_ptr<Stream> stream) {
  std::unique_ptr<Module> m(new Module);
  m->stream_ = std::move(stream);
  uint8_t* h = m->header_;
  if (!m->stream_->read(h, kHeaderSize)) invalid();
  if (std::memcmp(h, "LIFE_Obj", 8) == 0) throw Failure(kUnknownVersion, "Old generation object format (SDK 1.0 and lower)");
  if (m->u32(h + 20) != kMagic) throw Failure(kInconsistent, "Wrong magic number detected");
  uint32_t version = m->u32(h + 8);
  if (version < kFormatVersion)
    throw Failure(kUnexpected, "Old version encountered in object module: " + std::to_string(version) + " iso. 219");
  if (version > kFormatVersion)
    throw Failure(kUnknownVersion, "Unknown version encountered in object module: " + std::to_string(version) + " iso. 219");

  uint64_t count = m->u32(h + 40), namesSize = m->u32(h + 44);
  // Both counts were widened to 64 bits, so a huge entry count cannot wrap round to a small size
  // and pass the check below.
  uint64_t dirBytes = count * kEntrySize + namesSize;
  // Nothing is allocated for bytes the file does not hold.
  if (count == 0 || dirBytes > kMaxLifetimeBytes || kHeaderSize + dirBytes > m->stream_->size()) invalid();
  auto dir = allocate<uint8_t>(static_cast<size_t>(dirBytes));
  if (!m->stream_->read(dir.get(), static_cast<size_t>(dirBytes))) invalid();
  const uint8_t* names = dir.get() + count * kEntrySize;
  uint64_t namePos = 0;
  m->sections_.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = dir.get() + i * kEntrySize;
    Section& s = m->sections_[i];
    uint64_t nameLen = m->u32(e);
    // Names lie back to back in directory order, and each length includes the NUL: ".text" has
    // length 6 and moves namePos by 6. Checking the last byte first keeps the assign below from
    // running past the name.
    if (nameLen == 0 || namePos + nameLen > namesSize || names[namePos + nameLen - 1] != 0) invalid();
    s.name.assign(reinterpret_cast<const char*>(names + namePos));
    namePos += nameLen;
    s.fileOffset = m->u32(e + 8);
    s.size = m->u32(e + 12);
    s.alignment = static_cast<int16_t>(m->u16(e + 16));
    s.littleEndian = e[18];
    s.hasData = e[19];
    s.lifetime = e[20];
    s.isTable = e[21];
    s.code = e[22];
    s.caching = e[23];
    s.isPrivate = e[25];
    s.kind = e[27];
    s.address = m->u32(e + 28);
    // Must come before the lifetime is used as an index into tables_.
    if (s.lifetime >= kLifetimes) invalid();
    if (s.isTable) {
      if (s.kind >= kKinds || !s.hasData) invalid();
      // Only the index is noted here; loadLifetime fills in the begin and end pointers. If two
      // tables share a kind and lifetime, the later entry wins.
      m->tables_[s.kind][s.lifetime].section = static_cast<int>(i);
    }
  }
  for (int l : {6, 7, 8, 9}) m->loadLifetime(l);
  uint32_t baseRef = m->u32(h + 28), segRef = m->u32(h + 32);
  // Reference 0 can stand for "none" because a valid section reference carries lifetime 9 in its
  // top byte.
  m->baseSection_ = baseRef ? m->sectionRef(baseRef) : -1;
  m->segmentList_ = segRef ? m->sectionRef(segRef) : -1;
  // Runs before applyTables, so a bad reference in these tables fails the read before a section
  // has been patched.
  for (int l = 1; l <= 8; ++l)
    if (m->loaded_[l]) m->validateTables(l);
  // These two symbol references are checked only when their lifetime is already in memory, since
  // resolving them would otherwise load it.
  for (uint32_t ref : {m->u32(h + 4), m->u32(h + 36)})
    if (ref && (ref >> 24) < kLifetimes && m->loaded_[ref >> 24]) m->resolve(ref, kSymbols, 16);
  for (int l = 6; l <= 9; ++l) m->applyTables(l);
  return m;
}

// Reads the sections of a lifetime with one seek and one read into a single buffer, gaps included.
// Sections at file offsets 1000 (size 200) and 1300 (size 100) give lo 1000 and hi 1400, and the
// second one's data starts at byte 300. The buffer stays in buffers_, so section and table
// pointers remain valid as long as the module keeps it. A lifetime without data still counts as
// loaded.
void Module::loadLifetime(int l) {
  if (l < 0 || l >= kLifetimes) invalid();
  if (loaded_[l]) return;
  uint64_t lo = UINT64_MAX, hi = 0;
  for (auto& s : sections_)
    if (s.lifetime == l && s.hasData) {
      lo = std::min<uint64_t>(lo, s.fileOffset);
      hi = std::max<uint64_t>(hi, uint64_t{s.fileOffset} + s.size);
    }
  loaded_[l] = true;
  if (lo == UINT64_MAX) return;
  if (hi - lo > kMaxLifetimeBytes || hi > stream_->size()) invalid();
  // One extra zero word keeps sections of size 0 pointing inside the buffer.
  auto buf = allocate<uint8_t>(static_cast<size_t>(hi - lo) + 4);
  if (!stream_->seek(lo) || !stream_->read(buf.get(), static_cast<size_t>(hi - lo))) invalid();
  for (size_t i = 0; i < sections_.size(); ++i) {
    Section& s = sections_[i];
    if (s.lifetime != l || !s.hasData) continue;
    s.data = buf.get() + (s.fileOffset - lo);
    if (s.isTable && tables_[s.kind][l].section == static_cast<int>(i))
      tables_[s.kind][l] = {s.data, s.data + s.size, static_cast<int>(i)};
  }
  buffers_.push_back(std::move(buf));
}

// Asking for a table loads its whole lifetime if needed. An absent table gives two null pointers,
// which callers must test before walking it.
std::pair<uint8_t*, uint8_t*> Module::table(int kind, int lifetime) {
  if (kind < 0 || kind >= kKinds || lifetime < 0 || lifetime >= kLifetimes) return {nullptr, nullptr};
  if (tables_[kind][lifetime].section < 0) return {nullptr, nullptr};
  loadLifetime(lifetime);
  return {tables_[kind][lifetime].begin, tables_[kind][lifetime].end};
}

// Reference 0x06000010 means lifetime 6, offset 16; with size 8 the table must hold at least 24
// bytes. The sum is done in 64 bits, and a missing table fails like an offset past the end.
const uint8_t* Module::resolve(uint32_t ref, int kind, size_t size) {
  int l = static_cast<int>(ref >> 24);
  uint32_t off = ref & 0xFFFFFF;
  if (l >= kLifetimes) invalid();
  auto [b, e] = table(kind, l);
  if (!b || uint64_t{off} + size > static_cast<uint64_t>(e - b)) invalid();
  return b + off;
}

// Turns a reference into an index into sections_. With 32-byte entries, 0x09000040 is offset 64
// and so section 2; an offset inside an entry is refused.
int Module::sectionRef(uint32_t ref) {
  int l = static_cast<int>(ref >> 24);
  uint32_t off = ref & 0xFFFFFF;
  // Sections are referred to through the directory, the section table of lifetime 9.
  if (l != 9 || off % kEntrySize != 0 || off / kEntrySize >= sections_.size()) invalid();
  return static_cast<int>(off / kEntrySize);
}

std::string Module::stringRef(uint32_t ref) {
  const uint8_t* p = resolve(ref, kStrings, 1);
  auto [b, e] = table(kStrings, static_cast<int>(ref >> 24));
  // The search ends at the table's end, so a text without its NUL is rejected instead of running
  // into the next section.
  const void* nul = std::memchr(p, 0, static_cast<size_t>(e - p));
  if (!nul) invalid();
  return std::string(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
}

// Pairs each 32-bit mask with a 2-byte position: a signed byte offset and a signed shift. No count
// is stored; the list ends once the masks cover all 32 bits. Masks 0xFF000000, 0x00FF0000,
// 0x0000FF00 and 0x000000FF therefore make four pairs.
Descriptor Module::descriptor(uint32_t ref) {
  const uint8_t* rec = resolve(ref, kDescriptors, 8);
  uint32_t masksRef = u32(rec), posRef = u32(rec + 4);
  const uint8_t* masks = resolve(masksRef, kMaskLists, 4);
  const uint8_t* pos = resolve(posRef, kPositionLists, 2);
  auto [mb, me] = table(kMaskLists, static_cast<int>(masksRef >> 24));
  auto [pb, pe] = table(kPositionLists, static_cast<int>(posRef >> 24));
  Descriptor d;
  uint32_t all = 0;
  while (all != 0xFFFFFFFFu) {
    if (d.pairs.size() == kMaxPairs || masks + 4 > me || pos + 2 > pe) invalid();
    uint32_t mask = u32(masks);
    d.pairs.push_back({mask, static_cast<int8_t>(pos[0]), static_cast<int8_t>(pos[1])});
    all |= mask;
    masks += 4;
    pos += 2;
  }
  (void)mb;
  (void)pb;
  return d;
}

Symbol Module::decodeSymbol(const uint8_t* p) {
  Symbol s;
  s.record = p;
  s.name = stringRef(u32(p));
  s.defined = p[4];
  s.type = p[5];
  if (s.type == 2) {
    s.value = u32(p + 8);
  } else if (s.type == 3) {
    s.section = sectionRef(u32(p + 8));
    s.offset = u32(p + 12);
    // An offset equal to the section size is accepted, so a symbol may mark the end of its
    // section.
    if (s.offset > sections_[static_cast<size_t>(s.section)].size) invalid();
  } else if (s.type == 0) {
    s.downloadParameter = p[8] != 0;
  }
  return s;
}

std::vector<Symbol> Module::symbols(int lifetime) {
  std::vector<Symbol> out;
  auto [b, e] = table(kSymbols, lifetime);
  if (!b) return out;
  for (const uint8_t* p = b; p + 16 <= e; p += 16) out.push_back(decodeSymbol(p));
  return out;
}

// Searches from lifetime hi down to lo, so with duplicate names the higher lifetime wins. On
// false, *out is left unchanged.
bool Module::findSymbol(const std::string& name, int hi, int lo, Symbol* out) {
  for (int l = hi; l >= lo; --l) {
    auto [b, e] = table(kSymbols, l);
    if (!b) continue;
    for (const uint8_t* p = b; p + 16 <= e; p += 16) {
      if (stringRef(u32(p)) != name) continue;
      *out = decodeSymbol(p);
      return true;
    }
  }
  return false;
}

// Rewrites the record inside the module's own buffer, so later decodes and relocations see an
// absolute symbol. Fields patched earlier keep their old value, and so does the Symbol passed in.
void Module::makeAbsolute(const Symbol& s, uint32_t value) {
  auto* p = const_cast<uint8_t*>(s.record);
  p[4] = 1;
  p[5] = 2;
  put32(p + 8, value);
}

uint32_t Module::dspAddressOf(uint32_t ref, int kind, size_t size) {
  const uint8_t* p = resolve(ref, kind, size);
  // resolve has already proved that the lifetime is in range and the table exists, so both can be
  // used as indexes unchecked.
  const Range& r = tables_[kind][ref >> 24];
  return sections_[static_cast<size_t>(r.section)].address + static_cast<uint32_t>(p - r.begin);
}

// Decodes each record and drops the result; the point is the Failure thrown by a bad reference.
// Following references may load further lifetimes.
void Module::validateTables(int l) {
  static const int kOrder[] = {1, 0, 2, 4, 6, 8, 9, 10, 11, 12};
  for (int kind : kOrder) {
    auto [b, e] = table(kind, l);
    if (!b) continue;
    size_t rs = recordSize(kind);
    for (const uint8_t* p = b; p + rs <= e; p += rs) {
      switch (kind) {
        case kDescriptors: descriptor((static_cast<uint32_t>(l) << 24) | static_cast<uint32_t>(p - b)); break;
        case kSymbols: decodeSymbol(p); break;
        case kNamedEntries: stringRef(u32(p)); break;
        case kSectionPositions: {
          int s = sectionRef(u32(p));
          if (u32(p + 4) > sections_[static_cast<size_t>(s)].size) invalid();
          break;
        }
        case kSymbolRelocations: case kSectionRelocations: case kDescriptorRecords:
        case kBaseSectionRelocations: case kBaseRelocations: {
          uint32_t d = u32(p);
          // Descriptor reference 0 is legal and means a plain 32-bit word.
          if (d) descriptor(d);
          if (kind == kSymbolRelocations) { sectionRef(u32(p + 4)); resolve(u32(p + 12), kSymbols, 16); }
          if (kind == kSectionRelocations) { sectionRef(u32(p + 4)); sectionRef(u32(p + 12)); }
          if (kind == kDescriptorRecords) { sectionRef(u32(p + 4)); resolve(u32(p + 12), kNamedEntries, 12); }
          if (kind == kBaseSectionRelocations) sectionRef(u32(p + 8));
          break;
        }
        default: break;
      }
    }
  }
}

// Returns the address to patch, loading the section's lifetime first. A section without contents
// in the file cannot be patched.
uint8_t* Module::place(int section, uint32_t offset, const Descriptor* d) {
  Section& s = sections_[static_cast<size_t>(section)];
  if (!s.hasData) invalid();
  loadLifetime(s.lifetime);
  if (!s.data) invalid();
  // Every byte the field touches must lie in the section's contents.
  int64_t lo = 0, hi = 4;
  if (d) {
    lo = INT64_MAX;
    hi = INT64_MIN;
    // Pair offsets may be negative. Offsets -1 to 2 give lo -1 and hi 3, so a field at offset 0 is
    // refused, and so is one at 10 in a 12-byte section.
    for (auto& p : d->pairs) {
      lo = std::min<int64_t>(lo, p.offset);
      hi = std::max<int64_t>(hi, p.offset + 1);
    }
  }
  if (static_cast<int64_t>(offset) + lo < 0 || static_cast<int64_t>(offset) + hi > static_cast<int64_t>(s.size)) invalid();
  return s.data + offset;
}

void Module::writeAt(uint8_t* p, const Descriptor* d, bool little, uint32_t value, int) {
  writeField(p, d, little, value);
}

// Computes target address plus addend and overwrites the field's bits; the old field contents are
// not added in, so the addend must come from the record.
void Module::applyRelocation(int kind, const uint8_t* rec) {
  uint32_t dref = u32(rec);
  Descriptor desc;
  const Descriptor* d = nullptr;
  if (dref) {
    desc = descriptor(dref);
    d = &desc;
  }
  auto sectionAddress = [&](int i) { return sections_[static_cast<size_t>(i)].address; };
  switch (kind) {
    case kSymbolRelocations: {
      int ps = sectionRef(u32(rec + 4));
      uint8_t* p = place(ps, u32(rec + 8), d);
      Symbol s = decodeSymbol(resolve(u32(rec + 12), kSymbols, 16));
      uint32_t value;
      if (s.type == 2) {
        value = s.value;
      } else if (s.type == 3) {
        value = sectionAddress(s.section) + s.offset;
      } else {
        ++unresolved_;
        std::string add = (unresolvedNames_.empty() ? "" : ", ") + s.name;
        // The text stays within 100 characters, separators included. A name that does not fit is
        // left out, while unresolved_ still counts it and the field stays unpatched.
        if (unresolvedNames_.size() + add.size() <= kMaxUnresolvedText) unresolvedNames_ += add;
        return;
      }
      // The byte order is that of the section being patched, which may differ from the order the
      // module file is stored in.
      writeAt(p, d, sections_[static_cast<size_t>(ps)].littleEndian != 0, value + u32(rec + 16), ps);
      break;
    }
    case kSectionRelocations: {
      int ps = sectionRef(u32(rec + 4));
      uint8_t* p = place(ps, u32(rec + 8), d);
      int ts = sectionRef(u32(rec + 12));
      writeAt(p, d, sections_[static_cast<size_t>(ps)].littleEndian != 0, sectionAddress(ts) + u32(rec + 16), ps);
      break;
    }
    case kBaseSectionRelocations:
    case kBaseRelocations: {
      if (baseSection_ < 0) invalid();
      uint8_t* p = place(baseSection_, u32(rec + 4), d);
      bool little = sections_[static_cast<size_t>(baseSection_)].littleEndian != 0;
      uint32_t value = kind == kBaseSectionRelocations ? sectionAddress(sectionRef(u32(rec + 8))) + u32(rec + 12)
                                                       : sectionAddress(baseSection_) + u32(rec + 8);
      writeAt(p, d, little, value, baseSection_);
      break;
    }
    default: break;
  }
}

void Module::applyTables(int l) {
  for (int kind : {kSymbolRelocations, kSectionRelocations, kBaseSectionRelocations, kBaseRelocations}) {
    auto [b, e] = table(kind, l);
    if (!b) continue;
    size_t rs = recordSize(kind);
    for (const uint8_t* p = b; p + rs <= e; p += rs) applyRelocation(kind, p);
  }
}

// Reads the relocation records of lifetime 5 through one reused chunk instead of keeping their
// tables in memory. It does its work at most once, and not at all if lifetime 5 is already loaded.
void Module::applyDeferredRelocations() {
  if (deferredApplied_ || loaded_[5]) return;
  deferredApplied_ = true;
  auto chunk = allocate<uint8_t>(kChunkSize);
  for (int kind : {kSymbolRelocations, kSectionRelocations, kBaseSectionRelocations, kBaseRelocations}) {
    int si = tables_[kind][5].section;
    if (si < 0) continue;
    const Section& s = sections_[static_cast<size_t>(si)];
    size_t rs = recordSize(kind);
    // Rounds down to whole records so that none is split between two chunks: 20-byte records in a
    // 4096-byte chunk would use 4080 bytes. The total is rounded the same way, dropping a partial
    // last record.
    size_t perChunk = kChunkSize / rs * rs;
    uint64_t left = s.size / rs * rs;
    if (!stream_->seek(s.fileOffset)) invalid();
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, perChunk));
      if (!stream_->read(chunk.get(), n)) invalid();
      for (size_t o = 0; o + rs <= n; o += rs) applyRelocation(kind, chunk.get() + o);
      left -= n;
    }
  }
}

// Gathers a value from scattered bits. A negative shift moves the byte up: 0xAB with shift -8 and
// mask 0xFF00 gives 0xAB00. Otherwise it moves down: 0xA0 with shift 4 and mask 0x0F gives 0x0A.
// With a descriptor, little has no effect.
uint32_t readField(const uint8_t* p, const Descriptor* d, bool little) {
  if (!d) {
    return little ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                  : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
  }
  uint32_t v = 0;
  for (auto& pr : d->pairs) {
    uint32_t b = p[pr.offset];
    if (pr.shift < 0) v |= pr.mask & (b << (-pr.shift & 31));
    else v |= (b >> (pr.shift & 31)) & pr.mask;
  }
  return v;
}

// The reverse of readField, keeping the bits of each byte that the mask does not claim. With shift
// 4 and mask 0x0F, writing 0x3A over byte 0xC5 gives 0xA5: the low 5 stays and the A replaces the
// C.
void writeField(uint8_t* p, const Descriptor* d, bool little, uint32_t v) {
  if (!d) {
    for (int i = 0; i < 4; ++i) p[little ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
    return;
  }
  for (auto& pr : d->pairs) {
    uint8_t& b = p[pr.offset];
    if (pr.shift < 0) {
      int s = -pr.shift & 31;
      b = static_cast<uint8_t>((b & ~(pr.mask >> s)) | ((v & pr.mask) >> s));
    } else {
      int s = pr.shift & 31;
      b = static_cast<uint8_t>((b & ~(pr.mask << s)) | ((v & pr.mask) << s));
    }
  }
}

// Transposes bits in groups of 32 bytes, read as eight big-endian words: each output byte collects
// one bit position, with word i supplying bit i. A length that is not a multiple of 32 or a source
// not aligned to 4 returns with dst untouched.
void pack(const uint8_t* src, uint8_t* dst, size_t n) {
  if (n % 32 != 0 || reinterpret_cast<uintptr_t>(src) % 4 != 0) return;
  // Exact in-place use is fine because each group is built in out before it is copied; a partial
  // overlap would overwrite source groups not yet read.
  if (src != dst && dst < src + n && src < dst + n) return;
  for (size_t g = 0; g < n; g += 32) {
    uint32_t w[8];
    for (int i = 0; i < 8; ++i) {
      const uint8_t* q = src + g + 4 * i;
      w[i] = static_cast<uint32_t>(q[0]) << 24 | q[1] << 16 | q[2] << 8 | q[3];
    }
    uint8_t out[32];
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 8; ++j) {
        uint8_t b = 0;
        // Output byte 0 takes bit 24 of the words, byte 7 bit 31, byte 8 bit 16 and byte 31 bit 7.
        int bit = (j + 24 - 8 * k) & 31;
        for (int i = 0; i < 8; ++i) b |= static_cast<uint8_t>(((w[i] >> bit) & 1u) << i);
        out[8 * k + j] = b;
      }
    std::memcpy(dst + g, out, 32);
  }
}

}  // namespace tmobj
