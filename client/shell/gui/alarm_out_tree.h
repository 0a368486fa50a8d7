// FillAlarmOutTree: the alarm outputs of a device in a check-box tree.
#pragma once

#include <mfc/mfc.h>

#include <cstdint>

// states: 96 ints (non-zero = checked), indexed like the device's alarm outputs. Nothing happens
// for device -1.
void FillAlarmOutTree(CTreeCtrl* tree, int deviceIndex, const int32_t* states);
