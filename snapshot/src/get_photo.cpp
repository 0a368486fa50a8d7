// GetPhoto: log in with the start-up file's credentials, one JPEG capture, log out.
#include <MV05.h>

#include <MVNetSDK.h>
#include <dvrinfo/dvr_info.h>
#include <win/files.h>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr int kSaved = 0;
constexpr int kLoginFailed = 1;
constexpr int kLogoutFailed = 2;
constexpr int kCaptureFailed = 4;
constexpr int kNoCredentials = 5;

// Clears a secret where the optimiser cannot drop the stores.
void wipe(void* p, size_t n) {
  if (n) explicit_bzero(p, n);
}

// The folder of the program that loaded the library: "DVRInfo" sits beside the program.
std::string programFolder() {
  std::array<char, 4096> path{};
  DWORD n = GetModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::string p(path.data(), n);
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// The device's channel number of `channel`: with IP channels, numbers past the analogue channels
// count the IP channels from 33.
int deviceChannel(int channel, const MVNET_DEVICEINFO_V30& info) {
  if (info.ipChannelCount == 0) return channel;
  const int analogue = info.analogChannelCount;
  if (analogue == 0) return channel + 32;
  if (channel > analogue) return channel - analogue + 32;
  return channel;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetPhoto(const char* deviceAddress, int port,
                                                               int channel, const char* fileName) {
  DVR_INFO start = ReadDVRInfo(programFolder());
  std::array<char, 1024> password{};
  Base64Decode(start.passwordBase64.data(), static_cast<int32_t>(start.passwordBase64.size()),
               reinterpret_cast<unsigned char*>(password.data()),
               static_cast<int32_t>(password.size() - 1));
  wipe(start.passwordBase64.data(), start.passwordBase64.size());
  if (start.user.empty() || password[0] == '\0') {
    wipe(password.data(), password.size());
    return kNoCredentials;
  }
  // A port the login's 16-bit field cannot carry, or no address, is a failed login: nothing is
  // cut to fit.
  if (!deviceAddress || !*deviceAddress || port < 1 || port > 65535) {
    wipe(password.data(), password.size());
    return kLoginFailed;
  }

  MVNET_Init();
  MVNET_DEVICEINFO_V30 info{};
  const LONG login = MVNET_Login_V30(deviceAddress, static_cast<WORD>(port), start.user.c_str(),
                                     password.data(), &info);
  wipe(password.data(), password.size());
  if (login < 0) {
    MVNET_Cleanup();
    return kLoginFailed;
  }

  MVNET_JPEGPARA parameters{0, 0};
  std::string target = fileName ? fileName : "";
  const BOOL saved = fileName && MVNET_CaptureJPEGPicture(login, deviceChannel(channel, info),
                                                          &parameters, target.data());
  const BOOL loggedOut = MVNET_Logout_V30(login);
  // Every MVNET_Init is matched, the failed logout's path too, so the library's count stays
  // right for a program that uses it beside us.
  MVNET_Cleanup();
  if (!saved) return kCaptureFailed;
  return loggedOut ? kSaved : kLogoutFailed;
}
