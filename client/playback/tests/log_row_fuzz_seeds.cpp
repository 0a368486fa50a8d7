// Seeds of client_log_row_fuzz: entries as the simulator notes them (a login with its address, a
// configuration read with its parameter type) and one with every field at its edge.
#include <mvnet/device_log.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
void write(const std::string& dir, const char* name, const DEVICE_LOG_RECORD& r) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(&r, sizeof(r), 1, f);
    std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  auto r = std::make_unique<DEVICE_LOG_RECORD>();
  std::memset(r.get(), 0, sizeof(*r));
  r->logTime = DEVICE_TIME{2026, 12, 16, 9, 30, 0};
  r->majorType = 3;
  r->minorType = 0x70;
  std::strcpy(r->netUser, "admin");
  std::strcpy(r->remoteHost, "127.0.0.1");
  write(argv[1], "login", *r);
  r->minorType = 0x76;
  r->parameterType = 0x8;
  std::strcpy(r->info, "command 1000");
  r->infoLength = 12;
  write(argv[1], "get_parm", *r);
  std::memset(r.get(), 0xFF, sizeof(*r));
  write(argv[1], "edges", *r);
  return 0;
}
