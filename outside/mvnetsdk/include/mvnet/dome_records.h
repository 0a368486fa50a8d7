// Dome records: the pan-tilt-zoom position, the master-slave tracking configuration with its
// calibration points, the tracking mode, and a scene (a stored position with its analysis rules).
// Wire layouts shared by the client and the device simulator; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>

#include <mvnet/vca_records.h>

#pragma pack(push, 1)

// A dome's position. Action 1 in a write moves the dome there; other actions are the device's.
struct MVNET_PTZPOS {
  uint16_t action;
  uint16_t pan;
  uint16_t tilt;
  uint16_t zoom;
};
static_assert(sizeof(MVNET_PTZPOS) == 8);

// One calibration point: a spot of the master picture (fractions, three decimals) and the
// slave dome's position when it looks at the same spot.
struct MVNET_TRACK_POINT {
  float x;
  float y;
  MVNET_PTZPOS ptzPos;
  uint8_t reserved[8];
};
static_assert(sizeof(MVNET_TRACK_POINT) == 24);

constexpr int kMaxTrackPoints = 6;
constexpr int kMinTrackPoints = 4;
struct MVNET_TRACK_CFG {
  uint32_t size;
  uint8_t enable;        // tracking (or master-slave calibration) on
  uint8_t slaveChannel;  // the dome's channel
  uint8_t calibrateNow;  // 1: the dome takes its current position as the calibration
  uint8_t reserved1;
  uint8_t pointNum;  // 4..6
  uint8_t reserved2[3];
  MVNET_TRACK_POINT points[kMaxTrackPoints];
};
static_assert(sizeof(MVNET_TRACK_CFG) == 156);
static_assert(offsetof(MVNET_TRACK_CFG, pointNum) == 8);
static_assert(offsetof(MVNET_TRACK_CFG, points) == 12);

// Tracking modes of MVNET_TRACK_MODE::mode.
constexpr uint8_t kTrackManual = 0;
constexpr uint8_t kTrackAlarm = 1;
constexpr uint8_t kTrackTarget = 2;
struct MVNET_TRACK_MODE {
  uint32_t size;
  uint8_t mode;
  uint8_t reserved1[3];
  float x;  // manual mode: the target in the master picture (fractions)
  float y;
  uint8_t reserved2[8];
};
static_assert(sizeof(MVNET_TRACK_MODE) == 24);
static_assert(offsetof(MVNET_TRACK_MODE, x) == 8);

constexpr int kSceneNameSize = 32;
struct MVNET_SCENE_INFO {
  uint8_t sceneId;
  uint8_t reserved1[3];
  char sceneName[kSceneNameSize];
  MVNET_PTZPOS ptzPos;
  uint8_t reserved2[40];
};
static_assert(sizeof(MVNET_SCENE_INFO) == 84);
static_assert(offsetof(MVNET_SCENE_INFO, ptzPos) == 36);

// A scene of a dome that analyses: its position and the rules that hold there.
struct MVNET_POSITION_RULE {
  uint32_t size;
  MVNET_SCENE_INFO scene;
  MVNET_RULECFG rules;
  uint8_t reserved[80];
};
static_assert(sizeof(MVNET_POSITION_RULE) == 3316);
static_assert(offsetof(MVNET_POSITION_RULE, rules) == 88);

#pragma pack(pop)

// Configuration commands (channel: the analysis channel; for the position, the dome's channel;
// for the tracking configuration of a master-slave pair, the master channel).
constexpr uint32_t MVNET_SET_TRACK_CFG = 160;
constexpr uint32_t MVNET_GET_TRACK_CFG = 161;
constexpr uint32_t MVNET_SET_POSITION_RULE = 180;
constexpr uint32_t MVNET_GET_POSITION_RULE = 181;
constexpr uint32_t MVNET_SET_PTZPOS = 292;
constexpr uint32_t MVNET_GET_PTZPOS = 293;

// Behaviour-analysis tuning keys go to the device as one byte.
constexpr uint32_t kMaxBehaviorKey = 255;
