/*
 * Formats one transparent channel record as nine list cells, in column order, using fieldText for
 * the fixed-width texts.
 */
#include <decoder/tran_channel.h>

#include <decoder/stream_source.h>

namespace decoder {

std::array<std::string, 9> tranRowCells(const MVNET_MATRIX_TRAN_CHAN_CONFIG& e, int number) {
  auto pick = [](uint8_t v, std::initializer_list<std::pair<uint8_t, const char*>> names) {
    for (const auto& [k, name] : names)
      if (k == v) return std::string(name);
    return std::string();
  };
  const std::string password = fieldText(e.sPassword);
  // The two serial port fields are numbered differently: RS485 is 0 for the local port but 2 for
  // the remote one, so their lists cannot be shared. The mask has one asterisk per password byte.
  return {std::to_string(number),
          pick(e.byEnable, {{0, "关"}, {1, "开"}}),
          pick(e.bySurChanType, {{0, "RS485"}, {1, "RS232 Console"}}),
          fieldText(e.sDesIP),
          std::to_string(e.wDesPort),
          pick(e.byDesChanType, {{1, "RS232"}, {2, "RS485"}}),
          pick(e.byIsEstablished, {{1, "成功"}, {0, "失败"}}),
          fieldText(e.sUserName),
          std::string(password.size(), '*')};
}

}  // namespace decoder
