// The names of the device types devices report in their login information: one table for every
// place that shows a type (the device-type lists of the remote device page and of 设备属性).
#pragma once

#include <cstdint>
#include <span>

namespace client {

struct DeviceTypeName {
  uint8_t code;
  const char* name;  // a family and the code, e.g. "录像机(3)"
};

// The 62 type codes, ascending, each with its name.
std::span<const DeviceTypeName> DeviceTypeNames();
// The name of a code; nullptr for a code not in the table.
const char* DeviceTypeNameOf(int code);

}  // namespace client
