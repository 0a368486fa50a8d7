// The stream packet: a 12-byte little-endian header, then `length` payload bytes. Shared by the
// stream server and the stream client so both read the same tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mv::streamproto {

constexpr uint32_t PACKET_SYNC = 0x55AAAA55;

// Version reported by both stream libraries.
constexpr uint32_t kSdkVersion = 0x02051225;

constexpr size_t kHeaderSize = 12;
// Largest payloads: a video StreamFrame, an audio StreamFrame, a request to the server.
constexpr int32_t kMaxVideoFrame = 43008;
constexpr int32_t kMaxAudioFrame = 656;
constexpr int32_t kServerPayloadLimit = 1024;
constexpr int32_t kClientPayloadLimit = kMaxVideoFrame;
// A StreamFrame starts with its 16-byte frame header.
constexpr int32_t kMinFrame = 16;
// Texts carried in PT_TEXT / PT_MESSAGE and the side channel: 1..1023 bytes.
constexpr int32_t kMaxText = 1023;
constexpr size_t kChannelStatusBlockSize = 48;
constexpr size_t kMaxDatagram = 1400;
// Payload of PT_LOGIN: user name in bytes 0..79, password in bytes 80..119.
constexpr size_t kLoginUserField = 80;
constexpr size_t kLoginPasswordField = 40;
constexpr size_t kLoginPayload = kLoginUserField + kLoginPasswordField;

// Side-channel ports: texts to a server go to 29998, texts to a client to 29997.
constexpr uint16_t kServerTextPort = 29998;
constexpr uint16_t kClientTextPort = 29997;

enum PacketType : uint8_t {
  // client -> server
  PT_START = 1,
  PT_STOP = 2,
  PT_LOGIN = 6,
  PT_TEXT = 7,
  PT_KEEPALIVE = 8,
  PT_HELLO = 9,
  PT_BYE = 10,
  PT_STATUS_QUERY = 11,
  PT_SET_CHANNEL_STATUS = 12,
  PT_GET_CHANNEL_STATUS = 13,
  // server -> client
  PT_STATUS = 0x64,
  PT_MESSAGE = 0x65,
  PT_VIDEO = 0x66,
  PT_AUDIO = 0x67,
  PT_NO_DATA = 0x68,
  PT_CLOSING = 0x6C,
  PT_CHANNEL_STATUS = 0x6D,
  // UDP control datagrams, client -> server port + 1
  PT_UDP_JOIN = 0x69,
  PT_UDP_LEAVE = 0x6A,
};

enum class LinkMode : uint8_t { Udp = 0, Tcp = 1, Multicast = 2 };

// Frame kinds as the capture application names them (FrameType of the StreamFrame).
constexpr uint8_t kKeyVideoFrame = 1;
constexpr uint8_t kVideoFrame = 3;
constexpr uint8_t kAudioFrame = 4;

struct PacketHeader {
  uint32_t sync;
  uint8_t type;
  uint8_t channel;
  uint8_t sub;
  uint8_t reserved;
  int32_t length;
};
static_assert(sizeof(PacketHeader) == kHeaderSize);

PacketHeader makeHeader(uint8_t type, uint8_t channel, uint8_t sub, int32_t length);
// Field by field, little-endian, whatever the host order.
void encodeHeader(const PacketHeader& h, uint8_t out[kHeaderSize]);
PacketHeader decodeHeader(const uint8_t in[kHeaderSize]);

uint16_t readU16(const uint8_t* p);
uint32_t readU32(const uint8_t* p);
void writeU16(uint8_t* p, uint16_t v);
void writeU32(uint8_t* p, uint32_t v);

}  // namespace mv::streamproto
