// Device tools: the front panel, the configuration file and the firmware upgrade. Included by
// MVNetSDK.h.
#pragma once

#include <win/types.h>

// An upgrade of this login is still running (MVNET_Upgrade again, or its handle closed while the
// device is upgrading).
constexpr DWORD MVNET_UPGRADE_BUSY = 47;
// The device refused the configuration file: damaged, or naming records it does not have.
constexpr DWORD MVNET_CONFIG_FILE_BAD = 48;
// The configuration file is of another device type or channel layout.
constexpr DWORD MVNET_CONFIG_FILE_MISMATCH = 49;

// Presses one key of the device's front panel (key codes as the panel's buttons send them).
MVNET_API BOOL MVNET_ClickKey(LONG loginId, LONG keyCode);
// Locks or unlocks the device's own front panel.
MVNET_API BOOL MVNET_LockPanel(LONG loginId);
MVNET_API BOOL MVNET_UnLockPanel(LONG loginId);

// Saves the device's whole configuration to a local file (created with mode 0600 by way of a
// temporary file, so a failure keeps what was there).
MVNET_API BOOL MVNET_GetConfigFile(LONG loginId, char* fileName);
// Sends a configuration file to the device, which checks it whole before changing anything and
// refuses one of another device type or channel layout. A device of type 90 restarts after it.
MVNET_API BOOL MVNET_SetConfigFile(LONG loginId, char* fileName);

// 0 LAN, 1 WAN: the size of the pieces an upgrade is sent in.
MVNET_API BOOL MVNET_SetNetworkEnvironment(DWORD environment);
// Starts sending a firmware pack to the device on a library thread: the handle, or -1.
MVNET_API LONG MVNET_Upgrade(LONG loginId, char* fileName);
// 2 while upgrading, then 1 done (the device restarts), 3 failed (a bad file), 4 the link was lost,
// 5 the file's language does not match; -1 for an unknown handle.
MVNET_API int MVNET_GetUpgradeState(LONG upgradeHandle);
// 0..100, or -1 for an unknown handle.
MVNET_API int MVNET_GetUpgradeProgress(LONG upgradeHandle);
// Releases an ended upgrade; refused (MVNET_UPGRADE_BUSY) while the device is upgrading.
MVNET_API BOOL MVNET_CloseUpgradeHandle(LONG upgradeHandle);
