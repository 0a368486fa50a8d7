// Translation tables between the DSP program's C library and the host.
#include <tmcrt.h>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>

namespace tmcrt {

// Host values of the C runtime the programs were written against.
namespace host {
// Translates open flags, seek origins and error numbers between the DSP program's C library, the
// Windows-style runtime values and the POSIX host. The functions keep no state. Open flags go
// through openFlagsToHost and then hostOpenFlags; host errors become runtime or Windows Sockets
// codes, which dspErrorNumber maps to the DSP's numbers.
constexpr uint32_t kWriteOnly = 0x1, kReadWrite = 0x2, kAppend = 0x8, kCreate = 0x100, kTruncate = 0x200,
                   kExclusive = 0x400, kBinary = 0x8000;
}

// Bits not listed are dropped, and access value 3 counts as read-only. For example 0x601 gives
// 0x301, which hostOpenFlags turns into O_WRONLY | O_CREAT | O_TRUNC.
uint32_t openFlagsToHost(uint32_t d) {
  uint32_t h = 0;
  switch (d & 3) {
    case 1: h = host::kWriteOnly; break;
    case 2: h = host::kReadWrite; break;
    default: break;
  }
  if (d & 0x8) h |= host::kAppend;
  if (d & 0x200) h |= host::kCreate;
  if (d & 0x400) h |= host::kTruncate;
  if (d & 0x800) h |= host::kExclusive;
  if (d & 0x10000) h |= host::kBinary;
  return h;
}

int hostOpenFlags(uint32_t h) {
  // Read-write is tested first, so it wins if both access bits are set.
  int f = (h & host::kReadWrite) ? O_RDWR : (h & host::kWriteOnly) ? O_WRONLY : O_RDONLY;
  if (h & host::kAppend) f |= O_APPEND;
  if (h & host::kCreate) f |= O_CREAT;
  if (h & host::kTruncate) f |= O_TRUNC;
  if (h & host::kExclusive) f |= O_EXCL;
  return f;  // binary is the only mode here
}

int32_t seekOrigin(uint32_t o) { return o <= 2 ? static_cast<int32_t>(o) : -1; }

// File and socket codes for the same error meet here: 38 and 10063 both give 35. Codes without a
// rule pass unchanged, and negative ones give 1.
uint32_t dspErrorNumber(int32_t c) {
  if (c < 0) return 1;
  switch (c) {
    case 38: case 10063: return 35;
    case 39: return 37;
    case 40: case 10092: return 39;
    case 41: case 10066: return 38;
    case 10004: case 10009: case 10013: case 10014: case 10022: case 10024: return static_cast<uint32_t>(c - 10000);
    case 10062: case 10067: case 10068: case 10071: return 20535;
    case 10064: case 11002: return 20544;
    case 10065: case 11001: case 11003: case 11004: return 20545;
    case 10069: return 28;
    case 10070: return 20534;
    case 10091: case 10093: return 20515;
    case 10101: return 20537;
    default: break;
  }
  // The block 10035 to 10061 moves as a whole to 20515 to 20541, so 10061, connection refused,
  // becomes 20541.
  if (c >= 10035 && c <= 10061) return static_cast<uint32_t>(c + 10480);
  return static_cast<uint32_t>(c);
}

// On Linux ENOSYS is 38, which in the runtime's numbering means a name too long, so it must become
// 40.
int32_t runtimeErrno(int e) {
  // Codes 1 to 34 agree; the runtime numbers the later ones differently.
  switch (e) {
    case EDEADLK: return 36;
    case ENAMETOOLONG: return 38;
    case ENOLCK: return 39;
    case ENOSYS: return 40;
    case ENOTEMPTY: return 41;
    case EILSEQ: return 42;
    default: return e;
  }
}

// Some names share a value on Linux, such as EAGAIN and EWOULDBLOCK; a second case for such a pair
// would not compile.
int32_t socketError(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    case EPIPE: return 10058;
    default: return 10000 + e;  // outside the Windows Sockets range the table passes it through
  }
}

// Takes getaddrinfo results, not errno values. Unlisted codes, EAI_SYSTEM among them, count as the
// general failure 11003.
int32_t lookupError(int g) {
  switch (g) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    case EAI_FAMILY: return 10047;
    case EAI_MEMORY: return 10055;
    default: return 11003;
  }
}

}  // namespace tmcrt
