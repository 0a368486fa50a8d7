// Where snapshots go and how they are written: "capture%02d.bmp" / ".jpg" numbered from the
// format's counter, skipping names that already exist, in the save folder or at the root of drive
// C (through the drive table). Files are written to a unique temporary name in the target folder
// and renamed onto the target, so a failed write never leaves half a picture under the name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace player {

// The host path of the next free snapshot name; *count moves past names that exist. nullopt when
// the folder cannot be mapped.
std::optional<std::string> nextSnapshotPath(const std::string& savePath, int* count, const char* extension);

// Writes the bytes to path (temporary file, then rename). False on any failure, nothing left.
bool writeSnapshotFile(const std::string& path, const void* data, size_t size);

}  // namespace player
