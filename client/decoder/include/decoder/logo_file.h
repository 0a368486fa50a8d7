// A logo picture file read whole for the decoder, as it is (no check or conversion of the bitmap).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace decoder {

enum class LogoRead { Ok, Unreadable, Empty, TooLarge, ShortRead };

// Reads the file whole into *out; anything but Ok leaves *out empty. A file larger than `most`
// is not read at all.
LogoRead readLogoFile(const std::string& path, size_t most, std::vector<char>* out);

}  // namespace decoder
