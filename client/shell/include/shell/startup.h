// What the client learns at start: its command line, the start-up file "DVRInfo" and its own
// settings file, and the start-up device probe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <win/types.h>

#include <dvrinfo/dvr_info.h>

// Five command-line values, kept for the whole run.
struct COMMAND_LINE_VALUES {
  std::string address;
  std::string name;
  std::string password;  // Base64
  std::string port;
  std::string flag;  // "0" hides the playback button
};

// Host name -> first IPv4 address in dotted form, "" when it does not resolve. The empty name
// stands for the local computer.
using HostResolver = std::function<std::string(const std::string& name)>;
std::string ResolveHostName(const std::string& name);

// Cuts the command line (program name excluded) at single blanks into address, name, password,
// port and flag (the flag is everything after the fourth blank); resolves a non-dotted address;
// trims every value and gives defaults to the empty ones.
COMMAND_LINE_VALUES ParseCommandLine(std::string_view commandLine,
                                     const std::string& defaultPasswordBase64,
                                     const HostResolver& resolve = ResolveHostName);
// The C pattern "%3u.%3u.%3u.%3u%c": four numbers below 256, then nothing or white space.
bool IsDottedAddress(const std::string& text);


namespace client {

// The client's own settings file ("MV08.ini" beside the program, section "Client"). Nothing
// here is built in: a missing file gives empty values.
struct ClientSettings {
  std::string defaultDeviceAddress;
  std::string defaultDevicePassword;
};
constexpr const char* kSettingsFileName = "MV08.ini";
ClientSettings loadClientSettings(const std::string& folder);

// The start-up device probe: logs in with the start-up file's user and the command line's
// password, fills device entry 0 from the login result and logs out again (the start-up preview
// logs in anew). TRUE when entry 0 was filled. Silent on failure.
BOOL ProbeStartupDevice(const COMMAND_LINE_VALUES& cmd, const std::string& user);

}  // namespace client
