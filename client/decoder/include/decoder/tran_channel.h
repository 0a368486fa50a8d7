// A transparent channel entry as the transparent-channel list shows it.
#pragma once

#include <MVNetSDK.h>

#include <array>
#include <string>

namespace decoder {

// "序号", "开关", "本地串口号", "IP地址", "端口号", "远端串口号", "透明通道建立状态", "用户名",
// "密码" of entry `number` (1..64). Values outside the named ones give empty cells; the password
// is masked.
std::array<std::string, 9> tranRowCells(const MVNET_MATRIX_TRAN_CHAN_CONFIG& e, int number);

}  // namespace decoder
