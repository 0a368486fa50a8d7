// The front device an analyser slot names: where and as whom the analyser logs into it.
#pragma once

#include <cstdint>
#include <string>

#include <MVNetSDK.h>

namespace client::analysis {

struct FrontAccount {
  std::string address;
  uint16_t port = 0;
  std::string user, password;
  int channel = 0;
};
// The texts read within their fields, whether or not the device ended them.
FrontAccount ReadFrontAccount(const MVNET_PU_STREAMCFG& source);

}  // namespace client::analysis
