/*
 * Collects what the client needs at start-up: the five command line values, the device defaults
 * from the settings file, and the first device's details. ParseCommandLine turns its first value
 * into an address, through the supplied resolver unless it is already dotted, and fills gaps with
 * defaults. ProbeStartupDevice takes such a set of values, logs in with it and writes the answer
 * to slot 0 of g_DeviceTable.
 */
#include <shell/startup.h>

#include <shell/client_helpers.h>
#include <shell/client_records.h>

#include <MVNetSDK.h>
#include <win/ini.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Cuts text to N - 1 characters and terminates it; abcdef in a field of 4 becomes abc.
template <size_t N>
void copyField(char (&field)[N], std::string_view text) {
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

// An empty name stands for this machine's own host name. Failure gives an empty string.
std::string ResolveHostName(const std::string& name) {
  std::string host = name;
  if (host.empty()) {
    char buf[256] = {};
    // The last byte is held back because a cut name may come without a terminator.
    if (::gethostname(buf, sizeof(buf) - 1) != 0) return {};
    host = buf;
  }
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
  // address returned is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof(text));
  ::freeaddrinfo(res);
  return text;
}

bool IsDottedAddress(const std::string& text) {
  unsigned a, b, c, d;
  char tail = 0;
  int n = std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail);
  if (n != 4 && !(n == 5 && std::isspace(static_cast<unsigned char>(tail)))) return false;
  return a < 256 && b < 256 && c < 256 && d < 256;
}

COMMAND_LINE_VALUES ParseCommandLine(std::string_view commandLine,
                                     const std::string& defaultPasswordBase64,
                                     const HostResolver& resolve) {
  std::string values[5];
  bool given[5] = {};
  std::string_view rest = commandLine;
  for (int i = 0; i < 5; ++i) {
    // The last value takes the whole remainder, blanks included.
    if (i == 4) {
      values[i] = std::string(rest);
      given[i] = true;
      break;
    }
    size_t blank = rest.find(' ');
    values[i] = std::string(rest.substr(0, blank));
    given[i] = true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  COMMAND_LINE_VALUES v;
  v.address = IsDottedAddress(values[0]) ? values[0] : (resolve ? resolve(values[0]) : "");
  v.name = given[1] ? values[1] : "网吧";
  v.password = given[2] ? values[2] : defaultPasswordBase64;
  v.port = given[3] ? values[3] : "8000";
  v.flag = given[4] ? values[4] : "1";
  v.address = trim(v.address);
  v.name = trim(v.name);
  v.password = trim(v.password);
  v.port = trim(v.port);
  v.flag = trim(v.flag);
  // A second round of defaults, for values that were given but are empty after trimming.
  if (v.address.empty()) v.address = "0.0.0.0";
  if (v.name.empty()) v.name = "网吧";
  if (v.password.empty()) v.password = defaultPasswordBase64;
  if (v.port.empty()) v.port = "8000";
  if (v.flag.empty()) v.flag = "1";
  return v;
}

namespace client {

ClientSettings loadClientSettings(const std::string& folder) {
  std::string file = folder + "/" + kSettingsFileName;
  char buf[256] = {};
  ClientSettings s;
  GetPrivateProfileString("Client", "DefaultDeviceAddress", "", buf, sizeof(buf), file.c_str());
  s.defaultDeviceAddress = buf;
  std::memset(buf, 0, sizeof(buf));
  GetPrivateProfileString("Client", "DefaultDevicePassword", "", buf, sizeof(buf), file.c_str());
  s.defaultDevicePassword = buf;
  return s;
}

// Returns TRUE only after a successful login that filled slot 0; otherwise the slot is left
// untouched. An empty user, password or port skips the login.
BOOL ProbeStartupDevice(const COMMAND_LINE_VALUES& cmd, const std::string& user) {
  char password[64] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the text.
  Base64Decode(cmd.password.data(), static_cast<int32_t>(cmd.password.size()),
               reinterpret_cast<unsigned char*>(password), sizeof(password) - 1);
  BOOL filled = FALSE;
  if (!user.empty() && password[0] && !cmd.port.empty()) {
    MVNET_DEVICEINFO_V30 info{};
    int port = std::atoi(cmd.port.c_str());
    LONG id = MVNET_Login_V30(cmd.address.c_str(), static_cast<WORD>(port), user.c_str(), password,
                              &info);
    if (id >= 0) {
      DEVICE_RECORD& d = g_DeviceTable[0];
      d.deviceIndex = 0;
      copyField(d.userName, user);
      copyField(d.password, password);
      copyField(d.address, cmd.address);
      // The serial number may fill its field without a terminator, so its length is bounded by the
      // field size.
      copyField(d.serialNumber, std::string_view(info.serialNumber,
                                                 strnlen(info.serialNumber, sizeof(info.serialNumber))));
      d.deviceType = info.deviceType;
      // Analog and IP channels are added up and capped, since the loop below indexes the channel
      // table with this count.
      d.channelCount = std::min(info.analogChannelCount + info.ipChannelCount, MAX_CHANNELS);
      d.startChannel = info.startChannel;
      d.diskCount = info.diskCount;
      d.alarmInCount = info.alarmInCount;
      d.alarmOutCount = info.alarmOutCount;
      d.audioChannelCount = info.audioChannelCount;
      d.ipChannelCount = info.ipChannelCount;
      copyField(d.name, cmd.name);
      d.port = port;
      copyField(d.multicastAddress, "0.0.0.0");
      for (int i = 0; i < d.channelCount; ++i) {
        CHANNEL_RECORD& c = d.channels[i];
        c.deviceIndex = 0;
        c.channelIndex = i;
        copyField(c.name, "Camera1");
        c.linkMode = 0;
        c.jpegSize = 0;
        c.jpegQuality = 2;
        c.enabled = 1;
      }
      // Only the counts were wanted; the start-up preview logs in again.
      MVNET_Logout_V30(id);
      filled = TRUE;
    }
  }
  std::memset(password, 0, sizeof(password));
  return filled;
}

}  // namespace client
