// Seeds of the client reader fuzzer: what a stream server sends a viewer (status, a message,
// key and other video frames and audio from the frame writer, no-data, closing), for each
// link mode.
#include <testsupport/fuzz_seeds.h>
#include <testsupport/stream_packets.h>

#include <streamfmt/frame_writer.h>

#include <cstring>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using namespace mv::streamproto;
    std::vector<uint8_t> stream;
    uint8_t status[kChannelStatusBlockSize] = {};
    status[0] = 1;
    testsupport::appendPacket(stream, PT_STATUS, 0, 0, {});
    const char message[] = "server text";
    // sizeof counts the terminating zero, so the payload is 12 bytes.
    testsupport::appendPacket(stream, PT_MESSAGE, 0, 0, {reinterpret_cast<const uint8_t*>(message), sizeof message});
    testsupport::appendPacket(stream, PT_CHANNEL_STATUS, 1, 0, status);
    streamfmt::FrameWriter w;
    for (int i = 0; i < 4; ++i) {
      // Sizes grow from 200 to 350 bytes, and each frame has its own fill value, 1 to 4.
      std::vector<uint8_t> payload(200 + 50 * i, static_cast<uint8_t>(i + 1));
      const uint32_t date = (26u << 16) | (12u << 8) | 15u;
      std::memcpy(payload.data(), &date, 4);
      streamfmt::DspVideoFrame v;
      v.format = streamfmt::PictureFormat::PalQcif;
      // The first frame is key because the reader fuzzer starts each input with needKey set.
      v.keyByte = i == 0;
      v.typeByte = i == 0 ? kKeyVideoFrame : kVideoFrame;
      v.timeStamp = 40u * i;
      v.payload = payload;
      v.payloadLength = static_cast<uint32_t>(payload.size());
      // The writer's result is tested first, so a frame it declines is left out of the stream.
      if (auto f = w.video(v)) testsupport::appendPacket(stream, PT_VIDEO, 1, v.typeByte, f->bytes());
      std::vector<uint8_t> sound(328, 0x80);
      if (auto a = w.audio({40u * i, sound, 328})) testsupport::appendPacket(stream, PT_AUDIO, 1, kAudioFrame, a->bytes());
    }
    testsupport::appendPacket(stream, PT_NO_DATA, 1, 0, {});
    testsupport::appendPacket(stream, PT_CLOSING, 0, 0, {});
    // The reader fuzzer takes the leading byte modulo 3 as the link mode, so 0, 1 and 2 select
    // UDP, TCP and multicast; the stream after it is the same in each seed.
    for (uint8_t mode = 0; mode < 3; ++mode)
      corpus.add("link-mode-" + std::to_string(mode), testsupport::concat({std::span(&mode, 1), stream}));
  });
}
