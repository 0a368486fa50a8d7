// Reader of TriMedia object modules: header, section directory, per-lifetime tables of sections,
// symbols, strings, field descriptors and relocations; relocation, symbol lookup, bit fields and
// instruction packing. Every offset, reference and walk is bounded by the module's own buffers;
// a malformed module throws tmobj::Failure and leaves nothing behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tmobj {

constexpr uint32_t kMagic = 0x3C46F37A;
constexpr uint32_t kFormatVersion = 219;
constexpr size_t kHeaderSize = 152;
constexpr size_t kEntrySize = 32;
constexpr int kKinds = 13;
constexpr int kLifetimes = 10;
constexpr size_t kChunkSize = 10000;

enum Kind : int {
  kDescriptors = 0, kMaskLists = 1, kSymbols = 2, kSections = 3, kNamedEntries = 4, kStrings = 5,
  kSectionPositions = 6, kPositionLists = 7, kSymbolRelocations = 8, kSectionRelocations = 9,
  kDescriptorRecords = 10, kBaseSectionRelocations = 11, kBaseRelocations = 12
};

// Loader error numbers a failure maps to.
enum ErrorCode : int { kUnexpected = 1, kReadFailed = 2, kNoMemory = 3, kInconsistent = 5, kUnknownVersion = 6 };

struct Failure : std::runtime_error {
  Failure(int c, const std::string& m) : std::runtime_error(m), code(c) {}
  int code;
};

// Byte source of a module: the executable file, or memory (tests, fuzzing).
class Stream {
 public:
  virtual ~Stream() = default;
  virtual bool read(void* out, size_t n) = 0;  // exactly n bytes
  virtual bool seek(uint64_t offset) = 0;
  virtual uint64_t size() = 0;  // bytes in the stream
};
class FileStream : public Stream {
 public:
  explicit FileStream(FILE* f) : f_(f) {}
  ~FileStream() override;
  bool read(void* out, size_t n) override;
  bool seek(uint64_t offset) override;
  uint64_t size() override;
 private:
  FILE* f_;
};
class MemoryStream : public Stream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool read(void* out, size_t n) override;
  bool seek(uint64_t offset) override;
  uint64_t size() override { return size_; }
 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Section {
  std::string name;
  uint32_t fileOffset = 0;
  uint32_t size = 0;
  int16_t alignment = 1;
  uint8_t littleEndian = 1;
  uint8_t hasData = 0;
  uint8_t lifetime = 0;
  uint8_t isTable = 0;
  uint8_t code = 0;
  uint8_t caching = 0;
  uint8_t isPrivate = 0;
  uint8_t kind = 0;
  uint32_t address = 0;
  uint8_t* data = nullptr;  // host contents once its lifetime is loaded
};

// A bit-field descriptor: the (mask, offset, shift) triples, at most 32.
struct Descriptor {
  struct Pair {
    uint32_t mask;
    int8_t offset;
    int8_t shift;
  };
  std::vector<Pair> pairs;
};

struct Symbol {
  const uint8_t* record = nullptr;  // the 16 stored bytes
  std::string name;
  uint8_t defined = 0;
  uint8_t type = 0;  // 0 unresolved, 1, 2 absolute, 3 in a section
  uint32_t value = 0;
  int section = -1;
  uint32_t offset = 0;
  bool downloadParameter = false;
};

class Module {
 public:
  static std::unique_ptr<Module> read(std::unique_ptr<Stream> stream);

  uint8_t moduleType() const { return header_[0]; }
  bool storageLittle() const { return header_[1] == 1; }
  uint8_t codeByteOrder() const { return header_[2]; }
  int baseSection() const { return baseSection_; }
  int segmentList() const { return segmentList_; }
  std::vector<Section>& sections() { return sections_; }
  const std::vector<Section>& sections() const { return sections_; }
  int unresolvedCount() const { return unresolved_; }
  const std::string& unresolvedNames() const { return unresolvedNames_; }

  // Loads the lifetime's contents (once).
  void loadLifetime(int lifetime);
  // The table's host range, or {nullptr, nullptr}.
  std::pair<uint8_t*, uint8_t*> table(int kind, int lifetime);
  // Symbols of the lifetime's table, decoded.
  std::vector<Symbol> symbols(int lifetime);
  // The first symbol of that name in lifetimes hi down to lo (whose symbol tables exist).
  bool findSymbol(const std::string& name, int hi, int lo, Symbol* out);
  // Makes a symbol absolute with the value.
  void makeAbsolute(const Symbol& s, uint32_t value);
  // Applies the lifetime-5 relocation tables, streamed from the file (once).
  void applyDeferredRelocations();
  // Decodes one table record (validates its references); used by the loader's address tables.
  Descriptor descriptor(uint32_t ref);
  uint32_t dspAddressOf(uint32_t ref, int kind, size_t recordSize);

  uint16_t u16(const uint8_t* p) const;
  uint32_t u32(const uint8_t* p) const;
  void put32(uint8_t* p, uint32_t v) const;

 private:
  Module() = default;
  const uint8_t* resolve(uint32_t ref, int kind, size_t recordSize);
  int sectionRef(uint32_t ref);
  std::string stringRef(uint32_t ref);
  Symbol decodeSymbol(const uint8_t* p);
  void validateTables(int lifetime);
  void applyRelocation(int kind, const uint8_t* rec);
  void applyTables(int lifetime);
  uint8_t* place(int section, uint32_t offset, const Descriptor* d);
  void writeAt(uint8_t* p, const Descriptor* d, bool little, uint32_t value, int section);

  std::unique_ptr<Stream> stream_;
  uint8_t header_[kHeaderSize] = {};
  std::vector<Section> sections_;
  struct Range {
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    int section = -1;
  };
  Range tables_[kKinds][kLifetimes];
  bool loaded_[kLifetimes] = {};
  bool deferredApplied_ = false;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  int baseSection_ = -1, segmentList_ = -1;
  int unresolved_ = 0;
  std::string unresolvedNames_;
};

// Bit fields at a place. Without a descriptor the field is a plain 32-bit word.
uint32_t readField(const uint8_t* place, const Descriptor* d, bool littleEndian);
void writeField(uint8_t* place, const Descriptor* d, bool littleEndian, uint32_t value);
// Instruction packing of n bytes (a multiple of 32, source 4-aligned, src == dst or apart).
void pack(const uint8_t* src, uint8_t* dst, size_t n);

}  // namespace tmobj
