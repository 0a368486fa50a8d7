// The capture card library QX5500SDK: exported functions and result codes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t CardStatus;

#define QX_OK 0x00000000u
#define QX_ERR_COMMAND 0xC0000001u
#define QX_ERR_HANDLE 0xC0000002u
#define QX_ERR_ARGUMENT 0xC0000003u
#define QX_ERR_DDRAW 0xC0000004u
#define QX_ERR_COOPERATIVE 0xC0000006u
#define QX_ERR_PRIMARY 0xC0000007u
#define QX_ERR_OVERLAY 0xC0000009u
#define QX_ERR_BUFFER_SMALL 0xC000000Eu
#define QX_ERR_NOT_SUPPORTED 0xC0000011u
#define QX_ERR_ALLOCATION 0xC0000012u
#define QX_ERR_NO_DATA 0xC0000014u
#define QX_ERR_REFUSED 0xC0000016u
#define QX_ERR_CLIPPER 0xC0000017u

#define QX_API __attribute__((visibility("default")))

// Fills six words {0x0705, 0x2510, driver major * 256 + minor, driver build, 0x0206, 0x4108} and
// returns 0x02064108.
QX_API uint32_t GetSDKVersion(uint32_t* version);
// Writes 1, 0, 0 into the three bytes; 0xC0000002 for a handle that names no channel record.
QX_API CardStatus GetCapability(uint32_t handle, uint8_t* capability);
// Writes 0 to each non-null pointer; 0xC0000002 for a handle that names no channel record.
QX_API CardStatus GetLastErrorNum(uint32_t handle, uint32_t* error1, uint32_t* error2);
// 60, or 0xC0000002 for a handle that names no channel record.
QX_API uint32_t GetSoundLevel(uint32_t handle);

#ifdef __cplusplus
}
#endif
