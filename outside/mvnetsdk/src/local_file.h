// Local files the library writes for a caller (device pictures, configuration files) and reads
// for one (configuration files, firmware packs). Paths are Windows paths through the drive table.
// Internal.
#pragma once

#include <win/types.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mvnet::detail {

// The longest Windows path the calls take, as MAX_PATH less its terminator.
constexpr size_t kMaxFileName = 259;

// The host path of a file the library is to write: its folder must exist and the name must not
// be a folder. MVNET_NOERROR, MVNET_PARAMETER_ERROR (no name, too long) or MVNET_FILE_ERROR.
DWORD targetPath(const char* fileName, std::string* host);
// Writes data to `host` by way of a new file in the same folder, so a reader never sees half a
// file and a failure keeps whatever was there. The new file gets `mode` (less the umask).
bool replaceFile(const std::string& host, const std::vector<uint8_t>& data, mode_t mode);
// Reads a whole local file of at most maxBytes: MVNET_NOERROR, MVNET_PARAMETER_ERROR (no name,
// too long, empty, too large) or MVNET_FILE_ERROR (cannot be read).
DWORD readLocalFile(const char* fileName, size_t maxBytes, std::vector<uint8_t>* data);

}  // namespace mvnet::detail
