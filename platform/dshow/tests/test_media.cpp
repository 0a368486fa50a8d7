/*
 * Encodes synthetic clips with FFmpeg, decodes files back into pictures and measures how far two
 * pictures differ. make opens the container and encoders, feeds them pictures and a tone in time
 * order, flushes them and finishes the file; fillPicture computes the pattern from the picture
 * number, so neighbouring pictures can be told apart. decodeAll and dibToBgrx both deliver
 * top-down B, G, R, X rows, the common layout that psnr needs for its byte-by-byte comparison.
 * make reports a failure as a short text, decodeAll an unusable file as an empty list.
 */
#include "test_media.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace testmedia {

namespace {

// Frees what make has built so far on whichever return it takes; the codec calls accept null for a
// part not yet made. The streams belong to fmt and go with it, and the file is closed first
// because fmt holds the handle.
struct Output {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* v = nullptr;
  AVCodecContext* a = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  ~Output() {
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    if (fmt) {
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
};

// Sends one frame and writes the packets that are ready, which may be none or several. A null
// frame tells the encoder that no more will come, and the loop then empties it.
std::string write(Output& o, AVCodecContext* ctx, AVStream* st, AVFrame* frame) {
  if (avcodec_send_frame(ctx, frame) < 0) return "send frame";
  AVPacket* pkt = av_packet_alloc();
  for (;;) {
    const int r = avcodec_receive_packet(ctx, pkt);
    // EAGAIN means the encoder wants another frame first, EOF that a flushed encoder is empty;
    // both are normal ends.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      av_packet_free(&pkt);
      return "receive packet";
    }
    // Every picture keeps its length, so the container's duration counts the last one too.
    if (pkt->duration == 0 && ctx->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
    // The muxer may choose its own time base: from 1/25 to 1/12800, picture 3 moves from 3 to
    // 1536. The duration is converted too, so it must be set before this, in encoder units.
    av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
    pkt->stream_index = st->index;
    // Takes over the packet's data and leaves pkt blank, ready for the next round.
    if (av_interleaved_write_frame(o.fmt, pkt) < 0) {
      av_packet_free(&pkt);
      return "write packet";
    }
  }
  av_packet_free(&pkt);
  return {};
}

// Luma runs from 16 to 215 and shifts by 6 per picture, so the top left pixel is 16 in picture 0
// and 22 in picture 1. Chroma stays within 96 to 159. Rows are addressed by linesize, which can be
// wider than the picture.
void fillPicture(AVFrame* f, int n) {
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x)
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(16 + ((x + 2 * y + 6 * n) % 200));
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + ((x * 3 + n * 5) % 64) - 32);
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + ((y * 3 + n * 7) % 64) - 32);
    }
}

}  // namespace

std::string make(const MediaPlan& plan) {
  Output o;
  if (avformat_alloc_output_context2(&o.fmt, nullptr, nullptr, plan.path.c_str()) < 0 || !o.fmt) return "format";
  if (plan.video) {
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!c) return "no mpeg4 encoder";
    o.vs = avformat_new_stream(o.fmt, nullptr);
    o.v = avcodec_alloc_context3(c);
    o.v->width = plan.width;
    o.v->height = plan.height;
    o.v->pix_fmt = AV_PIX_FMT_YUV420P;
    o.v->time_base = AVRational{1, plan.fps};
    o.v->framerate = AVRational{plan.fps, 1};
    // Bounds the distance between key pictures; with 10 they fall on 0, 10, 20 and so on, which
    // the seek test relies on.
    o.v->gop_size = plan.gop;
    // Without B-frames the pictures are stored in the order they are shown.
    o.v->max_b_frames = 0;
    o.v->bit_rate = 2000000;
    // Such containers keep the codec setup in their header instead of in the packets; the flag
    // works only if set before the encoder is opened.
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.v, c, nullptr) < 0) return "open video encoder";
    // Copied after opening, since the encoder fills in its setup data only then.
    avcodec_parameters_from_context(o.vs->codecpar, o.v);
    o.vs->time_base = o.v->time_base;
  }
  if (plan.audio) {
    const AVCodec* c = avcodec_find_encoder(plan.pcmAudio ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
    if (!c) return "no audio encoder";
    o.as = avformat_new_stream(o.fmt, nullptr);
    o.a = avcodec_alloc_context3(c);
    o.a->sample_rate = 44100;
    o.a->sample_fmt = plan.pcmAudio ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&o.a->ch_layout, &mono);
    o.a->bit_rate = 64000;
    o.a->time_base = AVRational{1, 44100};
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.a, c, nullptr) < 0) return "open audio encoder";
    avcodec_parameters_from_context(o.as->codecpar, o.a);
    o.as->time_base = o.a->time_base;
  }
  if (!(o.fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&o.fmt->pb, plan.path.c_str(), AVIO_FLAG_WRITE) < 0)
    return "open file";
  AVDictionary* options = nullptr;
  if (plan.faststart) av_dict_set(&options, "movflags", "+faststart", 0);
  // Takes the options it knows out of the dictionary and may replace the stream time bases, which
  // is why write rescales.
  const int header = avformat_write_header(o.fmt, &options);
  av_dict_free(&options);
  if (header < 0) return "header";

  AVFrame* vf = av_frame_alloc();
  AVFrame* af = av_frame_alloc();
  std::string err;
  // Sound for exactly the length of the pictures: 44100 * 50 / 25 = 88200 samples.
  const int64_t totalSamples = int64_t{44100} * plan.frames / plan.fps;
  int64_t samples = 0;
  int n = 0;
  // AAC dictates its frame size; PCM reports 0 and gets 1024.
  const int chunk = o.a ? (o.a->frame_size > 0 ? o.a->frame_size : 1024) : 0;
  // Interleave by time: a picture, then the sound up to its end.
  while (err.empty() && ((plan.video && n < plan.frames) || (o.a && samples < totalSamples))) {
    // Picture n is due once the sound has reached its start, n * 44100 / fps: picture 3 at sample
    // 5292, so after six chunks of 1024. When one kind has run out, the other goes on alone.
    const bool videoFirst =
        plan.video && n < plan.frames && (!o.a || samples >= totalSamples || n * 44100LL / plan.fps <= samples);
    if (videoFirst) {
      // The unref after each write clears these fields as well, so they are set again before a
      // buffer is requested.
      vf->format = AV_PIX_FMT_YUV420P;
      vf->width = plan.width;
      vf->height = plan.height;
      av_frame_get_buffer(vf, 0);
      fillPicture(vf, n);
      vf->pts = n;
      err = write(o, o.v, o.vs, vf);
      av_frame_unref(vf);
      ++n;
    } else {
      // Less than a chunk only at the end: after 86 chunks of 1024, 136 of 88200 samples remain.
      const int count = static_cast<int>(std::min<int64_t>(chunk, totalSamples - samples));
      af->format = o.a->sample_fmt;
      af->nb_samples = chunk;  // AAC wants whole frames; the last one is padded with silence
      av_channel_layout_copy(&af->ch_layout, &o.a->ch_layout);
      af->sample_rate = 44100;
      av_frame_get_buffer(af, 0);
      for (int i = 0; i < chunk; ++i) {
        // The phase comes from the absolute sample number, so the tone runs on without a jump
        // between chunks.
        const double s = i < count ? 0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(samples + i) / 44100.0) : 0.0;
        if (plan.pcmAudio)
          reinterpret_cast<int16_t*>(af->data[0])[i] = static_cast<int16_t>(s * 32767);
        else
          reinterpret_cast<float*>(af->data[0])[i] = static_cast<float>(s);
      }
      // PCM takes any length, so the padding is cut off and the sound ends on the last real
      // sample.
      if (plan.pcmAudio) af->nb_samples = count;
      af->pts = samples;
      err = write(o, o.a, o.as, af);
      av_frame_unref(af);
      samples += count;
    }
  }
  // Encoders can hold packets back; both are flushed before the trailer, after which nothing more
  // can be written.
  if (err.empty() && o.v) err = write(o, o.v, o.vs, nullptr);
  if (err.empty() && o.a) err = write(o, o.a, o.as, nullptr);
  av_frame_free(&vf);
  av_frame_free(&af);
  if (err.empty() && av_write_trailer(o.fmt) < 0) err = "trailer";
  return err;
}

std::vector<Picture> decodeAll(const std::string& path) {
  std::vector<Picture> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(fmt, nullptr);
  const int s = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s < 0) {
    avformat_close_input(&fmt);
    return out;
  }
  AVStream* st = fmt->streams[s];
  const AVCodec* c = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(c);
  avcodec_parameters_to_context(ctx, st->codecpar);
  avcodec_open2(ctx, c, nullptr);
  // Times are counted from the stream's start, so a file whose first timestamp is not 0 still
  // begins at 0.
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  SwsContext* sws = nullptr;
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, f) == 0) {
      Picture p;
      p.width = f->width;
      p.height = f->height;
      // From stream units to 100 ns: 512 at 1/12800 is 40 ms, or 400000.
      p.time = av_rescale_q(f->best_effort_timestamp - start, st->time_base, AVRational{1, 10000000});
      p.bgrx.resize(static_cast<size_t>(p.width) * p.height * 4);
      // Reuses the converter while size and format stay the same and replaces it when they change.
      sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                 AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
      uint8_t* d[4] = {p.bgrx.data(), nullptr, nullptr, nullptr};
      int l[4] = {p.width * 4, 0, 0, 0};
      sws_scale(sws, f->data, f->linesize, 0, f->height, d, l);
      out.push_back(std::move(p));
      av_frame_unref(f);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == s) {
      // Draining after each packet leaves the decoder room for the next one.
      avcodec_send_packet(ctx, pkt);
      drain();
    }
    av_packet_unref(pkt);
  }
  // A null packet makes the decoder hand out the pictures it still holds; without it the last ones
  // could be missing.
  avcodec_send_packet(ctx, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return out;
}

// Pictures of unequal size, or empty ones, score 0 and so fail a minimum. All colour bytes off by
// 1 give about 48.1 dB, off by 2 about 42.1.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The fourth byte is filler, and counting it would distort the mean.
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++n;
  }
  // Identical pictures would divide by zero, so they get a fixed high score.
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

std::vector<uint8_t> dibToBgrx(const uint8_t* dib, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  // DIB rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16, width 352 needs
  // 1056 and takes no padding.
  const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < height; ++y) {
    // Row 0 of the output is the last row stored, since the DIB begins with the bottom one.
    const uint8_t* src = dib + static_cast<size_t>(height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      uint8_t* d = &out[(static_cast<size_t>(y) * width + x) * 4];
      d[0] = src[3 * x];
      d[1] = src[3 * x + 1];
      d[2] = src[3 * x + 2];
      d[3] = 0;
    }
  }
  return out;
}

}  // namespace testmedia
