/*
 * Runs libavcodec's MPEG-4 decoder over a stream given as one header and then one VOP per call.
 * The constructor opens the context with the header as extradata; if that fails the context stays
 * null, which ok() reports and both decode calls check first. Both calls go through Impl::send,
 * which leaves the picture in a shared frame, and they unreference that frame before returning
 * true. VOPs must arrive in stream order, since a P-VOP predicts from the picture decoded before
 * it.
 */
#include "mpeg4_oracle.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace mv::videoenc {

struct Mpeg4Oracle::Impl {
  AVCodecContext* ctx = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  int width = 0, height = 0;
  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  bool send(const std::vector<uint8_t>& vop) {
    if (av_new_packet(pkt, static_cast<int>(vop.size())) < 0) return false;
    std::memcpy(pkt->data, vop.data(), vop.size());
    const int r = avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    if (r < 0) return false;
    return avcodec_receive_frame(ctx, frame) == 0;
  }
};

Mpeg4Oracle::Mpeg4Oracle(const std::vector<uint8_t>& header, int width, int height,
                         bool integerIdct)
    : impl_(std::make_unique<Impl>()) {
  av_log_set_level(AV_LOG_ERROR);
  Impl& m = *impl_;
  m.width = width;
  m.height = height;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  if (!codec) return;
  m.ctx = avcodec_alloc_context3(codec);
  m.ctx->thread_count = 1;
  if (integerIdct) m.ctx->idct_algo = FF_IDCT_INT;
  // Asks the decoder to abort on errors it detects rather than carry on, so a faulty stream shows
  // up as a false result.
  m.ctx->err_recognition = AV_EF_EXPLODE;
  // libavcodec may read past the end of extradata, hence the zeroed padding. The context frees
  // this buffer itself, so it must come from FFmpeg's allocator.
  m.ctx->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(m.ctx->extradata, header.data(), header.size());
  m.ctx->extradata_size = static_cast<int>(header.size());
  if (avcodec_open2(m.ctx, codec, nullptr) < 0) {
    avcodec_free_context(&m.ctx);
    return;
  }
  m.pkt = av_packet_alloc();
  m.frame = av_frame_alloc();
}

Mpeg4Oracle::~Mpeg4Oracle() = default;

bool Mpeg4Oracle::ok() const { return impl_->ctx != nullptr; }

bool Mpeg4Oracle::decode(const std::vector<uint8_t>& vop, Picture& out) {
  Impl& m = *impl_;
  if (!m.ctx || !m.send(vop)) return false;
  AVFrame* f = m.frame;
  if (f->width < m.width || f->height < m.height || f->format != AV_PIX_FMT_YUV420P) return false;
  out = Picture(m.width, m.height);
  // Rows are copied one by one because linesize can exceed the visible width.
  for (int y = 0; y < m.height; ++y)
    std::memcpy(&out.y[static_cast<size_t>(y) * m.width], f->data[0] + y * f->linesize[0], m.width);
  for (int y = 0; y < out.chromaHeight(); ++y) {
    std::memcpy(&out.u[static_cast<size_t>(y) * out.chromaWidth()], f->data[1] + y * f->linesize[1],
                out.chromaWidth());
    std::memcpy(&out.v[static_cast<size_t>(y) * out.chromaWidth()], f->data[2] + y * f->linesize[2],
                out.chromaWidth());
  }
  av_frame_unref(f);
  return true;
}

bool Mpeg4Oracle::decodeOnly(const std::vector<uint8_t>& vop) {
  Impl& m = *impl_;
  if (!m.ctx || !m.send(vop)) return false;
  av_frame_unref(m.frame);
  return true;
}

}  // namespace mv::videoenc
