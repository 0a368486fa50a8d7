/*
 * Holds the table of event types, one bit with two texts each, and sorts types by shape and by
 * duration.
 */
#include <analysis/event_types.h>

namespace client::analysis {

namespace {
constexpr EventType kEventTypes[] = {
    {0x00000001, "穿越警戒面", "Traverse Plane"}, {0x00000002, "进入区域", "Enter Area"},
    {0x00000004, "离开区域", "Exit Area"},        {0x00000008, "入侵", "Intrusion"},
    {0x00000010, "徘徊", "Loiter"},               {0x00000020, "丢包捡包", "Left and Take"},
    {0x00000040, "停车", "Parking"},              {0x00000080, "奔跑", "Running"},
    {0x00000100, "人员密度", "Staff Density"},    {0x40000000, "贴纸条", "贴纸条"},
    {0x80000000, "安装读卡器", "安装读卡器"},
};
}  // namespace

std::span<const EventType> EventTypes() { return kEventTypes; }

// The whole value is compared: 0x08 gives true, 0x01 false, and a mask such as 0x03 matches no
// entry.
bool IsPolygonType(uint32_t type) {
  for (const EventType& e : kEventTypes)
    if (e.bit == type) return type != 1;
  return false;
}

// This list stands apart from the table, so a new type with a duration must be added here too.
bool IsDurationType(uint32_t t) {
  return t == 0x08 || t == 0x10 || t == 0x20 || t == 0x40 || t == 0x40000000 || t == 0x80000000;
}

}  // namespace client::analysis
