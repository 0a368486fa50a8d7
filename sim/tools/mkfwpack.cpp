// mkfwpack: wraps a payload file into a firmware pack for the simulated devices.
//   mkfwpack --type N --version MAJOR.MINOR [--date YYYYMMDD] [--language cn|en] PAYLOAD OUTPUT
// The payload is any bytes: the device stores and hashes it, it never runs it.
#include <mvdevsim/tool_files.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Gathers the options and two file names into one FirmwarePack, loads the payload and writes the
// encoded result. The output is opened only after the arguments, the payload file and its size
// have passed, so those failures leave an existing output untouched. The exit status is 2 for
// wrong usage, 1 for a file or size problem and 0 for a written pack.
int usage() {
  std::fprintf(stderr,
               "usage: mkfwpack --type N --version MAJOR.MINOR [--date YYYYMMDD] [--language cn|en] "
               "PAYLOAD OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mvdevsim::FirmwarePack pack;
  pack.buildDate = *mvdevsim::parseBuildDate("20260101");
  bool haveType = false, haveVersion = false;
  std::string files[2];
  int nFiles = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value matches no branch that needs one, and its dash keeps
    // it from being taken as a file, so it ends in usage().
    const bool hasValue = i + 1 < argc;
    if (a == "--type" && hasValue) {
      char* end = nullptr;
      const long t = std::strtol(argv[++i], &end, 10);
      // Trailing characters as in "3x" leave end on the x and are refused; a number too big for
      // long is clamped and fails the range check.
      if (*end || t < 0 || t > 255) return usage();
      pack.deviceType = static_cast<uint32_t>(t);
      haveType = true;
    } else if (a == "--version" && hasValue) {
      auto v = mvdevsim::parseFirmwareVersion(argv[++i]);
      if (!v) return usage();
      pack.version = *v;
      haveVersion = true;
    } else if (a == "--date" && hasValue) {
      auto d = mvdevsim::parseBuildDate(argv[++i]);
      if (!d) return usage();
      pack.buildDate = *d;
    } else if (a == "--language" && hasValue) {
      const std::string l = argv[++i];
      if (l == "cn") pack.language = mvdevsim::kLanguageChinese;
      else if (l == "en") pack.language = mvdevsim::kLanguageEnglish;
      else return usage();
    } else if (!a.empty() && a[0] != '-' && nFiles < 2) {
      files[nFiles++] = a;
    } else {
      return usage();
    }
  }
  if (!haveType || !haveVersion || nFiles != 2) return usage();
  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkfwpack: cannot read %s\n", files[0].c_str());
    return 1;
  }
  pack.payload.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (pack.payload.size() > mvdevsim::kFirmwareMaxPayload) {
    std::fprintf(stderr, "mkfwpack: the payload is larger than %u bytes\n", mvdevsim::kFirmwareMaxPayload);
    return 1;
  }
  const auto bytes = mvdevsim::writeFirmwarePack(pack);
  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check after it also catches a write that fails
  // only then.
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkfwpack: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
