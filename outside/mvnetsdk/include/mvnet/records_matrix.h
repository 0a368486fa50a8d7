// Records of hardware decoders (the MVNET_Matrix... calls): decode channels, their sources, cycles,
// passive decoding, remote playback, status, display outputs, transparent channels and logos.
// Included by mvnet/records.h; nothing here may change size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mvnet/play_codes.h>

#pragma pack(push, 1)

// One decode channel's display settings.
struct MVNET_MATRIX_DEC_CHAN_CFG {
  uint32_t dwSize;      // 72
  uint8_t byScaling;    // 0 real size, 1 scaled
  uint8_t reserved[67];  // sent back as read
};
static_assert(sizeof(MVNET_MATRIX_DEC_CHAN_CFG) == 72);

// What a decoder has (ability type 0x200).
struct MVNET_DECODER_ABILITY {
  uint32_t dwSize;
  uint8_t byDecChanNum;
  uint8_t byStartChan;
  uint8_t byVGANums;
  uint8_t byBNCNums;
  uint8_t byVGAWindowMode[8][12];  // picture modes (window counts) per VGA output, 0 = none
  uint8_t byBNCWindowMode[4];
  uint8_t reserved1[16];
  uint8_t bySupportResolution[32];  // byte i = 1: VGA resolution code i
  uint8_t reserved2[120];
};
static_assert(sizeof(MVNET_DECODER_ABILITY) == 276);
static_assert(offsetof(MVNET_DECODER_ABILITY, byVGAWindowMode) == 8);
static_assert(offsetof(MVNET_DECODER_ABILITY, byBNCWindowMode) == 104);
static_assert(offsetof(MVNET_DECODER_ABILITY, bySupportResolution) == 124);

// A stream source: a recorder or encoder, directly or through a stream-media server.
struct MVNET_PU_STREAMCFG {
  uint32_t dwSize;  // 492; in a cycle entry: the entry's enable flag
  uint8_t byUseStreamServer;
  uint8_t reserved1[3];
  char sStreamServerIP[144];
  uint16_t wStreamServerPort;
  uint8_t byStreamServerTransport;  // 0 TCP, 1 UDP
  uint8_t reserved2[69];
  char sDevIP[144];
  uint16_t wDevPort;
  uint8_t byChannel;
  uint8_t byTransProtocol;  // 0 TCP, 1 UDP, 2 MCAST, 3 RTP
  uint8_t byTransMode;      // 0 main stream, 1 sub-stream
  uint8_t reserved3[71];
  char sUserName[32];
  char sPassword[16];
};
static_assert(sizeof(MVNET_PU_STREAMCFG) == 492);
static_assert(offsetof(MVNET_PU_STREAMCFG, sStreamServerIP) == 8);
static_assert(offsetof(MVNET_PU_STREAMCFG, wStreamServerPort) == 152);
static_assert(offsetof(MVNET_PU_STREAMCFG, byStreamServerTransport) == 154);
static_assert(offsetof(MVNET_PU_STREAMCFG, sDevIP) == 224);
static_assert(offsetof(MVNET_PU_STREAMCFG, wDevPort) == 368);
static_assert(offsetof(MVNET_PU_STREAMCFG, byChannel) == 370);
static_assert(offsetof(MVNET_PU_STREAMCFG, byTransMode) == 372);
static_assert(offsetof(MVNET_PU_STREAMCFG, sUserName) == 444);
static_assert(offsetof(MVNET_PU_STREAMCFG, sPassword) == 476);

constexpr int MVNET_MAX_CYCLE_CHAN = 64;

// A decode channel's cycle list.
struct MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 {
  uint32_t dwSize;  // 31512
  uint32_t dwPoolTime;
  MVNET_PU_STREAMCFG struchanConInfo[MVNET_MAX_CYCLE_CHAN];
  uint8_t reserved[16];
};
static_assert(sizeof(MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30) == 31512);
static_assert(offsetof(MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30, struchanConInfo) == 8);

// Passive decoding: how the decoder takes pushed data.
struct MVNET_MATRIX_PASSIVE_MODE {
  uint16_t wTransProtol;  // 0 TCP, 1 UDP
  uint16_t wPassivePort;
  uint8_t reserved1[144];
  uint8_t byStreamType;  // 1 real-time stream, 2 file stream
  uint8_t reserved2[3];
};
static_assert(sizeof(MVNET_MATRIX_PASSIVE_MODE) == 152);
static_assert(offsetof(MVNET_MATRIX_PASSIVE_MODE, byStreamType) == 148);

struct MVNET_MATRIX_PASSIVE_CONTROL {
  uint32_t dwSize;  // 28
  uint32_t dwPlayCmd;  // 1 pause, 2 resume, 3 fast, 4 slow, 5 normal, 7 audio on, 8 audio off,
                       // 9 reset buffer
  uint8_t reserved[20];
};
static_assert(sizeof(MVNET_MATRIX_PASSIVE_CONTROL) == 28);

// A decoder plays a recording of a remote device.
struct MVNET_MATRIX_REMOTE_PLAY {
  uint32_t dwSize;  // 252
  char sDVRIP[16];
  uint16_t wDVRPort;
  uint8_t byChannel;
  uint8_t reserved1;
  char sUserName[32];
  char sPassword[16];
  uint32_t dwPlayMode;  // 0 by file name, 1 by time
  uint32_t StartTime[6];  // year, month, day, hour, minute, second
  uint32_t StopTime[6];
  char sFileName[128];
};
static_assert(sizeof(MVNET_MATRIX_REMOTE_PLAY) == 252);
static_assert(offsetof(MVNET_MATRIX_REMOTE_PLAY, dwPlayMode) == 72);
static_assert(offsetof(MVNET_MATRIX_REMOTE_PLAY, sFileName) == 124);

struct MVNET_MATRIX_REMOTE_PLAY_STATUS {
  uint32_t dwSize;
  uint32_t dwPlayLength;
  uint32_t dwCurPlayPos;
  uint32_t dwTotalTime;
  uint32_t dwPlayedTime;
  uint32_t dwCurFrame;
  uint32_t dwPlayState;  // 21 = finished
  uint8_t reserved[72];
};
static_assert(sizeof(MVNET_MATRIX_REMOTE_PLAY_STATUS) == 100);
static_assert(offsetof(MVNET_MATRIX_REMOTE_PLAY_STATUS, dwPlayState) == 24);
constexpr uint32_t MVNET_REMOTE_PLAY_FINISHED = 21;

// Remote play control commands (the in value: speed steps, or the position 0..100 to seek to):
// mvnet/play_codes.h.

// One decode channel's link state.
struct MVNET_MATRIX_DEC_CHAN_STATUS {
  uint32_t dwSize;  // 76
  uint32_t dwIsLinked;  // 0 sleeping, 1 connecting, 2 connected, 3 decoding
  uint32_t dwStreamCpRate;  // kb/s
  uint8_t reserved[64];
};
static_assert(sizeof(MVNET_MATRIX_DEC_CHAN_STATUS) == 76);

// What a decode channel decodes.
struct MVNET_MATRIX_DEC_CHAN_INFO_V30 {
  MVNET_PU_STREAMCFG streamInfo;  // dwSize = 864
  uint32_t dwDecState;  // 0 dynamic, 1 cycle, 2 playback by time, 3 playback by file
  uint32_t StartTime[6];
  uint32_t StopTime[6];
  char sFileName[128];
  uint32_t dwGetStreamMode;  // 1 active, 2 passive
  uint16_t wPassiveTrans;
  uint16_t wPassivePort;
  uint8_t reserved1[144];
  uint8_t byPassiveStreamType;  // 1 real-time, 2 file
  uint8_t reserved2[39];
};
static_assert(sizeof(MVNET_MATRIX_DEC_CHAN_INFO_V30) == 864);
static_assert(offsetof(MVNET_MATRIX_DEC_CHAN_INFO_V30, dwDecState) == 492);
static_assert(offsetof(MVNET_MATRIX_DEC_CHAN_INFO_V30, sFileName) == 544);
static_assert(offsetof(MVNET_MATRIX_DEC_CHAN_INFO_V30, dwGetStreamMode) == 672);
static_assert(offsetof(MVNET_MATRIX_DEC_CHAN_INFO_V30, byPassiveStreamType) == 824);

// One display output of a decoder: the picture mode and what each sub-window shows.
struct MVNET_MATRIX_DISPLAY_CFG {
  uint8_t reserved1[4];  // sent back as read
  uint8_t byAudio;
  uint8_t byAudioWindowIdx;  // 1-based
  uint8_t byVGAResolution;
  uint8_t byVedioFormat;  // 1 NTSC, 2 PAL
  uint32_t dwWindowMode;  // 1, 2, 4, 9 or 16
  uint8_t byJoinDecChan[16];
  uint8_t reserved2[20];
};
static_assert(sizeof(MVNET_MATRIX_DISPLAY_CFG) == 48);
static_assert(offsetof(MVNET_MATRIX_DISPLAY_CFG, byJoinDecChan) == 12);

constexpr int MVNET_MAX_SERIAL_TRAN = 64;

struct MVNET_MATRIX_TRAN_CHAN_CONFIG {
  uint8_t byEnable;
  uint8_t bySurChanType;  // local serial: 0 RS485, 1 RS232 console
  uint8_t byDesChanType;  // remote serial: 1 RS232, 2 RS485
  uint8_t reserved1;
  char sDesIP[144];
  uint16_t wDesPort;
  uint8_t byIsEstablished;  // set by the device
  uint8_t reserved2;
  uint8_t byBaudRate;
  uint8_t byDataBit;
  uint8_t byStopBit;
  uint8_t byParity;
  uint8_t byFlowControl;
  uint8_t reserved3[3];
  char sUserName[32];
  char sPassword[32];
};
static_assert(sizeof(MVNET_MATRIX_TRAN_CHAN_CONFIG) == 224);
static_assert(offsetof(MVNET_MATRIX_TRAN_CHAN_CONFIG, wDesPort) == 148);
static_assert(offsetof(MVNET_MATRIX_TRAN_CHAN_CONFIG, byIsEstablished) == 150);
static_assert(offsetof(MVNET_MATRIX_TRAN_CHAN_CONFIG, byBaudRate) == 152);
static_assert(offsetof(MVNET_MATRIX_TRAN_CHAN_CONFIG, sUserName) == 160);

struct MVNET_MATRIX_TRAN_CHAN_INFO_V30 {
  uint32_t dwSize;  // 14344
  uint8_t by232IsDualChan;  // full-duplex RS-232 entry 1..64, 0 none
  uint8_t by485IsDualChan;
  uint8_t reserved[2];
  MVNET_MATRIX_TRAN_CHAN_CONFIG struTranInfo[MVNET_MAX_SERIAL_TRAN];
};
static_assert(sizeof(MVNET_MATRIX_TRAN_CHAN_INFO_V30) == 14344);
static_assert(offsetof(MVNET_MATRIX_TRAN_CHAN_INFO_V30, struTranInfo) == 8);

// A logo's place and options; the picture's bytes go beside it.
struct MVNET_MATRIX_LOGO_CFG {
  uint32_t dwLogoX;
  uint32_t dwLogoY;
  uint8_t reserved1[8];
  uint8_t byFlash;
  uint8_t byTranslucent;
  uint8_t reserved2[6];
  uint32_t dwLogoLen;
};
static_assert(sizeof(MVNET_MATRIX_LOGO_CFG) == 28);
static_assert(offsetof(MVNET_MATRIX_LOGO_CFG, dwLogoLen) == 24);

#pragma pack(pop)

namespace mvnet::layout {
// Ability type of MVNET_DECODER_ABILITY.
constexpr uint32_t kAbilityDecoder = 0x200;
// What the client keeps of a decoder's channels and outputs; more is clamped.
constexpr int kMaxDecodeChannels = 32;  // status entries, cycle switches
constexpr int kMaxVgaOutputs = 8;
constexpr int kMaxBncOutputs = 16;
// Largest logo picture.
constexpr uint32_t kMaxLogoBytes = 1u << 20;
}  // namespace mvnet::layout
