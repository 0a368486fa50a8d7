// The DownLoader over the object-module reader, and TMManLoadDsp on top of it.
#include <downloader.h>

#include <tmman.h>
#include <tmobj.h>
#include <tmsim/ioctl.h>
#include <win/files.h>
#include <win/registry.h>
#include <win/sync.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <set>

namespace tmman {
// Turns an object module into a memory image for a DSP and loads it. A handle is opened from a
// file or from memory, parameters are set, the image size and alignment are read,
// DownLoaderResolve assigns addresses and fills the module's download parameters, and
// DownLoaderWriteImage copies the sections out. TMManLoadDsp runs these steps in that order for
// one DSP, between a begin and an end request to the driver. Sections are grouped into eight
// categories whose sizes, alignments and bases live in the handle record and are shared by the
// sizing, resolving and writing steps.
bool readDspState(uint32_t handle, tmsim::DspState* s);
bool writeDspState(tmsim::DspState* s);
void rememberOwnEvent(HANDLE ev);
void forgetOwnEvent(uint64_t ev);
}  // namespace tmman

// The three arrays are indexed by the result of category(). computeCategories fills size and
// align, DownLoaderResolve fills base and begin.
struct DownLoaderHandleRecord {
  std::unique_ptr<tmobj::Module> module;
  uint32_t byteOrder = 1;
  bool packed = false;
  bool instructionPacking = true;
  uint64_t size[8] = {};
  uint64_t align[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint64_t base[8] = {};
  uint32_t begin = 0;
  bool resolved = false;
};

namespace {

constexpr uint32_t kClockFrequency = 192000000;
constexpr uint64_t kMaxAlignment = 1u << 24;

std::mutex& handlesLock() {
  static std::mutex m;
  return m;
}
std::set<DownLoaderHandle>& handles() {
  static std::set<DownLoaderHandle> s;
  return s;
}
// Looks the pointer up without reading through it, so a handle that is null or no longer
// registered gives DL_InvalidHandle.
bool valid(DownLoaderHandle h) {
  std::lock_guard lock(handlesLock());
  return handles().count(h) != 0;
}

// Uses division, not a bit mask, because an alignment built with lcm need not be a power of two.
// Rounding 10 up to 4 gives 12; alignments 0 and 1 change nothing.
uint64_t roundUp(uint64_t x, uint64_t a) { return a <= 1 ? x : (x + a - 1) / a * a; }
int64_t roundDown(int64_t x, uint64_t a) {
  if (a <= 1) return x;
  int64_t s = static_cast<int64_t>(a);
  // Negative values round away from zero: -10 with alignment 4 gives -12. They occur when the data
  // placed at the top is larger than the memory.
  return x >= 0 ? x / s * s : -((-x + s - 1) / s * s);
}

// Returns 0 or 3 for code, 1, 4 or 6 for data with contents and 2, 5 or 7 for data without.
// Sections with a lifetime outside 7 to 9 or a caching value above 2 give -1 and take no room in
// the image.
int category(const tmobj::Section& s) {
  if (s.lifetime < 7 || s.lifetime > 9 || s.caching > 2) return -1;
  if (s.code) return s.caching == 2 ? 3 : 0;
  if (s.hasData) return s.caching == 0 ? 1 : s.caching == 2 ? 4 : 6;
  return s.caching == 0 ? 2 : s.caching == 2 ? 5 : 7;
}

uint64_t alignmentOf(const tmobj::Section& s) { return s.alignment > 0 ? static_cast<uint64_t>(s.alignment) : 1; }

// Runs an operation, turning the reader's failures into error numbers.
template <class F>
int guarded(F f) {
  try {
    return f();
  } catch (const tmobj::Failure& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return DL_NoMemory;
  } catch (...) {
    return DL_Unexpected;
  }
}

// Lays the sections of each category end to end in module order. A section of size 10 and
// alignment 4 followed by one of size 6 and alignment 8 gives 16 + 6 = 22 with alignment 8.
void computeCategories(DownLoaderHandle h) {
  std::fill(std::begin(h->size), std::end(h->size), 0);
  std::fill(std::begin(h->align), std::end(h->align), 1);
  for (auto& s : h->module->sections()) {
    int c = category(s);
    if (c < 0) continue;
    uint64_t a = alignmentOf(s);
    h->size[c] = roundUp(h->size[c], a) + s.size;
    // A start that is a multiple of every section's alignment lets offsets counted from zero match
    // the padding between real addresses.
    h->align[c] = std::lcm(h->align[c], a);
    if (h->align[c] > kMaxAlignment) throw tmobj::Failure(DL_Inconsistent, "Invalid object module");
  }
}

// The packing parameter, set once when the executable declares it unresolved.
void notePacking(DownLoaderHandle h) {
  // Once found, the answer is kept, so sizing and resolving agree on the layout.
  if (h->packed) return;
  tmobj::Symbol s;
  if (h->module->findSymbol("___Rdo_unpack", 8, 4, &s) && s.type == 0 && s.downloadParameter) {
    h->module->makeAbsolute(s, 1);
    h->packed = true;
  }
}

// Tells a name the module lacks from a symbol that exists but may not be set. DownLoaderResolve
// relies on the difference to find the end of a numbered series.
int setParameter(DownLoaderHandle h, const std::string& name, uint32_t value) {
  tmobj::Symbol s;
  if (!h->module->findSymbol(name, 8, 4, &s) || s.type != 0) return DL_SymbolUndefined;
  if (!s.downloadParameter) return DL_NotDownloadParameter;
  h->module->makeAbsolute(s, value);
  return DL_NoError;
}

int openStream(std::unique_ptr<tmobj::Stream> stream, DownLoaderHandle* out) {
  return guarded([&] {
    auto h = std::make_unique<DownLoaderHandleRecord>();
    h->module = tmobj::Module::read(std::move(stream));
    // Other module types are refused here, before the handle is registered, and the unique_ptr
    // frees the record.
    if (h->module->moduleType() != 1 && h->module->moduleType() != 2) return static_cast<int>(DL_NotBootSegment);
    h->byteOrder = h->module->codeByteOrder();
    std::lock_guard lock(handlesLock());
    *out = h.get();
    handles().insert(h.release());
    return static_cast<int>(DL_NoError);
  });
}

}  // namespace

const char* DownLoaderErrorText(int e) {
  // The position in this list is the error number, so a new text must go where its DL_ code points
  // and the limit of 18 must follow.
  static const char* const kTexts[] = {
      "no error", "unexpected error", "reading object failed", "insufficient memory", "not a boot segment",
      "inconsistent object", "unknown object version", "not found", "unresolved symbols", "symbol is undefined",
      "symbol is not in initialized data", "SDRAM too small", "improper alignment",
      "symbol not a download parameter", "node number too large", "number of nodes too large", "invalid handle",
      "objects do not all have the same endianness", "uncached data requires image packing"};
  return e >= 0 && e <= 18 ? kTexts[e] : "Unknown error";
}

int DownLoaderOpenFile(const char* path, DownLoaderHandle* out) {
  if (!path || !out) return DL_ReadFailed;
  FILE* f = win::openFile(path, "rb");
  if (!f) return DL_ReadFailed;
  return openStream(std::make_unique<tmobj::FileStream>(f), out);
}

int DownLoaderOpenMemory(const uint8_t* data, size_t size, DownLoaderHandle* out) {
  if (!data || !out) return DL_ReadFailed;
  return openStream(std::make_unique<tmobj::MemoryStream>(data, size), out);
}

int DownLoaderSetParameter(DownLoaderHandle h, const char* name, uint32_t value) {
  if (!valid(h)) return DL_InvalidHandle;
  return guarded([&] { return setParameter(h, name ? name : "", value); });
}

// Computes the room the image needs without assigning addresses. The order and padding must match
// the layouts used by DownLoaderResolve and DownLoaderWriteImage.
int DownLoaderGetImageSize(DownLoaderHandle h, uint32_t* size, uint32_t* alignment) {
  if (!valid(h)) return DL_InvalidHandle;
  return guarded([&] {
    notePacking(h);
    computeCategories(h);
    const uint64_t* s = h->size;
    const uint64_t* a = h->align;
    uint64_t x;
    if (h->packed) {
      // A packed image leaves out categories 2, 5 and 7, which have no contents. With s[0] = 100,
      // a[1] = 16 and s[1] = 20 the result is 112 + 20 = 132, before the final rounding to 4.
      x = roundUp(s[0], a[1]) + s[1] + s[3] + s[4] + s[6];
    } else {
      // Categories 6 and 7 are placed at the top of memory, away from the rest, so an unpacked
      // image cannot hold them in one compact block.
      if (s[6] || s[7]) return static_cast<int>(DL_NeedsPacking);
      x = roundUp(s[0], a[1]) + s[1];
      x = roundUp(x, a[2]) + s[2];
      if (s[3]) x = roundUp(x, 0x8000);
      x = roundUp(x, a[3]) + s[3];
      if (s[3]) x = roundUp(x, 64);
      if (s[4] || s[5]) x = roundUp(x, 0x4000);
      x = roundUp(x, a[4]) + s[4];
      x = roundUp(x, a[5]) + s[5];
      if (s[4] || s[5]) x = roundUp(x, 64);
    }
    x = roundUp(x, 4);
    if (x > UINT32_MAX) return static_cast<int>(DL_SdramTooSmall);
    if (size) *size = static_cast<uint32_t>(x);
    if (alignment) *alignment = static_cast<uint32_t>(a[0]);
    return static_cast<int>(DL_NoError);
  });
}

// Categories 0 to 5 grow upwards from C and are followed by the heap; 7 and then 6 are placed
// downwards from the end, with the stack below them. mmio must have at least nodes entries.
int DownLoaderResolve(DownLoaderHandle h, uint32_t hostType, const uint32_t* mmio, uint32_t node, uint32_t nodes,
                      uint32_t clock, uint32_t C, uint32_t M, uint32_t cacheOption) {
  if (!valid(h)) return DL_InvalidHandle;
  return guarded([&]() -> int {
    // This also rejects a node count of zero, so mmio[node] below is a valid entry.
    if (node >= nodes) return DL_NodeTooLarge;
    notePacking(h);
    computeCategories(h);
    const uint64_t* s = h->size;
    const uint64_t* a = h->align;
    uint64_t* b = h->base;
    b[0] = C;
    b[1] = roundUp(b[0] + s[0], a[1]);
    b[2] = roundUp(b[1] + s[1], a[2]);
    b[3] = roundUp(b[2] + s[2], a[3]);
    if (s[3]) b[3] = roundUp(b[3], 0x8000);
    b[4] = roundUp(b[3] + s[3], a[4]);
    if (s[3]) b[4] = roundUp(b[4], 64);
    if (s[4] || s[5]) b[4] = roundUp(b[4], 0x4000);
    b[5] = roundUp(b[4] + s[4], a[5]);
    uint64_t heap = roundUp(b[5] + s[5], 4);
    if (s[4] || s[5]) heap = roundUp(heap, 64);
    int64_t end = static_cast<int64_t>(C) + M;
    int64_t b7 = roundDown(end - static_cast<int64_t>(s[7]), a[7]);
    int64_t b6 = roundDown(b7 - static_cast<int64_t>(s[6]), a[6]);
    // The stack starts at the 64 KB boundary at or below category 6. With the end at 0x100000,
    // s[7] = 0x100, s[6] = 0x200 and no special alignment, b7 is 0xFFF00, b6 is 0xFFD00 and the
    // stack is 0xF0000. A negative b6 becomes -1 and fails the size check.
    int64_t stack = b6 >= 0 ? (b6 & ~int64_t{0xFFFF}) : -1;
    uint64_t lockedText = roundUp(s[3], 64);
    // Spans categories 4 and 5 together, including the padding between them.
    uint64_t lockedData = roundUp(heap - b[4], 64);
    if (C % a[0] != 0) return DL_BadAlignment;
    if (end > int64_t{UINT32_MAX} + 1 || stack < 0 || static_cast<int64_t>(heap) >= stack) return DL_SdramTooSmall;
    b[6] = static_cast<uint64_t>(b6);
    b[7] = static_cast<uint64_t>(b7);
    h->begin = C;

    uint64_t running[8];
    // Walks the sections in the same order and with the same rounding as computeCategories, so
    // each category ends within its computed size.
    std::copy(std::begin(h->base), std::end(h->base), running);
    for (auto& sec : h->module->sections()) {
      int c = category(sec);
      if (c < 0) continue;
      uint64_t at = roundUp(running[c], alignmentOf(sec));
      sec.address = static_cast<uint32_t>(at);
      running[c] = at + sec.size;
    }

    uint32_t sectionLock = 1, cacheable = C;
    // Option 0 keeps the section lock flag but sets both locked sizes to zero and the cacheable
    // limit to C. Option 1 clears the flag and makes memory cacheable up to the stack. Other
    // values keep the flag, the sizes and the stack limit.
    if (cacheOption == 0) {
      lockedData = lockedText = 0;
    } else if (cacheOption == 1) {
      sectionLock = 0;
      cacheable = static_cast<uint32_t>(stack);
    } else {
      cacheable = static_cast<uint32_t>(stack);
    }
    uint32_t segment = 0;
    if (h->module->segmentList() >= 0)
      segment = h->module->sections()[static_cast<size_t>(h->module->segmentList())].address;
    // Address of category 3 inside a packed image loaded at C. This and the two sums built on it
    // for the ___R..._ibase symbols must agree with offset[3], offset[4] and offset[6] in
    // DownLoaderWriteImage.
    uint32_t i = static_cast<uint32_t>(C + roundUp(s[0], a[1]) + s[1]);
    auto u = [](uint64_t v) { return static_cast<uint32_t>(v); };
    const std::pair<const char*, uint32_t> params[] = {
        {"__begin_stack_init", u(stack)}, {"__begin_heap_init", u(heap)}, {"__MMIO_base_init", mmio[node]},
        {"__host_type_init", hostType}, {"__clock_freq_init", clock}, {"__segment_list_init", segment},
        {"__node_number_init", node}, {"__number_of_nodes_init", nodes}, {"__do_section_lock", sectionLock},
        {"__locked_data_size", u(lockedData)}, {"__locked_text_size", u(lockedText)},
        {"__cacheable_limit", cacheable}, {"__begin_mem", C}, {"__end_mem", u(end)},
        {"__locked_data_addr", u(b[4])}, {"__locked_text_addr", u(b[3])},
        {"___Rzud_len", u(s[7])}, {"___Rud_len", u(s[6])}, {"___Rzld_len", u(s[5])}, {"___Rld_len", u(s[4])},
        {"___Rlt_len", u(s[3])}, {"___Rzc_len", u(s[2])}, {"___Rzud_mbase", u(b[7])}, {"___Rud_mbase", u(b[6])},
        {"___Rzld_mbase", u(b[5])}, {"___Rld_mbase", u(b[4])}, {"___Rlt_mbase", u(b[3])},
        {"___Rzc_mbase", u(b[2])}, {"___Rlt_ibase", i}, {"___Rld_ibase", u(i + s[3])},
        {"___Rud_ibase", u(i + s[3] + s[4])},
    };
    // Results are ignored, because a module need not declare all of these symbols.
    for (auto& [name, value] : params) setParameter(h, name, value);
    for (uint32_t k = 0;; ++k) {
      char name[40];
      std::snprintf(name, sizeof name, "__MMIO_base%u_init", k);
      int r = setParameter(h, name, k < nodes ? mmio[k] : 0);
      if (r == DL_SymbolUndefined) {
        // With three nodes and a module that declares only numbers 0 and 1, k = 2 is undefined and
        // the load is refused. A module that declares none ends the loop at k = 0 without error;
        // entries beyond the node count get 0.
        if (k > 0 && k < nodes) return DL_TooManyNodes;
        break;
      }
      if (k >= 1024) break;
    }
    for (auto& sec : h->module->sections()) {
      if (category(sec) < 0) continue;
      setParameter(h, "__" + sec.name + "_base", sec.address);
      setParameter(h, "__" + sec.name + "_length", sec.size);
    }
    // Must come after the section addresses and parameters are set, since the relocations depend
    // on them.
    h->module->applyDeferredRelocations();
    // Set even when symbols stay unresolved, because the layout itself is complete.
    h->resolved = true;
    if (h->module->unresolvedCount() > 0) return DL_Unresolved;
    return DL_NoError;
  });
}

// The value 1 is the order DownLoaderWriteImage writes without swapping bytes.
int DownLoaderGetEndian(DownLoaderHandle h, uint32_t* byteOrder) {
  if (!valid(h)) return DL_InvalidHandle;
  if (byteOrder) *byteOrder = h->byteOrder;
  return DL_NoError;
}

int DownLoaderReadWord(DownLoaderHandle h, const char* name, uint32_t* value) {
  if (!valid(h)) return DL_InvalidHandle;
  return guarded([&]() -> int {
    tmobj::Symbol s;
    // The first defined symbol of that name, highest lifetime first.
    bool found = false;
    for (int l = 8; l >= 1 && !found; --l)
      for (auto& cand : h->module->symbols(l))
        if (cand.name == (name ? name : "") && cand.defined) {
          s = cand;
          found = true;
          break;
        }
    if (!found) return DL_SymbolUndefined;
    if (s.type != 3) return DL_NotInitializedData;
    auto& sec = h->module->sections()[static_cast<size_t>(s.section)];
    // The sum is made in 64 bits, so an offset close to the 32-bit limit cannot wrap and pass the
    // test.
    if (!sec.hasData || sec.code || uint64_t{s.offset} + 4 > sec.size) return DL_NotInitializedData;
    // The section's contents may not be in memory yet, so its lifetime is loaded before the
    // pointer is tested.
    h->module->loadLifetime(sec.lifetime);
    if (!sec.data) return DL_NotInitializedData;
    if (value) *value = tmobj::readField(sec.data + s.offset, nullptr, sec.littleEndian != 0);
    return DL_NoError;
  });
}

// First rewrites the module's tables, then copies each section to its category's offset. The
// rewriting and the instruction packing change the module's own data, so the image is to be
// written once per handle.
int DownLoaderWriteImage(DownLoaderHandle h, void* host, uint64_t capacity) {
  if (!valid(h)) return DL_InvalidHandle;
  return guarded([&]() -> int {
    if (!h->resolved) computeCategories(h);
    auto& m = *h->module;
    bool convert = h->byteOrder != 1;
    auto out32 = [&](uint8_t* p, uint32_t v) {
      if (convert) v = __builtin_bswap32(v);
      std::memcpy(p, &v, 4);
    };
    // Address tables of the image become the DSP's view of themselves.
    for (auto& sec : m.sections()) {
      if (!sec.isTable || sec.lifetime != 7 || !sec.data) continue;
      uint8_t* p = sec.data;
      uint8_t* e = sec.data + sec.size;
      switch (sec.kind) {
        case tmobj::kDescriptors:
          for (; p + 8 <= e; p += 8) {
            // Both words are read before either is written, since the results overwrite the same
            // bytes.
            uint32_t r0 = m.u32(p), r1 = m.u32(p + 4);
            out32(p, m.dspAddressOf(r0, tmobj::kMaskLists, 4));
            out32(p + 4, m.dspAddressOf(r1, tmobj::kPositionLists, 2));
          }
          break;
        case tmobj::kMaskLists:
          // These words hold no references, so only their byte order may change.
          for (; p + 4 <= e; p += 4) out32(p, m.u32(p));
          break;
        case tmobj::kNamedEntries:
          for (; p + 12 <= e; p += 12) {
            uint32_t r = m.u32(p), w = m.u32(p + 4);
            // Bytes 8 and 9 of the entry are left as they are; only the half-word at 10 is
            // converted.
            uint16_t f = m.u16(p + 10);
            out32(p, m.dspAddressOf(r, tmobj::kStrings, 1));
            out32(p + 4, w);
            if (convert) f = __builtin_bswap16(f);
            std::memcpy(p + 10, &f, 2);
          }
          break;
        case tmobj::kDescriptorRecords:
          for (; p + 24 <= e; p += 24) {
            uint32_t r0 = m.u32(p), r3 = m.u32(p + 4), off = m.u32(p + 8), r4 = m.u32(p + 12);
            uint32_t w4 = m.u32(p + 16), w5 = m.u32(p + 20);
            // The low 24 bits are a byte offset into the section table, so dividing by the entry
            // size gives the section's index. The top byte must be 9 and the index must exist
            // before it is used.
            int target = static_cast<int>((r3 & 0xFFFFFF) / tmobj::kEntrySize);
            if ((r3 >> 24) != 9 || static_cast<size_t>(target) >= m.sections().size())
              throw tmobj::Failure(DL_Inconsistent, "Invalid object module");
            out32(p, m.dspAddressOf(r0, tmobj::kDescriptors, 8));
            out32(p + 4, 0);
            // The section reference and offset collapse into one address: offset 0x10 in a section
            // at 0x2000 becomes 0x2010, and the reference word is cleared.
            out32(p + 8, off + m.sections()[static_cast<size_t>(target)].address);
            out32(p + 12, m.dspAddressOf(r4, tmobj::kNamedEntries, 12));
            out32(p + 16, w4);
            out32(p + 20, w5);
          }
          break;
        default: break;
      }
    }
    const uint64_t* s = h->size;
    const uint64_t* a = h->align;
    uint64_t offset[8];
    bool inImage[8] = {true, true, true, true, true, true, true, true};
    if (h->packed) {
      // Same order as the packed case of DownLoaderGetImageSize. Categories without contents are
      // not copied.
      offset[0] = 0;
      offset[1] = roundUp(s[0], a[1]);
      offset[3] = offset[1] + s[1];
      offset[4] = offset[3] + s[3];
      offset[6] = offset[4] + s[4];
      inImage[2] = inImage[5] = inImage[7] = false;
      offset[2] = offset[5] = offset[7] = 0;
    } else {
      // An unpacked image mirrors memory, so each offset is the distance of the category's base
      // from the load address.
      for (int c = 0; c < 8; ++c) offset[c] = h->base[c] - h->begin;
    }
    uint64_t running[8] = {};
    auto* image = static_cast<uint8_t*>(host);
    for (auto& sec : m.sections()) {
      int c = category(sec);
      if (c < 0 || !inImage[c]) continue;
      uint64_t at = roundUp(running[c], alignmentOf(sec));
      running[c] = at + sec.size;
      uint64_t dest = offset[c] + at;
      // Checked for each section before anything is written for it, so an image that is too large
      // fails partway without passing the capacity.
      if (dest + sec.size > capacity) return DL_SdramTooSmall;
      if (!sec.hasData) {
        // Sections without contents must read as zero, and the target memory may hold old data.
        std::memset(image + dest, 0, sec.size);
        continue;
      }
      m.loadLifetime(sec.lifetime);
      if (!sec.data) return DL_Inconsistent;
      if (sec.code && h->instructionPacking) tmobj::pack(sec.data, sec.data, sec.size);
      std::memcpy(image + dest, sec.data, sec.size);
    }
    return DL_NoError;
  });
}

int DownLoaderClose(DownLoaderHandle h) {
  {
    std::lock_guard lock(handlesLock());
    // Removing the handle first means that only one of two closing calls reaches the delete; the
    // other gets DL_InvalidHandle.
    if (!handles().erase(h)) return DL_InvalidHandle;
  }
  delete h;
  return DL_NoError;
}

// ---- TMManLoadDsp ----

namespace {

// The fallback also covers a value of another type or size, not just a missing one.
uint32_t regDword(HKEY key, const char* sub, const char* name, uint32_t fallback) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(key, sub, 0, KEY_READ, &k) != ERROR_SUCCESS) return fallback;
  DWORD type = 0, v = 0, size = sizeof v;
  uint32_t r = fallback;
  if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof v)
    r = v;
  RegCloseKey(k);
  return r;
}

std::mutex& loadLock() {
  static std::mutex m;
  return m;
}

}  // namespace

TMManStatus TMManLoadDsp(uint32_t handle, uint32_t address, const char* path) {
  // Held for the whole load, including any message box, so a second load in this process waits and
  // then sees the loaded flag.
  std::lock_guard serial(loadLock());
  tmsim::DspState st;
  if (!tmman::readDspState(handle, &st)) return statusRequestFailed;
  // A DSP already marked as loaded is not loaded again; the stored status is returned.
  if (st.loaded) return st.status;
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  st.loaded = 1;
  uint32_t channel = 0;
  if (event && TMManCreateMessage(handle, "ControlMsg", event, 2, &channel) == statusSuccess) {
    tmman::rememberOwnEvent(event);
    st.controlChannel = channel;
    st.controlEvent = reinterpret_cast<uint64_t>(event);
  } else if (event) {
    // The control channel is optional: without it the load goes on and the channel fields keep
    // their values.
    CloseHandle(event);
  }
  if (!tmman::writeDspState(&st)) return statusRequestFailed;

  uint32_t b[2] = {0, handle};
  if (!tmman::request(tmsim::kIoBeginDownload, b, sizeof b)) return statusRequestFailed;
  DownLoaderHandle dl = nullptr;
  // Once the begin request has gone through, every return passes through here, so the module is
  // closed and the driver gets its end request on success and failure alike.
  auto end = [&](TMManStatus r) {
    if (dl) DownLoaderClose(dl);
    uint32_t e[2] = {0, handle};
    tmman::request(tmsim::kIoEndDownload, e, sizeof e);
    if (r != statusSuccess) {
      // A failed load leaves the DSP unloaded, so that a later load is not skipped.
      tmsim::DspState again;
      if (tmman::readDspState(handle, &again)) {
        if (again.controlChannel) TMManDestroyMessage(again.controlChannel);
        tmman::forgetOwnEvent(again.controlEvent);
        again.controlChannel = 0;
        again.controlEvent = 0;
        again.loaded = 0;
        tmman::writeDspState(&again);
      }
    }
    return r;
  };
  // The driver puts its own status in the first word; the request can be delivered and still be
  // refused.
  if (b[0] != 0) return end(b[0]);
  TMManDspInfo info;
  TMManDspInternalInfo internal;
  TMManStatus s = TMManGetDspInfo(handle, &info);
  if (s == statusSuccess) s = TMManGetDspInternalInfo(handle, &internal);
  if (s != statusSuccess) return end(s);
  uint32_t endianness = regDword(HKEY_LOCAL_MACHINE, tmman::kRegistryKey, "DefaultEndianness", 1);
  char device[64];
  std::snprintf(device, sizeof device, "%s\\Device%x", tmman::kRegistryKey, info.dspNumber);
  uint32_t cacheOption = regDword(HKEY_LOCAL_MACHINE, device, "CacheOption", 2);
  (void)regDword(HKEY_LOCAL_MACHINE, device, "ClockSpeed", 0);  // read; the clock stays fixed
  // The value 0xFFFFFFFF stands for the start of the DSP's SDRAM.
  if (address == 0xFFFFFFFFu) address = info.sdram.dspAddress;

  int e = DownLoaderOpenFile(path, &dl);
  if (e != DL_NoError) {
    dl = nullptr;
    return end(statusDownLoaderBase + static_cast<uint32_t>(e));
  }
  uint32_t hostType = 5;
  if (DownLoaderSetParameter(dl, "_TMManShared", internal.sharedSymbol) != DL_NoError) {
    // A module without this symbol still loads, as host type 1 and after a warning unless dialogs
    // are disabled.
    hostType = 1;
    if (!tmman::disableDialogBox())
      tmman::messageBox("Target Executable has not been linked with [-host Win95] or [-host WinNT]\n",
                        "TriMedia Manager : tmman32.dll : WARNING", tmman::kMbOk | tmman::kMbIconWarning);
  }
  uint32_t imageSize = 0, alignment = 1;
  if ((e = DownLoaderGetImageSize(dl, &imageSize, &alignment)) != DL_NoError)
    return end(statusDownLoaderBase + static_cast<uint32_t>(e));
  // Moves the start up to the module's alignment, since DownLoaderResolve refuses one that is not
  // aligned. With alignment 64, 0x100010 becomes 0x100040.
  uint64_t base = roundUp(address, alignment);
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (base < info.sdram.dspAddress || base - info.sdram.dspAddress >= info.sdram.size)
    return end(statusDownLoaderBase + DL_SdramTooSmall);
  uint32_t mmio[kTMManMaxDsps] = {};
  if (info.dspNumber < kTMManMaxDsps) mmio[info.dspNumber] = info.mmio.dspAddress;
  uint32_t nodes = std::min(TMManGetDspCount(), kTMManMaxDsps);
  // With SDRAM at 0x100000, size 0x800000 and base 0x100040 this is 0x7FFFC0. It bounds both the
  // layout and the copy.
  uint32_t usable = static_cast<uint32_t>(info.sdram.size - (base - info.sdram.dspAddress));
  e = DownLoaderResolve(dl, hostType, mmio, info.dspNumber, nodes, kClockFrequency, static_cast<uint32_t>(base),
                        usable, cacheOption);
  if (e != DL_NoError) return end(statusDownLoaderBase + static_cast<uint32_t>(e));
  uint32_t order = 1;
  if ((e = DownLoaderGetEndian(dl, &order)) != DL_NoError) return end(statusDownLoaderBase + static_cast<uint32_t>(e));
  // Both sides are reduced to "is 1", so any other registry value stands for the opposite order.
  if ((order == 1) != (endianness == 1)) return end(statusWrongEndianness);
  uint32_t version = 0;
  uint32_t major = 5, minor = 2;
  // A word of 0x00050002 means version 5.2. A module without the symbol keeps the defaults above
  // and skips the comparison.
  if (DownLoaderReadWord(dl, "__TMMan_Version", &version) == DL_NoError) {
    major = version >> 16;
    minor = version & 0xFFFF;
    if (!tmman::disableDialogBox() && (major != kTMManVersionMajor || minor != kTMManVersionMinor)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Target Executable Version [%u.%u] is INCOMPATIBLE with TriMedia Driver Version [%u.%u]\n", major,
                    minor, kTMManVersionMajor, kTMManVersionMinor);
      // Cancel refuses the load, and the status tells whether the major or only the minor number
      // differs. With dialogs disabled a mismatch is accepted without asking.
      if (tmman::messageBox(text, "TriMedia Manager : tmman32.dll : Continue ? ",
                            tmman::kMbOkCancel | tmman::kMbIconQuestion) != tmman::kIdOk)
        return end(major == kTMManVersionMajor ? statusExecutableMinorRefused : statusExecutableMajorRefused);
    }
  }
  uint32_t props[5] = {0, handle, order == 1 ? 1u : 2u, major, minor};
  if (!tmman::request(tmsim::kIoExecutableProperties, props, sizeof props)) return end(statusRequestFailed);
  void* host = TMManDspAddressToHost(info.sdram, static_cast<uint32_t>(base));
  if (!host) return end(statusDownLoaderBase + DL_SdramTooSmall);
  e = DownLoaderWriteImage(dl, host, usable);
  return end(e == DL_NoError ? statusSuccess : statusDownLoaderBase + static_cast<uint32_t>(e));
}
