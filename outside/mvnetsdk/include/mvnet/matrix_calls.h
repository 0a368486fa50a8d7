// The calls of hardware decoders: decode channels, their sources, cycles, passive decoding,
// remote playback, status, display outputs, transparent channels and logos. Included by MVNetSDK.h
// (included at its end). Channel numbers are the decoder's own (first decode channel + index).
#pragma once

MVNET_API BOOL MVNET_MatrixGetDecChanEnable(LONG loginId, DWORD decChan, DWORD* enable);
MVNET_API BOOL MVNET_MatrixSetDecChanEnable(LONG loginId, DWORD decChan, DWORD enable);
MVNET_API BOOL MVNET_MatrixGetDecChanCfg(LONG loginId, DWORD decChan,
                                         MVNET_MATRIX_DEC_CHAN_CFG* cfg);
MVNET_API BOOL MVNET_MatrixSetDecChanCfg(LONG loginId, DWORD decChan,
                                         MVNET_MATRIX_DEC_CHAN_CFG* cfg);

// Dynamic decoding: the decode channel logs in to the source and pulls its live channel.
MVNET_API BOOL MVNET_MatrixStartDynamic_V30(LONG loginId, DWORD decChan,
                                            MVNET_PU_STREAMCFG* source);
MVNET_API BOOL MVNET_MatrixStopDynamic(LONG loginId, DWORD decChan);

// Cycle decoding.
MVNET_API BOOL MVNET_MatrixGetLoopDecChanInfo_V30(LONG loginId, DWORD decChan,
                                                  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30* info);
MVNET_API BOOL MVNET_MatrixSetLoopDecChanInfo_V30(LONG loginId, DWORD decChan,
                                                  MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30* info);
MVNET_API BOOL MVNET_MatrixGetLoopDecChanEnable(LONG loginId, DWORD decChan, DWORD* enable);
// Bit i: the cycle switch of decode channel index i.
MVNET_API BOOL MVNET_MatrixGetLoopDecEnable(LONG loginId, DWORD* mask);
MVNET_API BOOL MVNET_MatrixSetLoopDecChanEnable(LONG loginId, DWORD decChan, DWORD enable);

// Passive decoding: the client pushes the data. The handle is -1 on failure.
MVNET_API LONG MVNET_MatrixStartPassiveDecode(LONG loginId, DWORD decChan,
                                              MVNET_MATRIX_PASSIVE_MODE* mode);
MVNET_API BOOL MVNET_MatrixStopPassiveDecode(LONG passiveHandle);
MVNET_API BOOL MVNET_MatrixSendData(LONG passiveHandle, char* buffer, DWORD length);
// The decoder's state of the passive handle, -1 on failure.
MVNET_API LONG MVNET_MatrixGetPassiveDecodeStatus(LONG passiveHandle);
MVNET_API BOOL MVNET_MatrixPassiveDecodeControl(LONG loginId, DWORD decChan,
                                                MVNET_MATRIX_PASSIVE_CONTROL* control);

// Remote playback of a recording on another device.
MVNET_API BOOL MVNET_MatrixSetRemotePlay(LONG loginId, DWORD decChan,
                                         MVNET_MATRIX_REMOTE_PLAY* play);
MVNET_API BOOL MVNET_MatrixSetRemotePlayControl(LONG loginId, DWORD decChan, DWORD command,
                                                DWORD inValue, DWORD* outValue);
MVNET_API BOOL MVNET_MatrixGetRemotePlayStatus(LONG loginId, DWORD decChan,
                                               MVNET_MATRIX_REMOTE_PLAY_STATUS* status);

// Status.
MVNET_API BOOL MVNET_MatrixGetDecChanStatus(LONG loginId, DWORD decChan,
                                            MVNET_MATRIX_DEC_CHAN_STATUS* status);
MVNET_API BOOL MVNET_MatrixGetDecChanInfo_V30(LONG loginId, DWORD decChan,
                                              MVNET_MATRIX_DEC_CHAN_INFO_V30* info);

// Display outputs (the device's display-channel numbers).
MVNET_API BOOL MVNET_MatrixGetDisplayCfg(LONG loginId, DWORD dispChan,
                                         MVNET_MATRIX_DISPLAY_CFG* cfg);
MVNET_API BOOL MVNET_MatrixSetDisplayCfg(LONG loginId, DWORD dispChan,
                                         MVNET_MATRIX_DISPLAY_CFG* cfg);
// command 1 zooms the sub-window to the whole output, 2 restores it.
MVNET_API BOOL MVNET_MatrixDiaplayControl(LONG loginId, DWORD dispChan, DWORD command,
                                          DWORD subWindow);

// Transparent channels.
MVNET_API BOOL MVNET_MatrixGetTranInfo_V30(LONG loginId, MVNET_MATRIX_TRAN_CHAN_INFO_V30* info);
MVNET_API BOOL MVNET_MatrixSetTranInfo_V30(LONG loginId, MVNET_MATRIX_TRAN_CHAN_INFO_V30* info);

// Logos: the picture is sent as it is (cfg->dwLogoLen bytes, at most 1 MiB).
MVNET_API BOOL MVNET_UploadLogo(LONG loginId, DWORD decChan, MVNET_MATRIX_LOGO_CFG* cfg,
                                char* data);
// 1 show, 2 hide.
MVNET_API BOOL MVNET_LogoSwitch(LONG loginId, DWORD decChan, DWORD onOff);

// A live stream's raw data to a callback (null removes it); none runs after MVNET_StopRealPlay
// returns. The callback may call other library functions (MVNET_MatrixSendData).
MVNET_API BOOL MVNET_SetRealDataCallBack(LONG realHandle, MVNET_REALDATACALLBACK callback,
                                         void* user);
// The same as MVNET_Logout_V30.
MVNET_API BOOL MVNET_Logout(LONG loginId);
