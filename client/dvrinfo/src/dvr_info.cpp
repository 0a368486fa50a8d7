// The start-up file and its Base64 password.
#include <dvrinfo/dvr_info.h>

#include <win/ini.h>

#include <cstring>

DVR_INFO ReadDVRInfo(const std::string& folder) {
  std::string file = folder + "/DVRInfo";
  char buf[1024] = {};
  DVR_INFO info;
  GetPrivateProfileString("DVRInfo", "User", "", buf, sizeof(buf), file.c_str());
  info.user = buf;
  std::memset(buf, 0, sizeof(buf));
  GetPrivateProfileString("DVRInfo", "Password", "", buf, sizeof(buf), file.c_str());
  info.passwordBase64 = buf;
  std::memset(buf, 0, sizeof(buf));  // no copy of the password left on the stack
  return info;
}

namespace {
// The 6-bit value of a symbol, 0 to 63, or -1 for anything else; '=' falls there too and is
// skipped by the decoder.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

int32_t Base64Decode(const char* input, int32_t length, unsigned char* output, int32_t capacity) {
  if (!input || !output || length <= 0 || capacity <= 0) return 0;
  int32_t out = 0;
  uint32_t acc = 0;
  int symbols = 0;
  // Bytes beyond the capacity are dropped while decoding goes on, so out never passes capacity.
  auto put = [&](uint32_t byte) {
    if (out < capacity) output[out++] = static_cast<unsigned char>(byte);
  };
  for (int32_t i = 0; i < length; ++i) {
    int v = base64Value(static_cast<unsigned char>(input[i]));
    if (v < 0) continue;
    // Each symbol adds 6 bits, and four fill 24. "TWFu" is 19, 22, 5, 46, which makes 0x4D616E and
    // comes out as "Man".
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++symbols == 4) {
      put(acc >> 16);
      put((acc >> 8) & 0xFF);
      put(acc & 0xFF);
      acc = 0;
      symbols = 0;
    }
  }
  // Three symbols hold 18 bits, of which the low 2 are dropped; two hold 12, of which the low 4
  // are. A single one has too few bits for a byte and gives nothing.
  if (symbols == 3) {
    put(acc >> 10);
    put((acc >> 2) & 0xFF);
  } else if (symbols == 2) {
    put(acc >> 4);
  }
  return out;
}

