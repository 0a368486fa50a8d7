// The start-up file "DVRInfo": section "DVRInfo", keys "User" and "Password" (standard Base64),
// read as a profile file from the folder of the program.
#pragma once

#include <cstdint>
#include <string>

struct DVR_INFO {
  std::string user;
  std::string passwordBase64;
};
// "DVRInfo" in `folder`. Missing file or keys give empty texts; values are cut at 1,023
// characters, as the profile read gives them.
DVR_INFO ReadDVRInfo(const std::string& folder);

// Standard Base64 (RFC 4648 alphabet): characters outside the alphabet (padding included) are
// skipped, 4 symbols give 3 bytes, a tail of 3 gives 2 and of 2 gives 1. Returns the bytes written
// (never more than capacity; 0 when input or output is missing or length is 0); never
// terminates.
int32_t Base64Decode(const char* input, int32_t length, unsigned char* output, int32_t capacity);
