// BMP files read back by FFmpeg, as the luma the picture checks compare.
#pragma once

#include "live_view_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace livetest {

// A BMP file decoded by FFmpeg into luma; false when FFmpeg does not take it.
inline bool decodeBmp(const std::string& path, int* width, int* height, std::vector<uint8_t>* luma) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) return false;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
  bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  pkt->data = bytes.data();
  pkt->size = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
  ok = ok && avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
       frame->format == AV_PIX_FMT_BGR24;
  if (ok) {
    *width = frame->width;
    *height = frame->height;
    *luma = lumaOf(frame->data[0], frame->width, frame->height, 3, frame->linesize[0]);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

}  // namespace livetest
