// Hardware decoder requests: DeviceRequestMsg frames (mvnet/proto_dev.h) with operation numbers
// from kFirstMatrixOp. channel is the decode channel (or display channel) where one is named.
#pragma once

#include <mvnet/proto_dev.h>

namespace mvnet::proto {

constexpr uint32_t kFirstMatrixOp = 200;

enum class MatrixOp : uint32_t {
  GetDecChanEnable = 200,  // out: uint32 enable
  SetDecChanEnable,        // arg0 enable
  GetDecChanCfg,           // out: MVNET_MATRIX_DEC_CHAN_CFG
  SetDecChanCfg,           // in: MVNET_MATRIX_DEC_CHAN_CFG
  StartDynamic,            // in: MVNET_PU_STREAMCFG
  StopDynamic,
  GetLoopInfo,             // out: MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30
  SetLoopInfo,             // in: the same
  GetLoopChanEnable,       // out: uint32
  GetLoopEnable,           // out: uint32 mask, bit i = decode channel index i
  SetLoopChanEnable,       // arg0 0 or 1
  StartPassive,            // arg0 the library's handle; in: MVNET_MATRIX_PASSIVE_MODE
  StopPassive,             // arg0 handle
  PassiveSend,             // arg0 handle; in: the bytes
  PassiveStatus,           // arg0 handle; out: uint32 status
  PassiveControl,          // in: MVNET_MATRIX_PASSIVE_CONTROL
  SetRemotePlay,           // in: MVNET_MATRIX_REMOTE_PLAY
  RemotePlayControl,       // arg0 command, arg1 in value; out: uint32 out value
  GetRemotePlayStatus,     // out: MVNET_MATRIX_REMOTE_PLAY_STATUS
  GetDecChanStatus,        // out: MVNET_MATRIX_DEC_CHAN_STATUS
  GetDecChanInfo,          // out: MVNET_MATRIX_DEC_CHAN_INFO_V30
  GetDisplayCfg,           // out: MVNET_MATRIX_DISPLAY_CFG
  SetDisplayCfg,           // in: MVNET_MATRIX_DISPLAY_CFG
  DisplayControl,          // arg0 command (1 zoom, 2 restore), arg1 sub-window
  GetTranInfo,             // out: MVNET_MATRIX_TRAN_CHAN_INFO_V30
  SetTranInfo,             // in: the same
  UploadLogo,              // in: MVNET_MATRIX_LOGO_CFG and the picture
  LogoSwitch,              // arg0 1 show, 2 hide
  End
};

// A decoder's whole state (out: MVNET_MATRIX_DEVICE_STATUS) has the number the voice-talk side
// gives the same request.
constexpr uint32_t kDecoderStatusOp = 41;

// Decoder requests carry whole records and pictures: their input may be this large.
constexpr uint32_t kMaxMatrixInput = kMaxPayload - 1024;

constexpr uint32_t maxRequestInput(uint32_t op) {
  return op >= kFirstMatrixOp && op < static_cast<uint32_t>(MatrixOp::End) ? kMaxMatrixInput
                                                                           : kMaxRequestInput;
}

}  // namespace mvnet::proto
