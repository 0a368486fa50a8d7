/*
 * Encodes generated test pictures into an MPEG-4 AVI and plays that file in an ffplay child
 * process whose CPU time can be read. Each picture passes through the encoder as a frame and
 * reaches the muxer as packets. The file has to be finished before the player object is built,
 * because the child opens it by path. The child's pid is the only state the object keeps, and -1
 * means that none was started.
 */
#include "ffplay_anchor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <videoenc/test_picture.h>

#include "../support/bench_process.h"

extern char** environ;

namespace grid_bench {

bool writeAnchorStream(const std::string& path, int width, int height, int frames) {
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "avi", path.c_str()) < 0 || fmt == nullptr) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVStream* stream = avformat_new_stream(fmt, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // From here one flag gates each step, so a failure skips the remaining work but still reaches
  // the frees at the end.
  bool ok = ctx && stream && frame && pkt;
  if (ok) {
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = 25;
    ctx->bit_rate = 2'000'000;
    // Must be set before the encoder opens, since that is when its headers are produced.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(ctx, codec, nullptr) == 0 && avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
    stream->time_base = ctx->time_base;
  }
  if (ok) ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  // Sends one frame, or null to flush, then writes out whatever packets are ready. The muxer takes
  // over each packet's data, so pkt can be reused without an unref.
  auto drain = [&](AVFrame* f) {
    if (avcodec_send_frame(ctx, f) < 0) return false;
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      // Writing the header may have changed the stream's time base from 1/25.
      av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
      pkt->stream_index = stream->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
    return true;
  };
  for (int i = 0; ok && i < frames; ++i) {
    const mv::videoenc::Picture p = mv::videoenc::makeTestPicture(width, height, i);
    // The encoder may still hold a reference to the previous picture's buffer.
    ok = av_frame_make_writable(frame) >= 0;
    // Copied row by row because linesize may be padded beyond the width.
    for (int y = 0; ok && y < height; ++y) std::memcpy(frame->data[0] + y * frame->linesize[0], &p.y[size_t(y) * width], width);
    for (int y = 0; ok && y < height / 2; ++y) {
      std::memcpy(frame->data[1] + y * frame->linesize[1], &p.u[size_t(y) * p.chromaWidth()], width / 2);
      std::memcpy(frame->data[2] + y * frame->linesize[2], &p.v[size_t(y) * p.chromaWidth()], width / 2);
    }
    // Counted in 1/25 s, so picture 50 is shown at 2 s.
    frame->pts = i;
    ok = ok && drain(frame);
  }
  // Delayed packets must be flushed before the trailer closes the file.
  ok = ok && drain(nullptr) && av_write_trailer(fmt) >= 0;
  if (fmt && fmt->pb) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  avformat_free_context(fmt);
  return ok;
}

FfplayAnchor::FfplayAnchor(const std::string& path) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0) env.emplace_back(*e);
  env.emplace_back("SDL_VIDEODRIVER=offscreen");
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, as a growing vector would move its strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"ffplay", "-hide_banner", "-loglevel", "quiet", "-nostats", "-an", "-loop", "0",
                        path.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawnp returns an error number and may leave the pid unspecified, hence the reset.
  if (posix_spawnp(&pid_, "ffplay", &fa, nullptr, const_cast<char**>(argv), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

FfplayAnchor::~FfplayAnchor() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Reaps the child so that no zombie remains.
  waitpid(pid_, nullptr, 0);
}

// With WNOHANG, waitpid returns 0 only while the child has not exited.
bool FfplayAnchor::running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

double FfplayAnchor::cpuSeconds() const { return pid_ > 0 ? bench_process::processCpuSeconds(pid_) : -1; }

}  // namespace grid_bench
