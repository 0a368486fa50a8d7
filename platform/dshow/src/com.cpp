// COM start, the running-object table, item monikers, the identifiers and text conversion.
#include <dshow/dshow.h>

#include <atomic>
#include <map>
#include <mutex>

#include "filter_graph.h"

// Gives the interface identifiers their values, creates filter graphs by class id, and keeps a
// process-wide table of registered objects. A caller makes a moniker from a delimiter and an item,
// registers an object under it and gets a cookie, which is the key for revoking the entry later.
// The table copies the moniker's text, so the moniker may be released straight after registration.
// A mutex guards the entries, and the counting and name lookups in the dshow namespace read the
// same table. The two text converters stand apart and share no state.
const CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IBasicVideo = {0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
const IID IID_IVideoFrameStep = {0xE46A9787, 0x2B71, 0x444D, {0xA4, 0xB5, 0x1F, 0xAB, 0x7B, 0x70, 0x8D, 0x6A}};
const GUID TIME_FORMAT_MEDIA_TIME = {0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
const GUID TIME_FORMAT_FRAME = {0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

HRESULT CoInitialize(void*) { return S_OK; }
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // *out is already null here, so a refused request never leaves the caller with a stale pointer.
  if (outer != nullptr) return E_NOINTERFACE;  // no aggregation
  if (!(clsid == CLSID_FilterGraph)) return E_NOINTERFACE;
  auto* graph = new dshow::FilterGraph;
  const HRESULT hr = graph->QueryInterface(iid, out);
  graph->Release();  // the query holds the only reference now (or none: freed)
  return hr;
}

namespace {

// Immutable name with a reference count that starts at 1; that first reference belongs to whoever
// created it.
class ItemMoniker final : public IMoniker {
 public:
  explicit ItemMoniker(std::wstring name) : name_(std::move(name)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Only IID_IUnknown is answered; success adds a reference the caller must release.
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ is gone once the object deletes itself.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  std::wstring displayName() const override { return name_; }

 private:
  std::atomic<ULONG> refs_{1};
  std::wstring name_;
};

// Keeps registered objects alive (the keep-alive flag) and their names until revoked.
class RunningObjectTable final : public IRunningObjectTable {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // Constant counts: an unmatched Release cannot destroy the table, and QueryInterface can skip
  // AddRef.
  ULONG AddRef() override { return 2; }  // process-wide, never freed
  ULONG Release() override { return 1; }
  HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (object == nullptr || name == nullptr || cookie == nullptr) return E_INVALIDARG;
    std::lock_guard g(lock_);
    // Cookies count up from 1 and are not reused after a revoke.
    const DWORD c = next_++;
    const bool keep = (flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
    // Without the flag no reference is taken and a null pointer is stored, so the entry keeps only
    // the name and may outlive the object.
    if (keep) object->AddRef();
    entries_[c] = Entry{keep ? object : nullptr, name->displayName()};
    *cookie = c;
    return S_OK;
  }
  HRESULT Revoke(DWORD cookie) override {
    IUnknown* held = nullptr;
    {
      std::lock_guard g(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      held = it->second.object;
      entries_.erase(it);
    }
    // Released after the lock is dropped: the last Release may run a destructor that calls back
    // into this table, and std::mutex is not recursive.
    if (held != nullptr) held->Release();
    return S_OK;
  }
  size_t count() {
    std::lock_guard g(lock_);
    return entries_.size();
  }
  // Linear scan, since entries are keyed by cookie; several entries may share one name.
  bool named(const std::wstring& name) {
    std::lock_guard g(lock_);
    for (const auto& [c, e] : entries_)
      if (e.name == name) return true;
    return false;
  }

 private:
  struct Entry {
    // Null when the registration does not keep the object alive; otherwise one owned reference,
    // given back by Revoke.
    IUnknown* object;
    std::wstring name;
  };
  std::mutex lock_;
  DWORD next_ = 1;
  std::map<DWORD, Entry> entries_;
};

RunningObjectTable& rot() {
  // Created on first use and deliberately not deleted, so it stays usable while other statics are
  // destroyed at exit.
  static auto* table = new RunningObjectTable;
  return *table;
}

}  // namespace

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** out) {
  if (out == nullptr) return E_POINTER;
  *out = &rot();
  return S_OK;
}

// A null delimiter counts as empty text: "!" and "Graph" give "!Graph". The caller owns the new
// moniker's single reference.
HRESULT CreateItemMoniker(LPCWSTR delimiter, LPCWSTR item, IMoniker** out) {
  if (out == nullptr || item == nullptr) return E_POINTER;
  *out = new ItemMoniker(std::wstring(delimiter ? delimiter : L"") + item);
  return S_OK;
}

namespace dshow {

size_t runningObjectCount() { return rot().count(); }
bool runningObjectNamed(const std::wstring& name) { return rot().named(name); }

std::wstring widen(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes, 0 to 3; -1 marks a byte
    // that cannot start a sequence.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. For E2
    // 82 AC, cp goes 0x2, 0x82, 0x20AC.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so the bytes after it are examined again: E2 41 becomes
      // U+FFFD followed by 'A'.
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string narrow(const std::wstring& w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t wc : w) {
    auto cp = static_cast<uint32_t>(wc);
    // Surrogates and values past U+10FFFF have no valid UTF-8 form, so they are replaced before
    // the length is chosen.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Four bytes, six payload bits in each after the first: U+1F600 becomes F0 9F 98 80.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace dshow
