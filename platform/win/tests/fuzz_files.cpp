// Fuzzes the INI and registry readers with arbitrary file contents. Oracle: a key written into a
// listed section reads back as written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <win/win.h>

namespace {

std::string tempFile() {
  char path[] = "/tmp/win_files_fuzz_XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

// Opening with wb cuts the file to nothing first, so no bytes of an earlier, longer input remain.
void put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void fuzzIni(const std::string& path) {
  char list[512], out[8];
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, path.c_str());
  // A list cut to fit ends in two NULs and its length counts neither, so n is at most 510 here.
  if (n > sizeof list - 2 || list[n] != '\0') std::abort();
  std::string section = list;
  if (section.empty()) return;
  char keys[512];
  GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, path.c_str());
  if (keys[0]) {
    n = GetPrivateProfileString(section.c_str(), keys, "dflt", out, sizeof out, path.c_str());
    if (n > sizeof out - 1 || out[n] != '\0') std::abort();
    GetPrivateProfileInt(section.c_str(), keys, 7, path.c_str());
  }
  // The key is read back in other case than it was written, since key names ignore case; a refused
  // write is no failure.
  if (WritePrivateProfileString(section.c_str(), "fuzzkey", "value", path.c_str())) {
    char back[16];
    GetPrivateProfileString(section.c_str(), "FUZZKEY", "", back, sizeof back, path.c_str());
    if (std::string(back) != "value") std::abort();
  }
}

void fuzzRegistry(const std::string& path) {
  win::registry::setFile(path);
  HKEY root = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &root) != ERROR_SUCCESS) std::abort();
  char name[64];
  for (DWORD i = 0; i < 8; ++i) {
    DWORD size = sizeof name;
    // A name that does not fit the 64 bytes ends the walk as well; at most 8 subkeys are opened
    // for each input.
    if (RegEnumKeyEx(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) std::abort();  // listed, so it opens
    BYTE data[4];
    DWORD type = 0, dataSize = sizeof data;
    RegQueryValueEx(key, nullptr, nullptr, &type, data, &dataSize);
    RegCloseKey(key);
  }
  RegCloseKey(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file serves the whole process, so the runs do not fill /tmp.
  static const std::string path = tempFile();
  put(path, data, size);
  // The registry goes first because fuzzIni writes a key into the file, and the registry reader
  // should see the input unchanged.
  fuzzRegistry(path);
  fuzzIni(path);
  return 0;
}
