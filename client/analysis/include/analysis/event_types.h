// The behaviour event types a rule can watch, in the order the rule dialogs list them, and what
// each carries in its event parameters.
#pragma once

#include <cstdint>
#include <span>

namespace client::analysis {

struct EventType {
  uint32_t bit;
  const char* name;
  const char* alternative;
};

// Every known type: the alert line first, then the region types.
std::span<const EventType> EventTypes();

// A region type (a polygon in the parameters); false for the line and unknown types.
bool IsPolygonType(uint32_t type);
// A region type whose value is the 16-bit duration at parameter byte 84.
bool IsDurationType(uint32_t type);

}  // namespace client::analysis
