// Seeds of the frame-parser fuzzer: streams from the frame writer (video of every picture
// format, audio between), behind the byte that picks the framing and the piece size.
#include <testsupport/fuzz_seeds.h>

#include <streamfmt/frame_writer.h>

#include <cstring>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using namespace streamfmt;
    FrameWriter w;
    std::vector<uint8_t> stream;
    const PictureFormat formats[] = {PictureFormat::PalCif, PictureFormat::PalQcif, PictureFormat::NtscCif,
                                     PictureFormat::NtscQcif};
    for (int i = 0; i < 8; ++i) {
      std::vector<uint8_t> payload(64 + 24 * i, static_cast<uint8_t>(i));
      const uint32_t date = (26u << 16) | (12u << 8) | 15u;  // the DSP's date word
      std::memcpy(payload.data(), &date, 4);
      DspVideoFrame v;
      v.format = formats[i % 4];
      v.keyByte = i % 4 == 0;
      v.typeByte = i % 4 == 0 ? 1 : 3;
      v.timeStamp = 40u * i;
      v.timeWord = 12u << 16 | static_cast<uint32_t>(i);
      v.payload = payload;
      v.payloadLength = static_cast<uint32_t>(payload.size());
      if (auto f = w.video(v)) f->appendTo(stream);
      std::vector<uint8_t> sound(328, 0x80);
      if (auto a = w.audio(DspAudioFrame{40u * i, sound, 328})) a->appendTo(stream);
    }
    const uint8_t knownWhole = 0xFE, anyInPieces = 2 * 7 + 1;
    corpus.add("known-frames", testsupport::concat({std::span(&knownWhole, 1), stream}));
    corpus.add("any-kind-pieces", testsupport::concat({std::span(&anyInPieces, 1), stream}));
  });
}
