/*
 * Loads a file into memory in one piece, measuring it first so that an empty or oversized one is
 * turned down before any buffer is allocated.
 */
#include <decoder/logo_file.h>

#include <win/files.h>

#include <cstdio>
#include <memory>

namespace decoder {

LogoRead readLogoFile(const std::string& path, size_t most, std::vector<char>* out) {
  out->clear();
  // The deleter closes the file on every return below and is not called for a null pointer.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(win::openFile(path, "rb"), std::fclose);
  if (!f) return LogoRead::Unreadable;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return LogoRead::Unreadable;
  const long length = std::ftell(f.get());
  if (length < 0) return LogoRead::Unreadable;
  if (length == 0) return LogoRead::Empty;
  if (static_cast<unsigned long>(length) > most) return LogoRead::TooLarge;
  std::rewind(f.get());
  // Read into a local buffer, so a short read leaves the caller's vector empty.
  std::vector<char> data(static_cast<size_t>(length));
  // A file that shrank since its length was taken is not sent half.
  if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) return LogoRead::ShortRead;
  *out = std::move(data);
  return LogoRead::Ok;
}

}  // namespace decoder
