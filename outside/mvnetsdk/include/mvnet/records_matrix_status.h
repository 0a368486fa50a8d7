// A decoder's whole state (MVNET_MatrixGetDeviceStatus): its decode channels, display outputs,
// alarms and voice talk. Included by mvnet/records.h; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct MVNET_MATRIX_CHAN_STATUS {
  uint8_t byDecodeStatus;  // started
  uint8_t byStreamType;
  uint8_t byPacketType;
  uint8_t reserved1[2];
  uint8_t byFpsDecV;  // video frame-rate code
  uint8_t byFpsDecA;  // audio frame-rate code
  uint8_t byCpuLoad;
  uint8_t reserved2[4];
  uint32_t dwDecodedV;
  uint32_t dwDecodedA;
  uint16_t wImgW;
  uint16_t wImgH;
  uint8_t byVideoFormat;
  uint8_t reserved3[27];
};
static_assert(sizeof(MVNET_MATRIX_CHAN_STATUS) == 52);
static_assert(offsetof(MVNET_MATRIX_CHAN_STATUS, dwDecodedV) == 12);
static_assert(offsetof(MVNET_MATRIX_CHAN_STATUS, byVideoFormat) == 24);

struct MVNET_DISP_CHAN_STATUS {
  uint8_t byDispStatus;
  uint8_t byBVGA;  // output type
  uint8_t byVideoFormat;
  uint8_t byWindowMode;
  uint8_t byJoinDecChan[16];
  uint8_t byFpsDisp[16];
  uint8_t reserved[32];
};
static_assert(sizeof(MVNET_DISP_CHAN_STATUS) == 68);

struct MVNET_MATRIX_DEVICE_STATUS {
  uint8_t reserved1[4];
  MVNET_MATRIX_CHAN_STATUS struDecChanStatus[32];
  MVNET_DISP_CHAN_STATUS struDispChanStatus[24];  // VGA 0..7, BNC 8..23
  uint8_t byAlarmInStatus[32];
  uint8_t byAlarmOutStatus[32];
  uint8_t talkState;  // bit k: voice talk k + 1 in use
  uint8_t reserved2[127];
};
static_assert(sizeof(MVNET_MATRIX_DEVICE_STATUS) == 3492);
static_assert(offsetof(MVNET_MATRIX_DEVICE_STATUS, struDispChanStatus) == 1668);
static_assert(offsetof(MVNET_MATRIX_DEVICE_STATUS, byAlarmInStatus) == 3300);
static_assert(offsetof(MVNET_MATRIX_DEVICE_STATUS, talkState) == 3364);

#pragma pack(pop)
