// The request catalogue: one request block served against the host OS.
#include "crt_internal.h"

#include <win/sync.h>  // files.h needs its types
#include <win/files.h>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tmcrt {
namespace {

// Offsets in the request block.
constexpr size_t kStatus = 8, kCode = 12, kError = 16, kResult = 56, kArg1 = 60;
// Bounds a directory entry's name in request 35, terminator included: 4094 bytes is the longest
// name returned, and one byte more is refused with ENAMETOOLONG.
constexpr size_t kMaxName = 4096;
// Select's result layout depends on this value: a count word plus 64 sockets gives the stride of
// 65 words used there.
constexpr int kMaxSetSockets = 64;

// Chooses how the end of serve turns errno into the reported error. kOs and kRuntime go through
// runtimeErrno, kSockets goes through socketError unless the case has already set hostCode, and
// kZero reports 0 whatever errno holds.
enum Source { kOs, kRuntime, kSockets, kZero };

// An open directory, known to DSP programs by its number in g_listings. The entry owns dir, which
// request 37 closes. count is the number of entries returned so far, and 0 also tells request 35
// to start from the beginning.
struct Listing {
  DIR* dir = nullptr;
  std::string path;
  uint32_t count = 0;
};
// Host descriptors opened for the programs. Requests name only these (or the standard stream
// codes): a program cannot read, write or close a descriptor of the host process itself.
std::mutex g_ownedLock;
// Guarded by g_ownedLock. Descriptors enter through own when a request opens them and leave
// through disown before they are closed.
std::set<int> g_owned;
bool owned(uint32_t fd) {
  std::lock_guard lock(g_ownedLock);
  return g_owned.count(static_cast<int>(fd)) != 0;
}
// Negative values are ignored, so callers can pass the result of a failed open, socket or accept
// without testing it first.
void own(int32_t fd) {
  if (fd < 0) return;
  std::lock_guard lock(g_ownedLock);
  g_owned.insert(fd);
}
void disown(uint32_t fd) {
  std::lock_guard lock(g_ownedLock);
  g_owned.erase(static_cast<int>(fd));
}
// Request codes whose first argument is a host descriptor. serve checks that argument against
// g_owned for these codes, so a new case that uses argument 1 as a descriptor has to be listed
// here too, or it runs unchecked.
bool takesDescriptor(uint32_t code) {
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 20: case 39: case 40: case 41: case 42: case 44:
    case 45: case 46: case 51: case 53: case 57:
      return true;
    default:
      return false;
  }
}

// Guards the map, the counter and the listings themselves, since requests are served by several
// workers.
std::mutex g_listingsLock;
std::map<uint32_t, std::unique_ptr<Listing>> g_listings;
uint32_t g_nextListing = 1;

// Typed access to one request block. It keeps a reference to the program and a bare pointer to the
// block, so it must not outlive the serve call that made it. Words go through memcpy, which puts
// no alignment demand on the address.
class Request {
 public:
  Request(ProgramRecord& p, uint8_t* block, bool big) : p_(p), b_(block), big_(big) {}
  // Swapping is its own inverse, so the same function serves reading and writing. It swaps only
  // for a big-endian DSP, which presumes a little-endian host.
  uint32_t conv(uint32_t v) const { return big_ ? __builtin_bswap32(v) : v; }
  uint32_t raw(size_t off) const {
    uint32_t v;
    std::memcpy(&v, b_ + off, 4);
    return v;
  }
  uint32_t get(size_t off) const { return conv(raw(off)); }
  void put(size_t off, uint32_t v) { v = conv(v); std::memcpy(b_ + off, &v, 4); }
  // Arguments count from 1: arg(1) is at offset 60, arg(2) at 64 and arg(5) at 76, so a block
  // needs at least 80 bytes.
  uint32_t arg(int i) const { return get(kArg1 + 4 * (i - 1)); }
  uint32_t rawArg(int i) const { return raw(kArg1 + 4 * (i - 1)); }
  void setArg(int i, uint32_t v) { put(kArg1 + 4 * (i - 1), v); }
  uint32_t result() const { return get(kResult); }
  void setResult(uint32_t v) { put(kResult, v); }
  void setResult(int32_t v) { put(kResult, static_cast<uint32_t>(v)); }
  ProgramRecord& program() { return p_; }
  // DSP memory access in the DSP's byte order.
  void putAt(uint8_t* p, uint32_t v) const { v = conv(v); std::memcpy(p, &v, 4); }
  uint32_t getAt(const uint8_t* p) const { uint32_t v; std::memcpy(&v, p, 4); return conv(v); }
  void put16At(uint8_t* p, uint16_t v) const {
    if (big_) v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
  }

 private:
  ProgramRecord& p_;
  uint8_t* b_;
  bool big_;
};

// Writes 0 to the code word and then its old value, each time spinning until the write reads back.
// The accesses are volatile so that the compiler keeps them. The block ends up unchanged, but the
// code word is briefly 0 meanwhile.
void visibility(uint8_t* block) {
  volatile uint32_t* code = reinterpret_cast<volatile uint32_t*>(block + kCode);
  uint32_t value = *code;
  *code = 0;
  while (*code != 0) {
  }
  *code = value;
  while (*code != value) {
  }
}

// Inverse of tmcrtStreamCode. Slot 3 with stream 1 is 0x195A5A5A: the low 24 bits match the mark,
// the top five bits give 3 and the next three give 1.
bool isStreamCode(uint32_t fd) { return (fd & 0xFFFFFF) == 0x5A5A5A; }
uint32_t streamSlot(uint32_t fd) { return fd >> 27; }
uint32_t streamIndex(uint32_t fd) { return (fd >> 24) & 7; }

// Fields are cut to 32 bits and written in the DSP's byte order. The words at offsets 36, 44 and
// 52 are left as they were. The last word, at 56, ends at kStatSize, so the caller must have
// checked that many bytes.
void writeStat(Request& r, uint8_t* out, const struct stat& st) {
  r.putAt(out + 0, static_cast<uint32_t>(st.st_dev));
  r.putAt(out + 4, static_cast<uint32_t>(st.st_ino));
  r.putAt(out + 8, static_cast<uint32_t>(st.st_mode));
  r.putAt(out + 12, static_cast<uint32_t>(st.st_nlink));
  r.putAt(out + 16, static_cast<uint32_t>(st.st_uid));
  r.putAt(out + 20, static_cast<uint32_t>(st.st_gid));
  r.putAt(out + 24, static_cast<uint32_t>(st.st_rdev));
  r.putAt(out + 28, static_cast<uint32_t>(st.st_size));
  r.putAt(out + 32, static_cast<uint32_t>(st.st_atime));
  r.putAt(out + 40, static_cast<uint32_t>(st.st_mtime));
  r.putAt(out + 48, static_cast<uint32_t>(st.st_ctime));
  r.putAt(out + 56, 4096);
}
constexpr uint32_t kStatSize = 60;

// Copy into an output buffer of the given size: zero padding, no terminator when it fills it.
void copyOut(uint8_t* out, uint32_t size, const std::string& text) {
  size_t n = std::min<size_t>(size, text.size());
  std::memcpy(out, text.data(), n);
  if (n < size) std::memset(out + n, 0, size - n);
}

// 0xFFFF is the Windows number for the socket level; other levels pass through unchanged.
int winLevel(uint32_t level) { return level == 0xFFFF ? SOL_SOCKET : static_cast<int>(level); }
// Translates Windows option numbers at the socket level, where the two systems differ. Options of
// other levels pass through. An unlisted socket-level option gives -1, which request 57 turns into
// ENOPROTOOPT.
int winOption(int level, uint32_t option) {
  if (level != SOL_SOCKET) return static_cast<int>(option);
  switch (option) {
    case 0x0001: return SO_DEBUG;
    case 0x0004: return SO_REUSEADDR;
    case 0x0008: return SO_KEEPALIVE;
    case 0x0010: return SO_DONTROUTE;
    case 0x0020: return SO_BROADCAST;
    case 0x0080: return SO_LINGER;
    case 0x0100: return SO_OOBINLINE;
    case 0x1001: return SO_SNDBUF;
    case 0x1002: return SO_RCVBUF;
    case 0x1007: return SO_ERROR;
    case 0x1008: return SO_TYPE;
    default: return -1;
  }
}

// A host entry into the result buffer (requests 47 and 48).
void writeHostEntry(Request& r, uint8_t* result, uint32_t resultAddress, uint32_t size, const std::string& name,
                    uint16_t type, const uint8_t* addr, uint16_t addrLen, int32_t* error) {
  // The first 24 bytes are the fixed part, and size counts only the bytes after it. Positions
  // stored in the entry are offsets from data, except the first word, which is a DSP address.
  uint8_t* data = result + 24;
  // Name length with at least one NUL, rounded up to a multiple of 4: "abc" takes 4 bytes and
  // "host" takes 8. For "abc" and a 4-byte address, the empty alias list is at 4, the address list
  // at 8 with its end mark at 12, and the address at 16, so size must be at least 20.
  uint64_t n = (name.size() + 4) / 4 * 4;
  bool fits = false;
  r.putAt(result + 4, 0);
  if (size >= n) {
    std::memset(data, 0, n);
    std::memcpy(data, name.data(), name.size());
    if (size >= n + 4) {
      r.putAt(data + n, 0);
      r.putAt(result + 8, static_cast<uint32_t>(n));
      r.put16At(result + 12, type);
      r.put16At(result + 14, addrLen);
      r.putAt(result + 16, static_cast<uint32_t>(n + 4));
      if (size >= n + 8) r.putAt(data + n + 4, static_cast<uint32_t>(n + 12));
      if (size >= n + 12) r.putAt(data + n + 8, 0);
      uint64_t padded = (addrLen + 3u) / 4 * 4;
      if (size >= n + 12 + padded) {
        std::memset(data + n + 12, 0, padded);
        std::memcpy(data + n + 12, addr, addrLen);
        fits = true;
      }
    }
  }
  *error = fits ? 0 : 34;
  r.putAt(result, fits ? resultAddress + 4 : 0);
  r.putAt(result + 20, dspErrorNumber(*error));
}

// A socket set: count and up to 64 sockets.
bool readSet(Request& r, uint32_t address, std::vector<int>* out) {
  uint8_t* p = r.program().span(address, 4);
  if (!p) return false;
  // The count comes from DSP memory, so it is clamped before it sizes the second span check: a
  // count of 3 checks 16 bytes, and a count of 100 is read as 64 sockets.
  uint32_t count = std::min<uint32_t>(r.getAt(p), kMaxSetSockets);
  p = r.program().span(address, 4 + 4ull * count);
  if (!p) return false;
  for (uint32_t i = 0; i < count; ++i) out->push_back(static_cast<int>(r.getAt(p + 4 + 4 * i)));
  return true;
}

}  // namespace

// Turns a DSP path into a host path. A path with a drive letter goes through win::toHostPath, and
// an empty result means it has no host form. Other paths just have their backslashes turned round:
// "dir\sub/f" becomes "dir/sub/f". A null pointer gives an empty string.
std::string hostPath(const char* dspPath) {
  std::string s = dspPath ? dspPath : "";
  if (s.size() >= 2 && s[1] == ':') {
    if (auto p = win::toHostPath(s)) return *p;
    return std::string();
  }
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The block must be host memory that stays valid for the whole call. Each case leaves its outcome
// in the result word, in errno or in hostCode, and the common end converts the error and sets the
// status. A case must therefore leave with break, not return.
void serve(const std::shared_ptr<ProgramRecord>& program, uint8_t* block, const ServerView& view) {
  Request r(*program, block, view.bigEndian);
  ProgramRecord& p = *program;
  uint32_t code = r.get(kCode);
  Source source = kOs;
  int32_t hostCode = 0;
  bool served = true;
  // The end of serve reports errno for successful requests as well, so a value left over from an
  // earlier request on this thread would show up as an error.
  errno = 0;
  // Returns -1 so that it can stand in for a failed system call in an assignment or a conditional
  // expression.
  auto fault = [&] {  // a DSP address outside the program's memory
    errno = EFAULT;
    return -1;
  };
  auto textArg = [&](int i) { return p.text(r.arg(i)); };
  // An empty string stands both for text outside the program's memory and for a path without a
  // host form. Callers must test for empty before using it.
  auto pathArg = [&](int i) -> std::string {
    const char* t = textArg(i);
    return t ? hostPath(t) : std::string();
  };
  auto slotView = [&](uint32_t fd) { return serverView(streamSlot(fd)); };

  // Stream codes pass this check because they are not host descriptors. The refusal sets the
  // result here: 0 for isatty, whose failure value that is, and -1 for the rest.
  if (takesDescriptor(code) && !isStreamCode(r.arg(1)) && !owned(r.arg(1))) {
    errno = EBADF;
    r.setResult(code == 2 ? 0 : -1);
    code = 0xFFFFFFFFu;  // served as a failure below
  }

  switch (code) {
    case 0xFFFFFFFFu:
      // The local code was replaced, but the block still holds the original. Among the codes that
      // reach this point, those from 39 up are socket requests and need socket error numbers; for
      // example, a refused recv (45) reports EBADF through socketError.
      source = r.get(kCode) >= 38 ? kSockets : kOs;
      break;
    case 0: {  // open
      const char* path = textArg(1);
      int32_t fd;
      if (!path) {
        fd = fault();
      } else if (std::strcmp(path, "/dev/stdin") == 0) {
        // The three device names give the program its own stream codes, so no host descriptor is
        // opened or recorded for them.
        fd = static_cast<int32_t>(p.streamCodes[0]);
      } else if (std::strcmp(path, "/dev/stdout") == 0) {
        fd = static_cast<int32_t>(p.streamCodes[1]);
      } else if (std::strcmp(path, "/dev/stderr") == 0) {
        fd = static_cast<int32_t>(p.streamCodes[2]);
      } else {
        // The DSP's flags are translated in two steps, first to the host C runtime's form and then
        // to POSIX. O_CLOEXEC keeps the descriptor out of programs the host process may execute.
        fd = ::open(hostPath(path).c_str(), hostOpenFlags(openFlagsToHost(r.arg(2))) | O_CLOEXEC,
                    static_cast<mode_t>(r.arg(3) & 0777));
        own(fd);
      }
      r.setResult(fd);
      break;
    }
    case 1:     // fstat
    case 23: {  // stat
      // The output is checked before the file is looked at, so a bad buffer address gives EFAULT
      // even when the path or descriptor is good.
      uint8_t* out = p.span(r.arg(2), kStatSize);
      int32_t rc;
      struct stat st {};
      if (!out) {
        rc = fault();
      } else if (code == 1 && isStreamCode(r.arg(1))) {
        st.st_mode = 0x2000;
        st.st_size = 512;
        rc = 0;
      } else if (code == 1) {
        rc = ::fstat(static_cast<int>(r.arg(1)), &st);
      } else {
        const char* path = textArg(1);
        rc = path ? ::stat(hostPath(path).c_str(), &st) : fault();
      }
      if (rc == 0) {
        if (code == 1 && isStreamCode(r.arg(1))) {
          // Standard streams are described as a character device (0x2000) of size 512, with the
          // other words zero, without consulting the host descriptor behind them.
          std::memset(out, 0, kStatSize);
          r.putAt(out + 8, 0x2000);
          r.putAt(out + 28, 512);
        } else {
          writeStat(r, out, st);
        }
      }
      r.setResult(rc);
      break;
    }
    case 2: {  // isatty
      uint32_t fd = r.arg(1);
      int32_t v;
      if (isStreamCode(fd)) v = slotView(fd).registered && streamIndex(fd) <= 2 ? 1 : 0;
      else v = ::isatty(static_cast<int>(fd)) ? 1 : 0;
      r.setResult(v);
      break;
    }
    case 3:    // read
    case 5: {  // write
      uint32_t fd = r.arg(1), count = r.arg(3);
      // span can return null for a zero-length request, so a null buffer counts as a fault only
      // when count is not zero.
      uint8_t* buf = p.span(r.arg(2), count);
      int32_t n;
      if (!buf && count) {
        n = fault();
      } else if (code == 3 && view.stopReads) {
        // While the view asks reads to stop, they return 0, the usual end-of-file answer, instead
        // of blocking in the host call.
        n = 0;
      } else if (isStreamCode(fd)) {
        // A standard stream transfers data only if its slot is registered, console I/O is not
        // turned off, a host handle exists and the direction fits: stream 0 for reading, 1 and 2
        // for writing. Otherwise the result is 0, not an error.
        ServerView sv = slotView(fd);
        uint32_t k = streamIndex(fd);
        if (!sv.registered || (sv.flags & TMCRT_NO_CONSOLE_IO) || k > 2 || (code == 3) != (k == 0) ||
            sv.handles[k] < 0) {
          n = 0;
        } else if (code == 3) {
          ssize_t got = ::read(static_cast<int>(sv.handles[0]), buf, count);
          if (got <= 0) {
            n = 0;
          } else {
            // Drops the CR of each CR LF pair in place; w never passes i, so no unread byte is
            // overwritten. "a\r\nb" arrives as 4 bytes and is returned as "a\nb" with a count of
            // 3. A CR that is the last byte read is kept.
            size_t w = 0;
            for (ssize_t i = 0; i < got; ++i) {
              if (buf[i] == '\r' && i + 1 < got && buf[i + 1] == '\n') continue;
              buf[w++] = buf[i];
            }
            n = static_cast<int32_t>(w);
          }
        } else {
          ssize_t put = ::write(static_cast<int>(sv.handles[k]), buf, count);
          n = put < 0 ? 0 : static_cast<int32_t>(put);
        }
      } else if (code == 3) {
        n = static_cast<int32_t>(::read(static_cast<int>(fd), buf, count));
      } else {
        n = static_cast<int32_t>(::write(static_cast<int>(fd), buf, count));
      }
      visibility(block);
      r.setResult(n);
      break;
    }
    case 4: {  // lseek
      uint32_t fd = r.arg(1);
      int32_t origin = seekOrigin(r.arg(3));
      off_t pos;
      if (isStreamCode(fd)) {
        errno = ESPIPE;
        pos = -1;
      } else if (origin < 0) {
        errno = EINVAL;
        pos = -1;
      } else {
        // The offset is taken as signed 32 bits, so 0xFFFFFFFC moves back by 4. The resulting
        // position is returned as 32 bits too.
        pos = ::lseek(static_cast<int>(fd), static_cast<int32_t>(r.arg(2)), origin);
      }
      r.setResult(static_cast<int32_t>(pos));
      break;
    }
    case 6: {  // close
      uint32_t fd = r.arg(1);
      int32_t rc = 0;
      if (!isStreamCode(fd)) {
        // Must come before close. Once closed, the number can be handed to another worker's open,
        // and a later disown would then remove the new owner's entry. Closing a stream code does
        // nothing and returns 0.
        disown(fd);
        rc = ::close(static_cast<int>(fd));
      }
      r.setResult(rc);
      break;
    }
    case 7: {  // remove
      std::string path = pathArg(1);
      r.setResult(path.empty() ? fault() : ::unlink(path.c_str()));
      break;
    }
    case 8: {  // make temporary name in place
      uint32_t size = r.arg(1);
      // On entry the result word holds the address of the output buffer. On success it is left
      // alone, so the program gets that address back; 0 marks failure. Requests 9 and 19 work the
      // same way.
      uint8_t* out = p.span(r.result(), size);
      const char* tmpl = textArg(2);
      size_t len = tmpl ? std::strlen(tmpl) : 0;
      if (!out || !tmpl || len < 6 || std::strcmp(tmpl + len - 6, "XXXXXX") != 0) {
        if (!out || !tmpl) fault();
        else errno = EINVAL;
        r.setResult(0);
        break;
      }
      // The template is edited directly in DSP memory, so the program's own copy ends up holding
      // the last name tried.
      char* t = const_cast<char*>(tmpl);
      static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
      std::random_device rd;
      bool made = false;
      for (int attempt = 0; attempt < 100 && !made; ++attempt) {
        for (size_t i = len - 6; i < len; ++i) t[i] = kChars[rd() % 36];
        struct stat st;
        std::string hp = hostPath(t);
        // A name is accepted only if lstat fails with ENOENT. Other failures do not prove that the
        // name is free. lstat is used so that a dangling symbolic link counts as taken.
        made = !hp.empty() && ::lstat(hp.c_str(), &st) != 0 && errno == ENOENT;
      }
      if (made) {
        // The accepting lstat left ENOENT behind, which would otherwise be reported as the error
        // of a successful request.
        errno = 0;
        copyOut(out, size, t);
      } else {
        errno = EEXIST;
        r.setResult(0);
      }
      break;
    }
    case 9: {  // getenv
      source = kRuntime;
      uint32_t size = r.arg(1);
      uint8_t* out = p.span(r.result(), size);
      const char* name = textArg(2);
      const char* value = name ? std::getenv(name) : nullptr;
      if (!out || !name) {
        fault();
        r.setResult(0);
      } else if (!value) {
        // An unset variable gives 0 without an error, whereas a bad address gives 0 with EFAULT.
        r.setResult(0);
      } else {
        copyOut(out, size, value);
      }
      break;
    }
    case 11: {  // time
      uint32_t now = static_cast<uint32_t>(std::time(nullptr));
      // The address is optional. If it is given but lies outside the program's memory, the error
      // is EFAULT, but the result word still carries the time.
      if (r.arg(1) != 0) {
        uint8_t* t = p.span(r.arg(1), 4);
        if (t) std::memcpy(t, &now, 4);  // host byte order, as the program expects
        else fault();
      }
      r.setResult(now);
      break;
    }
    case 16: {  // argument sizes
      source = kZero;
      // Gives the sizes needed for request 17, terminators included: the arguments "a" and "bc"
      // give a count of 2 and a total of 5.
      uint32_t total = 0;
      for (auto& a : p.args) total += static_cast<uint32_t>(a.size() + 1);
      r.setResult(static_cast<uint32_t>(p.args.size()));
      r.setArg(1, total);
      break;
    }
    case 17: {  // argument strings
      source = kZero;
      uint64_t total = 0;
      for (auto& a : p.args) total += a.size() + 1;
      // Writes the strings back to back with their NULs, using the same total as request 16.
      // Nothing is written unless all of them fit in the program's memory.
      if (uint8_t* out = p.span(r.result(), total)) {
        for (auto& a : p.args) {
          std::memcpy(out, a.c_str(), a.size() + 1);
          out += a.size() + 1;
        }
      }
      break;
    }
    case 18:  // exit
      source = kZero;
      programExit(program, static_cast<int32_t>(r.result()));
      break;
    case 19: {  // temporary name
      source = kRuntime;
      uint32_t size = r.arg(1);
      uint8_t* out = p.span(r.result(), size);
      uint8_t* nameBuf = p.span(r.arg(2), size);
      if (!out || !nameBuf || size == 0) {
        fault();
        r.setResult(0);
        break;
      }
      char name[32];
      std::random_device rd;
      // The name has 17 characters, 18 bytes with its NUL, so it fits the local buffer. copyOut
      // cuts it when the program's size is smaller.
      std::snprintf(name, sizeof name, "/tmp/tm%06x.tmp", static_cast<unsigned>(rd() & 0xFFFFFF));
      copyOut(nameBuf, size, name);
      if (size > 0) nameBuf[size - 1] = 0;
      copyOut(out, size, name);
      break;
    }
    case 20: {  // setmode
      uint32_t fd = r.arg(1);
      if (r.rawArg(2) == 14) {
        errno = EINVAL;
        r.setResult(-1);
      } else if (!isStreamCode(fd) && ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
        r.setResult(-1);
      } else {
        r.setResult(0x8000);  // files here are always binary
      }
      break;
    }
    case 22: {  // open module on the search path
      const char* name = textArg(1);
      int fd = name ? openOnSearchPath(name) : fault();
      // Covers a search that fails without setting errno, which would otherwise be reported as a
      // failure with no error.
      if (fd < 0 && errno == 0) errno = ENOENT;
      own(fd);
      r.setResult(fd);
      break;
    }
    case 28: case 29: case 30: case 33: case 58: {
      source = kRuntime;
      int32_t rc;
      if (code == 30) {
        const char* t = textArg(1);
        // Splits at the first '=', so "A=b=c" sets A to "b=c". Text without '=' or with an empty
        // name gives EINVAL.
        const char* eq = t ? std::strchr(t, '=') : nullptr;
        if (!t) rc = fault();
        else if (!eq || eq == t) { errno = EINVAL; rc = -1; }
        else rc = ::setenv(std::string(t, eq).c_str(), eq + 1, 1);
      } else if (code == 58) {
        std::string from = pathArg(1), to = pathArg(2);
        rc = from.empty() || to.empty() ? fault() : ::rename(from.c_str(), to.c_str());
      } else {
        std::string path = pathArg(1);
        // An empty path is reported as EFAULT, whether the text was unreadable or the path has no
        // host form.
        if (path.empty()) rc = fault();
        else if (code == 28) rc = ::mkdir(path.c_str(), 0777);
        else if (code == 29) rc = ::rmdir(path.c_str());
        else rc = ::access(path.c_str(), static_cast<int>(r.arg(2) & 7));
      }
      r.setResult(rc);
      break;
    }
    case 31: case 32:
      source = kRuntime;
      r.setResult(0);
      break;
    case 34: {  // opendir
      source = kRuntime;
      std::string path = pathArg(1);
      uint32_t handle = 0;
      if (path.empty()) {
        errno = ENOENT;
      } else if (DIR* d = ::opendir(path.c_str())) {
        auto l = std::make_unique<Listing>();
        l->dir = d;
        l->path = path;
        std::lock_guard lock(g_listingsLock);
        handle = g_nextListing++;
        // 0 is the failure result of opendir, so the counter skips it after wrapping round.
        if (handle == 0) handle = g_nextListing++;
        g_listings[handle] = std::move(l);
      } else if (errno != ENOMEM) {
        // Failures other than lack of memory are all reported as ENOENT.
        errno = ENOENT;
      }
      r.setResult(handle);
      break;
    }
    case 35: {  // readdir
      source = kRuntime;
      uint32_t out = r.result();
      // Held until the entry is copied, so that a closedir on another worker cannot close the
      // directory during the read.
      std::lock_guard lock(g_listingsLock);
      auto it = g_listings.find(r.arg(1));
      if (it == g_listings.end()) {
        errno = EBADF;
        r.setResult(0u);
        break;
      }
      Listing& l = *it->second;
      if (l.count == 0) ::rewinddir(l.dir);
      // readdir returns null both at the end and on failure, and only errno tells them apart.
      // Clearing it here makes the end of the directory return 0 with no error.
      errno = 0;
      struct dirent* e = ::readdir(l.dir);
      if (!e) {
        r.setResult(0u);
        break;
      }
      size_t len = std::strlen(e->d_name);
      if (len + 1 >= kMaxName) {
        errno = ENAMETOOLONG;
        r.setResult(0u);
        break;
      }
      // A 12-byte head is followed by the name and its NUL. The word at 4 receives the entry's
      // running number from 1, and the word at 8 the name length with its NUL: "abc" gives 4 and
      // needs 16 bytes. The first word is not written, and the result word keeps the buffer's
      // address as the sign of success.
      uint8_t* entry = p.span(out, 12 + len + 1);
      if (!entry) {
        fault();
        r.setResult(0u);
        break;
      }
      ++l.count;
      r.putAt(entry + 4, l.count);
      r.putAt(entry + 8, static_cast<uint32_t>(len + 1));
      std::memcpy(entry + 12, e->d_name, len + 1);
      break;
    }
    case 36: {  // rewinddir
      source = kRuntime;
      std::lock_guard lock(g_listingsLock);
      // The handle arrives in the result word here, not in argument 1. Only the count is reset;
      // the host directory is rewound by the next readdir request.
      auto it = g_listings.find(r.result());
      if (it != g_listings.end()) it->second->count = 0;
      break;
    }
    case 37: {  // closedir
      source = kRuntime;
      // The listing is moved out under the lock and closed after it is released. Once it is out of
      // the map, no other request can find it. An unknown handle is ignored and also gives 0.
      std::unique_ptr<Listing> l;
      {
        std::lock_guard lock(g_listingsLock);
        auto it = g_listings.find(r.arg(1));
        if (it != g_listings.end()) {
          l = std::move(it->second);
          g_listings.erase(it);
        }
      }
      if (l) ::closedir(l->dir);
      r.setResult(0);
      break;
    }
    case 38: {  // socket
      source = kSockets;
      int32_t fd = ::socket(static_cast<int>(r.arg(1)), static_cast<int>(r.arg(2)) | SOCK_CLOEXEC,
                            static_cast<int>(r.arg(3)));
      own(fd);
      r.setResult(fd);
      break;
    }
    case 39: {  // accept
      source = kSockets;
      uint32_t len = r.arg(3);
      uint8_t* addr = r.arg(2) ? p.span(r.arg(2), len) : nullptr;
      int32_t fd;
      if (r.arg(2) && !addr) {
        fd = fault();
      } else {
        // accept4 may report the peer's full address length even when it stored less, so the
        // length returned in argument 3 is capped at what the program offered.
        socklen_t l = len;
        fd = ::accept4(static_cast<int>(r.arg(1)), reinterpret_cast<sockaddr*>(addr), addr ? &l : nullptr,
                       SOCK_CLOEXEC);
        if (fd >= 0 && addr) r.setArg(3, std::min<uint32_t>(l, len));
        own(fd);
      }
      r.setResult(fd);
      break;
    }
    case 40: case 42: {  // bind, connect
      source = kSockets;
      uint32_t len = r.arg(3);
      uint8_t* addr = p.span(r.arg(2), len);
      int32_t rc;
      if (!addr) rc = fault();
      else if (code == 40) rc = ::bind(static_cast<int>(r.arg(1)), reinterpret_cast<sockaddr*>(addr), len);
      else rc = ::connect(static_cast<int>(r.arg(1)), reinterpret_cast<sockaddr*>(addr), len);
      r.setResult(rc);
      break;
    }
    case 41:  // closesocket
      source = kSockets;
      // Taken off the list before closing, for the same reason as in request 6.
      disown(r.arg(1));
      r.setResult(::close(static_cast<int>(r.arg(1))));
      break;
    case 43: {  // inet_addr
      source = kSockets;
      const char* t = textArg(1);
      in_addr a{};
      r.setResult(t && ::inet_aton(t, &a) ? static_cast<uint32_t>(a.s_addr) : INADDR_NONE);
      break;
    }
    case 44:  // listen
      source = kSockets;
      r.setResult(::listen(static_cast<int>(r.arg(1)), static_cast<int>(r.arg(2))));
      break;
    case 45: case 46: {  // recv, send
      source = kSockets;
      uint32_t len = r.arg(3);
      uint8_t* buf = p.span(r.arg(2), len);
      // The low three flag bits (out-of-band, peek, don't route) have the same values in Windows
      // Sockets and on Linux; the others are dropped. send adds MSG_NOSIGNAL so that a closed peer
      // gives an error instead of a SIGPIPE to the host process.
      int flags = static_cast<int>(r.arg(4) & 7);
      ssize_t n;
      if (!buf && len) n = fault();
      else if (code == 45) n = ::recv(static_cast<int>(r.arg(1)), buf, len, flags);
      else n = ::send(static_cast<int>(r.arg(1)), buf, len, flags | MSG_NOSIGNAL);
      r.setResult(static_cast<int32_t>(n));
      break;
    }
    case 47: case 48: {  // gethostbyaddr, gethostbyname
      source = kSockets;
      uint32_t size = code == 47 ? r.arg(4) : r.arg(2);
      uint32_t resultAddress = r.result();
      uint8_t* result = p.span(resultAddress, 24ull + size);
      if (!result) {
        // Setting hostCode directly makes the end of serve skip errno. The result area is not
        // touched, since it lies at least partly outside the program's memory.
        hostCode = socketError(EFAULT);
        break;
      }
      std::string name;
      uint8_t addr[16] = {};
      uint16_t addrLen = 0, type = AF_INET;
      int gai = 0;
      if (code == 47) {
        uint32_t len = r.arg(2);
        uint8_t* a = p.span(r.arg(1), len);
        type = static_cast<uint16_t>(r.arg(3));
        // Only 4-byte IPv4 addresses are looked up; others are answered as an unsupported family
        // without calling the resolver.
        if (!a || type != AF_INET || len != 4) {
          gai = EAI_FAMILY;
        } else {
          sockaddr_in sin{};
          sin.sin_family = AF_INET;
          std::memcpy(&sin.sin_addr, a, 4);
          char host[NI_MAXHOST];
          gai = ::getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0,
                              NI_NAMEREQD);
          if (gai == 0) {
            name = host;
            std::memcpy(addr, a, 4);
            addrLen = 4;
          }
        }
      } else {
        const char* n = textArg(1);
        addrinfo hints{};
        // Limits the answers to IPv4, which the cast to sockaddr_in and the 4-byte copy below rely
        // on. Only the first answer is used.
        hints.ai_family = AF_INET;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* res = nullptr;
        gai = n ? ::getaddrinfo(n, nullptr, &hints, &res) : EAI_NONAME;
        if (gai == 0) {
          name = res->ai_canonname ? res->ai_canonname : n;
          auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
          std::memcpy(addr, &sin->sin_addr, 4);
          addrLen = 4;
          ::freeaddrinfo(res);
        }
      }
      if (gai != 0) {
        // EAI_SYSTEM means that the real cause is in errno; other resolver errors have their own
        // table.
        hostCode = gai == EAI_SYSTEM ? socketError(errno) : lookupError(gai);
        r.putAt(result, 0);
        r.putAt(result + 20, dspErrorNumber(hostCode));
      } else {
        writeHostEntry(r, result, resultAddress, size, name, type, addr, addrLen, &hostCode);
        // If the entry fits, hostCode is 0 and the end of serve falls back to errno, which the
        // resolver may have set even though the lookup succeeded.
        errno = 0;
      }
      break;
    }
    case 49: {  // gethostname
      source = kSockets;
      uint32_t size = r.arg(2);
      uint8_t* buf = p.span(r.arg(1), size);
      r.setResult(buf ? ::gethostname(reinterpret_cast<char*>(buf), size) : fault());
      break;
    }
    case 50: {  // getprotobyname
      source = kSockets;
      const char* n = textArg(1);
      protoent pe{}, *found = nullptr;
      char scratch[1024];
      if (n) ::getprotobyname_r(n, &pe, scratch, sizeof scratch, &found);
      // A found protocol needs room for its number and name, a missing one just for the number
      // word. "tcp" takes 8 bytes: 6 in the first word, then the name with its NUL.
      uint8_t* out = found ? p.span(r.result(), 4ull + std::strlen(found->p_name) + 1) : p.span(r.result(), 4);
      if (!out) {
        fault();
      } else if (!found) {
        r.putAt(out, 0);
      } else {
        r.putAt(out, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(found->p_proto))));
        std::memcpy(out + 4, found->p_name, std::strlen(found->p_name) + 1);
      }
      break;
    }
    case 51: {  // getsockname
      source = kSockets;
      uint8_t* lenWord = p.span(r.arg(3), 4);
      uint32_t len = 0;
      // The length word is read and written back without byte-order conversion. It gives the
      // buffer's size on entry and the stored length on return.
      if (lenWord) std::memcpy(&len, lenWord, 4);
      uint8_t* addr = lenWord ? p.span(r.arg(2), len) : nullptr;
      int32_t rc;
      if (!addr) {
        rc = fault();
      } else {
        socklen_t l = len;
        rc = ::getsockname(static_cast<int>(r.arg(1)), reinterpret_cast<sockaddr*>(addr), &l);
        if (rc == 0) {
          uint32_t out = std::min<uint32_t>(l, len);
          std::memcpy(lenWord, &out, 4);
        }
      }
      r.setResult(rc);
      break;
    }
    case 53: {  // ioctlsocket
      source = kSockets;
      uint8_t* argWord = p.span(r.arg(3), 4);
      int fd = static_cast<int>(r.arg(1));
      int32_t rc;
      uint32_t v = 0;
      if (!argWord) {
        rc = fault();
      } else {
        std::memcpy(&v, argWord, 4);
        switch (r.arg(2)) {
          case 0x8004667E: {  // FIONBIO
            int fl = ::fcntl(fd, F_GETFL);
            // Only the non-blocking bit changes; the other status flags are read first and kept.
            rc = fl < 0 ? -1 : ::fcntl(fd, F_SETFL, v ? fl | O_NONBLOCK : fl & ~O_NONBLOCK);
            break;
          }
          case 0x4004667F: {  // FIONREAD
            int n = 0;
            rc = ::ioctl(fd, FIONREAD, &n);
            if (rc == 0) {
              uint32_t u = static_cast<uint32_t>(n);
              std::memcpy(argWord, &u, 4);
            }
            break;
          }
          default:
            errno = EINVAL;
            rc = -1;
        }
      }
      r.setResult(rc);
      break;
    }
    case 55: {  // select
      source = kSockets;
      // 196 words: the total, then three sets of one count and up to 64 sockets each (1 + 3 * 65).
      uint8_t* area = p.span(r.result(), 196 * 4);
      std::vector<int> sets[3];
      bool given[3] = {};
      bool ok = area != nullptr;
      for (int k = 0; k < 3 && ok; ++k) {
        uint32_t a = r.arg(2 + k);
        if (a) {
          given[k] = true;
          ok = readSet(r, a, &sets[k]);
        }
      }
      // -1 makes poll wait without limit, which applies when the program passes no timeout.
      int timeoutMs = -1;
      if (ok && r.arg(5)) {
        uint8_t* t = p.span(r.arg(5), 8);
        if (!t) {
          ok = false;
        } else {
          // The sum is made in 64 bits and capped, because poll takes an int. 1 second and 500000
          // microseconds give 1500 ms; a remainder below one millisecond is dropped.
          uint64_t ms = uint64_t{r.getAt(t)} * 1000 + r.getAt(t + 4) / 1000;
          timeoutMs = static_cast<int>(std::min<uint64_t>(ms, INT_MAX));
        }
      }
      if (!ok) {
        hostCode = socketError(EFAULT);
        break;
      }
      std::vector<pollfd> fds;
      for (int k = 0; k < 3; ++k)
        for (int s : sets[k]) {
          short ev = k == 0 ? POLLIN : k == 1 ? POLLOUT : POLLPRI;
          fds.push_back({s, ev, 0});
        }
      int rc = ::poll(fds.data(), fds.size(), timeoutMs);
      int32_t total = 0;
      if (rc >= 0) {
        // Walks fds in the order in which it was filled, set by set, so that i stays in step with
        // the sockets. A socket named in two sets has two entries and can count twice in the
        // total.
        size_t i = 0;
        for (int k = 0; k < 3; ++k) {
          std::vector<int> ready;
          for (int s : sets[k]) {
            short want = fds[i].events;
            short got = fds[i].revents;
            ++i;
            // poll reports hang-up and error without being asked. They count as readable, since a
            // read would then return at once, and an error also counts for the third set.
            bool hit = (got & want) || (k == 0 && (got & (POLLHUP | POLLERR))) || (k == 2 && (got & POLLERR));
            if (hit) ready.push_back(s);
            (void)s;
          }
          total += static_cast<int32_t>(ready.size());
          if (given[k]) {
            // Set k starts after the total and k blocks of 65 words: byte 4 for the first, 264 for
            // the second and 524 for the third. Sets the program did not pass are left untouched.
            uint8_t* out = area + 4 + 4 * 65 * k;
            r.putAt(out, static_cast<uint32_t>(ready.size()));
            for (size_t j = 0; j < ready.size(); ++j) r.putAt(out + 4 + 4 * j, static_cast<uint32_t>(ready[j]));
          }
        }
      }
      // The outcome goes into the first word of the area; the result word keeps the area's
      // address.
      r.putAt(area, static_cast<uint32_t>(rc < 0 ? -1 : total));
      break;
    }
    case 57: {  // setsockopt
      source = kSockets;
      uint32_t len = r.arg(5);
      uint8_t* val = p.span(r.arg(4), len);
      int level = winLevel(r.arg(2));
      int option = winOption(level, r.arg(3));
      int32_t rc;
      if (!val) rc = fault();
      else if (option < 0) { errno = ENOPROTOOPT; rc = -1; }
      else rc = ::setsockopt(static_cast<int>(r.arg(1)), level, option, val, len);
      r.setResult(rc);
      break;
    }
    default:
      served = false;
  }

  if (!served) {
    // An unknown code gets status 0 and a fixed error, and its result word is not changed.
    r.put(kError, 39);
    r.put(kStatus, 0);
    visibility(block);
    return;
  }
  // Saved first, so that the conversion and block writes below cannot disturb it.
  int e = errno;
  if (source == kOs || source == kRuntime) hostCode = runtimeErrno(e);
  else if (source == kSockets && hostCode == 0) hostCode = socketError(e);
  else if (source == kZero) hostCode = 0;
  r.put(kError, dspErrorNumber(hostCode));
  // Status 1 means that the request was recognised and carried out, not that it succeeded; failure
  // shows in the result and the error word. Both words are written before the final visibility
  // call.
  r.put(kStatus, 1);
  visibility(block);
}

}  // namespace tmcrt
