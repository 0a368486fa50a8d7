// What the configuration-file and upgrade calls share: a file sent to the device in pieces.
// Internal.
#pragma once

#include "devlinks.h"

#include <span>
#include <stop_token>

namespace mvnet::detail {

// Piece sizes by network environment (MVNET_SetNetworkEnvironment): LAN, WAN.
constexpr size_t kLanPiece = proto::kMaxRequestInput;
constexpr size_t kWanPiece = 1024;
size_t pieceSize();

// PutBegin and PutChunk of `bytes` as `kind` (mvnet/proto_tools.h): the library error. Before
// each request `stillOn` (when given) says whether the session is still on the link it began on.
DWORD putFile(LONG loginId, int32_t kind, std::span<const uint8_t> bytes, std::stop_token st = {},
              const std::function<bool()>& stillOn = {});

// Ends the upgrade threads of one login (all when loginId < 0): at logout and cleanup.
void stopUpgradesOf(LONG loginId);

}  // namespace mvnet::detail
