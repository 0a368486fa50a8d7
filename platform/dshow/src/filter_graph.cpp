// The filter graph over FFmpeg. One lock guards the source and the graph's state; the pacing
// timer (10 ms, platform/win's clock) moves playback on: it shows every picture whose time has
// come, keeps the sound a little ahead and announces the end. Positions are 100 ns units from the
// file's first time stamp.
#include "filter_graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <optional>
#include <type_traits>
#include <vector>

#include <audio/wave_out.h>
#include <ddraw/ddraw.h>
#include <win/clock.h>
#include <win/files.h>
#include <win/messages.h>
#include <win/timer.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace dshow {

namespace {
constexpr AVRational kRefTime{1, 10000000};
constexpr int kTickMs = 10;
// That is 200 ms, or 20 ticks of the pacing timer, so a few late ticks do not leave the output
// without sound.
constexpr REFERENCE_TIME kAudioLead = 2000000;      // sound queued ahead of the clock
constexpr REFERENCE_TIME kTruncationSlack = 5000000;  // data may end this much before the duration
constexpr int kPacketsPerTick = 400;                // bounds the work of one tick on odd files
constexpr int kOutRate = 44100;
constexpr int kOutChannels = 2;

// The timer carries the graph as a raw pointer, so the timer has to be stopped before the graph is
// destroyed; the destructor does that first.
void CALLBACK pacingTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<FilterGraph*>(user)->tick();
}
}  // namespace

// Owns the FFmpeg, wave and DirectDraw objects of one file and has no lock of its own: FilterGraph
// calls it with lock_ held. Pictures go from readOne through takeFrames into `pictures`, then by
// show into shownFrame and by present to the screen. Sound skips the queue: takeFrames hands it
// straight to writeSound.
struct MediaSource {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  int64_t startTime = 0;  // in stream time bases, per stream
  // First time stamp of each stream in that stream's own time base, 0 when the file gives none.
  // toRef subtracts it and seek adds it back.
  int64_t videoStart = 0, audioStart = 0;
  REFERENCE_TIME duration = 0;
  int width = 0, height = 0;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // The end is reached in two steps: the file runs out first, then each decoder gives up the
  // frames it still held and reports its own end. A seek clears these flags together with
  // `failed`.
  bool demuxEnded = false;
  bool videoDrained = false;
  bool audioDrained = false;
  bool failed = false;
  REFERENCE_TIME dataEnd = 0;  // end of the last packet read
  // The frame is owned but there is no destructor, so whoever removes a picture from the queue
  // must free its frame first.
  struct Picture {
    REFERENCE_TIME time;
    AVFrame* frame;
  };
  std::deque<Picture> pictures;  // decoded, not yet shown, in display order
  REFERENCE_TIME audioEnd = 0;    // end of the sound decoded so far
  // The shown picture as decoded (a reference); packed to 32-bit B, G, R, X, top row first, only
  // when something reads it (shownPacked), or when it cannot be shown in its own form.
  AVFrame* shownFrame = nullptr;
  std::vector<uint8_t> shown;
  bool shownPacked = false;
  // Stays -1 until a picture has been shown; Pause uses that to decide whether to cue one.
  REFERENCE_TIME shownTime = -1;
  uint64_t shownCount = 0;
  SwsContext* scaler = nullptr;
  // Sound output.
  SwrContext* resampler = nullptr;
  // The rate the resampler was built for; writeSound builds a new one when currentRate differs.
  double resamplerRate = 0;
  HWAVEOUT out = nullptr;
  // A list because the wave device keeps the address of each header and its data until the buffer
  // is done, and list nodes stay in place while others are added or erased.
  std::list<std::pair<WAVEHDR, std::vector<uint8_t>>> queued;
  bool audioLive = false;  // decoded sound is written out (running)
  // Display.
  ddraw::Device* device = nullptr;
  ddraw::Surface* primary = nullptr;
  ddraw::Surface* surface = nullptr;
  bool planarSurface = false;  // I420: the decoder's planes are copied in, the blit converts
  ddraw::Clipper* clipper = nullptr;

  // The output closes first, because the device may still be reading buffers held in `queued`. The
  // FFmpeg free functions accept null, so a source whose open failed halfway is released by the
  // same path. The DirectDraw objects go before the device that made them.
  ~MediaSource() {
    closeOutput();
    for (auto& p : pictures) av_frame_free(&p.frame);
    av_frame_free(&shownFrame);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    swr_free(&resampler);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&fmt);
    if (surface) surface->release();
    if (clipper) clipper->release();
    if (primary) primary->release();
    if (device) device->release();
  }

  bool hasVideo() const { return video != nullptr; }
  bool hasAudio() const { return audio != nullptr; }

  // Converts a stream time stamp to 100 ns units from the stream's start. With a time base of
  // 1/1000 and a start of 40, a stamp of 1040 gives 10,000,000, one second. A missing stamp gives
  // -1; stamps before the start are negative too, and callers treat both alike.
  REFERENCE_TIME toRef(int64_t ts, int stream) const {
    if (ts == AV_NOPTS_VALUE) return -1;
    const int64_t start = stream == videoStream ? videoStart : audioStart;
    return av_rescale_q(ts - start, fmt->streams[stream]->time_base, kRefTime);
  }

  // Returns a context the caller owns, or null when there is no decoder or it refuses the
  // parameters; open then goes on as if the stream were absent.
  static AVCodecContext* openDecoder(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return nullptr;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      return nullptr;
    }
    return ctx;
  }

  // The name as on Windows ("C:\..."); one outside the drive table fails like a missing file.
  HRESULT open(const std::string& name) {
    const std::optional<std::string> path = win::toHostPath(name);
    if (!path || avformat_open_input(&fmt, path->c_str(), nullptr, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
    if (avformat_find_stream_info(fmt, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The index is stored only once the decoder is open, so videoStream is -1 exactly when `video`
    // is null. readOne relies on this, and on the same for audio, to pick the decoder for a
    // packet.
    if (v >= 0 && (video = openDecoder(fmt->streams[v])) != nullptr) videoStream = v;
    const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a >= 0 && (audio = openDecoder(fmt->streams[a])) != nullptr) audioStream = a;
    if (!video && !audio) return VFW_E_CANNOT_RENDER;
    if (video) {
      width = video->width;
      height = video->height;
      // The size is fixed here for the life of the source: buffers and surfaces are laid out from
      // it, and takeFrames drops pictures of another size.
      if (width <= 0 || height <= 0) return VFW_E_CANNOT_RENDER;
      const AVStream* st = fmt->streams[videoStream];
      videoStart = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    }
    if (audio) {
      const AVStream* st = fmt->streams[audioStream];
      audioStart = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
      // Sound lengths are divided by the sample rate, so a stream without a usable rate or channel
      // count is dropped. The file still plays if it has pictures.
      if (audio->ch_layout.nb_channels <= 0 || audio->sample_rate <= 0) {
        avcodec_free_context(&audio);
        audioStream = -1;
        if (!video) return VFW_E_CANNOT_RENDER;
      }
    }
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
      duration = av_rescale_q(fmt->duration, AVRational{1, AV_TIME_BASE}, kRefTime);
    } else {
      // Without a length for the whole file the longer of the two streams counts. If neither has
      // one, duration stays 0, which switches off the upper limit in positionLocked and the
      // truncation check in tick.
      for (int s : {videoStream, audioStream})
        if (s >= 0 && fmt->streams[s]->duration != AV_NOPTS_VALUE)
          duration = std::max(duration, av_rescale_q(fmt->streams[s]->duration, fmt->streams[s]->time_base, kRefTime));
    }
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return packet && frame ? S_OK : E_OUTOFMEMORY;
  }

  // --- reading and decoding ---

  void takeFrames(AVCodecContext* ctx, bool isVideo) {
    // One packet can yield no frame or several, so frames are taken until the decoder wants more
    // input (a negative result) or reports its end.
    for (;;) {
      const int r = avcodec_receive_frame(ctx, frame);
      if (r == AVERROR_EOF) {
        (isVideo ? videoDrained : audioDrained) = true;
        return;
      }
      if (r < 0) return;
      const int stream = isVideo ? videoStream : audioStream;
      REFERENCE_TIME t = toRef(frame->best_effort_timestamp, stream);
      if (isVideo) {
        // A picture without a usable time takes that of the picture before it, queued or already
        // shown, so it falls due together with it. The max turns the -1 of "nothing shown yet"
        // into 0.
        if (t < 0) t = pictures.empty() ? std::max<REFERENCE_TIME>(shownTime, 0) : pictures.back().time;
        // packShown and the surface copies read width by height pixels from the frame, so a
        // picture of another size must not enter the queue.
        if (frame->width == width && frame->height == height) {
          pictures.push_back(Picture{t, av_frame_clone(frame)});
        }
      } else {
        if (t < 0) t = audioEnd;
        // For example, 960 samples at 48000 Hz last 200,000 units, or 20 ms. This is time in the
        // file, whatever the playback rate.
        const REFERENCE_TIME length = av_rescale(frame->nb_samples, 10000000, audio->sample_rate);
        audioEnd = std::max(audioEnd, t + length);
        // When sound is not live it is decoded and counted in audioEnd but dropped, as when
        // stepping through pictures while paused.
        if (audioLive) writeSound(frame);
      }
      av_frame_unref(frame);
    }
  }

  // Reads and decodes one packet; false once nothing more can be read.
  bool readOne() {
    if (demuxEnded || failed) return false;
    const int r = av_read_frame(fmt, packet);
    if (r < 0) {
      // Some formats report the end of the file as another error, so the byte stream is asked as
      // well. An error with data still left sets `failed`, which tick turns into EC_ERRORABORT.
      if (r != AVERROR_EOF && (fmt->pb == nullptr || !avio_feof(fmt->pb))) {
        failed = true;
        return false;
      }
      demuxEnded = true;
      if (video) {
        // A null packet tells the decoder that no more input comes; it then releases the pictures
        // it held back for reordering, and its end sets videoDrained.
        avcodec_send_packet(video, nullptr);
        takeFrames(video, true);
      }
      if (audio) {
        avcodec_send_packet(audio, nullptr);
        takeFrames(audio, false);
      }
      // False here does not mean nothing was gained: draining may just have queued the last
      // pictures, so callers look at `pictures` after the call.
      return false;
    }
    const int s = packet->stream_index;
    if (s == videoStream || s == audioStream) {
      // The decoding time stands in when a packet has no presentation time; with neither, the
      // packet leaves dataEnd unchanged.
      REFERENCE_TIME t = toRef(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, s);
      if (t >= 0) dataEnd = std::max(dataEnd, t + av_rescale_q(packet->duration, fmt->streams[s]->time_base, kRefTime));
      AVCodecContext* ctx = s == videoStream ? video : audio;
      // A packet the decoder refuses is skipped: damaged data plays up to the damage.
      avcodec_send_packet(ctx, packet);
      takeFrames(ctx, s == videoStream);
    }
    av_packet_unref(packet);
    return true;
  }

  // An ended decoder is not enough: pictures still queued have to be shown before the video counts
  // as done.
  bool videoDone() const { return !hasVideo() || (videoDrained && pictures.empty()); }
  bool audioDone() const { return !hasAudio() || audioDrained; }

  // Reads until a picture later than `position` waits (or the video ended) and the sound reaches
  // `soundUntil`, at most kPacketsPerTick packets.
  void fill(REFERENCE_TIME position, REFERENCE_TIME soundUntil) {
    for (int n = 0; n < kPacketsPerTick; ++n) {
      // The newest queued picture is tested, not the oldest. Once one later than `position` waits,
      // takeDue can tell that the picture before it is the last one due.
      const bool needVideo = hasVideo() && !videoDrained && (pictures.empty() || pictures.back().time <= position);
      const bool needAudio = hasAudio() && !audioDrained && audioEnd < soundUntil;
      if (!needVideo && !needAudio) return;
      if (!readOne()) return;
    }
  }

  // Takes the last picture due at `position` (dropping earlier ones); false when none is due.
  bool takeDue(REFERENCE_TIME position) {
    bool any = false;
    while (!pictures.empty() && pictures.front().time <= position) {
      show(pictures.front());
      av_frame_free(&pictures.front().frame);
      pictures.pop_front();
      any = true;
    }
    return any;
  }

  // The next picture in display order; false when the video has none left.
  bool takeNext() {
    // The loop needs no body, as readOne fills the queue itself. The queue is tested again below
    // because the call that ends the loop may also have added pictures.
    while (pictures.empty() && !videoDrained && readOne()) {
    }
    if (pictures.empty()) return false;
    show(pictures.front());
    av_frame_free(&pictures.front().frame);
    pictures.pop_front();
    return true;
  }

  // Only the reference is taken: pictures dropped before they are presented cost no conversion.
  void show(const Picture& p) {
    if (shownFrame == nullptr && (shownFrame = av_frame_alloc()) == nullptr) return;
    // av_frame_ref needs an empty destination, so the old reference goes first. If taking the new
    // one fails, shownFrame stays empty and hasShown reports no picture.
    av_frame_unref(shownFrame);
    if (av_frame_ref(shownFrame, p.frame) < 0) return;
    // The packed copy belongs to the previous picture from here on; packShown makes a new one when
    // asked.
    shownPacked = false;
    shownTime = p.time;
    ++shownCount;
  }

  bool hasShown() const { return shownFrame != nullptr && shownFrame->data[0] != nullptr; }

  // The shown picture as 32-bit B, G, R, X; false when there is none.
  bool packShown() {
    if (!hasShown()) return false;
    if (shownPacked) return true;
    shown.resize(static_cast<size_t>(width) * height * 4);
    // The cached context is reused while size and format stay the same, and replaced when the
    // decoder's format changes, so the result must be stored back in `scaler`.
    scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(shownFrame->format), width,
                                  height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return false;
    uint8_t* dst[4] = {shown.data(), nullptr, nullptr, nullptr};
    int pitch[4] = {width * 4, 0, 0, 0};
    sws_scale(scaler, shownFrame->data, shownFrame->linesize, 0, height, dst, pitch);
    shownPacked = true;
    return true;
  }

  void discardDecoded() {
    for (auto& p : pictures) av_frame_free(&p.frame);
    pictures.clear();
  }

  // Positions the source at the key frame at or before `target` (or exactly at it); returns the
  // position reached and shows the picture there.
  REFERENCE_TIME seek(REFERENCE_TIME target, bool toKeyFrame) {
    // The video stream leads when there is one, since its key frames decide where decoding can
    // start.
    const int stream = hasVideo() ? videoStream : audioStream;
    const int64_t start = stream == videoStream ? videoStart : audioStart;
    // The reverse of toRef: the target is converted to the stream's time base and the stream's
    // start added back.
    const int64_t ts = av_rescale_q(target, kRefTime, fmt->streams[stream]->time_base) + start;
    av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD);
    // Without the flush the decoders could still deliver frames from before the jump, and one that
    // had been drained would accept no more packets.
    if (video) avcodec_flush_buffers(video);
    if (audio) avcodec_flush_buffers(audio);
    discardDecoded();
    demuxEnded = videoDrained = audioDrained = failed = false;
    // Sound is counted afresh from the target, so fill reads on until it again reaches past the
    // clock.
    audioEnd = target;
    if (!hasVideo()) return target;
    // Sound is muted while pictures are decoded on the way to the target; otherwise the stretch
    // from the key frame onward would be heard.
    const bool live = audioLive;
    audioLive = false;
    while (pictures.empty() && readOne()) {
    }
    if (!toKeyFrame) {
      // Decoding starts at the key frame and earlier pictures are dropped. With the key frame at
      // 0, pictures 400,000 apart and a target of 1,000,000, those at 0, 400,000 and 800,000 go
      // and 1,200,000 is reached, so the result can lie after the target.
      while (!pictures.empty() && pictures.front().time < target) {
        if (pictures.size() == 1 && videoDrained) break;  // keep the last picture
        av_frame_free(&pictures.front().frame);
        pictures.pop_front();
        while (pictures.empty() && readOne()) {
        }
      }
    }
    audioLive = live;
    if (pictures.empty()) return target;
    const REFERENCE_TIME reached = pictures.front().time;
    show(pictures.front());
    av_frame_free(&pictures.front().frame);
    pictures.pop_front();
    return reached;
  }

  // --- sound ---

  bool openOutput() {
    // May be called on every Run: an output already open is kept, and a file without sound reports
    // false.
    if (out != nullptr || !hasAudio()) return out != nullptr;
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = kOutChannels;
    wf.nSamplesPerSec = kOutRate;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = static_cast<WORD>(kOutChannels * 2);
    wf.nAvgBytesPerSec = kOutRate * wf.nBlockAlign;
    // No callback is asked for; sweepOutput finds finished buffers by their flag instead. A
    // failure leaves `out` null, and writeSound then does nothing, so the pictures play without
    // sound.
    if (waveOutOpen(&out, WAVE_MAPPER, &wf, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) out = nullptr;
    return out != nullptr;
  }

  // Frees only buffers the device has marked done. The header is unprepared before its memory
  // goes, and buffers still playing stay in the list.
  void sweepOutput() {
    for (auto it = queued.begin(); it != queued.end();) {
      if (it->first.dwFlags & WHDR_DONE) {
        waveOutUnprepareHeader(out, &it->first, sizeof(WAVEHDR));
        it = queued.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The reset stops playback and marks the waiting buffers done, which lets the sweep release them
  // at once.
  void flushOutput() {
    if (out == nullptr) return;
    waveOutReset(out);
    sweepOutput();
  }

  // The flush has to come first, because waveOutClose refuses while buffers are still queued.
  void closeOutput() {
    if (out == nullptr) return;
    flushOutput();
    waveOutClose(out);
    out = nullptr;
  }

  // Turns hundredths of a decibel into a linear 16-bit level: -600 gives a gain of about 0.501 and
  // a level of 32845. The level is put in both halves of the value, low for left and high for
  // right.
  void setVolume(LONG hundredthsDb) {
    if (out == nullptr) return;
    const double gain = hundredthsDb <= kVolumeSilent ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
    const auto v = static_cast<DWORD>(std::lround(std::clamp(gain, 0.0, 1.0) * 0xFFFF));
    waveOutSetVolume(out, v | (v << 16));
  }

  // The sound at `rate` times its speed: the resampler takes the input as if it ran that much
  // faster, so the output keeps pace with the pictures (and its pitch moves with it).
  void writeSound(AVFrame* f) {
    if (out == nullptr) return;
    if (resampler == nullptr || resamplerRate != currentRate) {
      swr_free(&resampler);
      AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
      // Sound of 48000 Hz at rate 2 is declared as 96000 Hz, so the conversion to 44100 Hz yields
      // half as many samples. The lower bound of 1 keeps the rate valid.
      const int inRate = std::max(1, static_cast<int>(std::lround(audio->sample_rate * currentRate)));
      if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, kOutRate, &f->ch_layout,
                              static_cast<AVSampleFormat>(f->format), inRate, 0, nullptr) < 0 ||
          swr_init(resampler) < 0) {
        swr_free(&resampler);
        return;
      }
      resamplerRate = currentRate;
    }
    const int inRate = std::max(1, static_cast<int>(std::lround(audio->sample_rate * currentRate)));
    // Upper bound for the output: samples still held in the resampler plus the new ones, rounded
    // up. With nothing held, 960 samples at 96000 Hz need room for 441.
    const int maxOut = static_cast<int>(av_rescale_rnd(swr_get_delay(resampler, inRate) + f->nb_samples, kOutRate,
                                                       inRate, AV_ROUND_UP));
    std::vector<uint8_t> pcm(static_cast<size_t>(maxOut) * kOutChannels * 2);
    uint8_t* outPlanes[1] = {pcm.data()};
    const int got = swr_convert(resampler, outPlanes, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    // The resampler may keep all of its input for the next call; there is nothing to write then.
    if (got <= 0) return;
    pcm.resize(static_cast<size_t>(got) * kOutChannels * 2);
    sweepOutput();
    // The entry is placed in the list before its address is used: header and data must stay where
    // they are from the prepare call until the device is done. lpData is taken after the move,
    // from the vector that stays.
    auto& entry = queued.emplace_back();
    entry.second = std::move(pcm);
    entry.first = WAVEHDR{};
    entry.first.lpData = reinterpret_cast<LPSTR>(entry.second.data());
    entry.first.dwBufferLength = static_cast<DWORD>(entry.second.size());
    if (waveOutPrepareHeader(out, &entry.first, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveOutWrite(out, &entry.first, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      // The device did not take this buffer, so the entry can be removed right away; this piece of
      // sound is dropped.
      waveOutUnprepareHeader(out, &entry.first, sizeof(WAVEHDR));
      queued.pop_back();
    }
  }
  // Copy of the graph's rate_, set by Run and SetRate so that writeSound need not reach into the
  // graph.
  double currentRate = 1.0;

  // --- display ---

  // 4:2:0 pictures of even size go to the screen through an I420 surface: their planes are copied
  // as they are and the blit converts only the pixels it writes. Anything else is packed first.
  bool planarPicture() const {
    return hasShown() && shownFrame->format == AV_PIX_FMT_YUV420P && width % 2 == 0 && height % 2 == 0;
  }

  // Replaces the surface by one of the wanted kind. planarSurface records what was really created,
  // and present picks the fill method by it.
  bool makeSurface(bool planar) {
    if (surface) surface->release();
    surface = nullptr;
    ddraw::SurfaceDesc sd;
    sd.flags = ddraw::kDescCaps | ddraw::kDescWidth | ddraw::kDescHeight | ddraw::kDescPixelFormat;
    sd.caps = ddraw::kCapsOffscreenPlain | ddraw::kCapsSystemMemory;
    sd.width = static_cast<uint32_t>(width);
    sd.height = static_cast<uint32_t>(height);
    if (planar) {
      sd.pixelFormat.flags = ddraw::kPixelFourcc;
      sd.pixelFormat.fourcc = ddraw::kFourccI420;
    } else {
      sd.pixelFormat.flags = ddraw::kPixelRgb;
      sd.pixelFormat.rgbBitCount = 32;
      // These masks describe the byte order B, G, R, X that packShown writes, so fillPacked can
      // copy rows unchanged.
      sd.pixelFormat.rMask = 0x00FF0000;
      sd.pixelFormat.gMask = 0x0000FF00;
      sd.pixelFormat.bMask = 0x000000FF;
    }
    if (device->createSurface(&sd, &surface) != ddraw::kOk) surface = nullptr;
    planarSurface = planar && surface != nullptr;
    return surface != nullptr;
  }

  bool fillPlanar() {
    ddraw::SurfaceDesc ld;
    if (surface->lock(nullptr, &ld, 0) != ddraw::kOk) return false;
    auto* y = static_cast<uint8_t*>(ld.surface);
    // In an I420 surface the U plane follows the Y plane and V follows U, both with half the pitch
    // and half the rows. For 320 by 240 with a pitch of 320, U starts at byte 76,800 and V at
    // 96,000.
    const ptrdiff_t pitch = ld.pitch, chromaPitch = ld.pitch / 2;
    uint8_t* u = y + pitch * height;
    uint8_t* v = u + chromaPitch * (height / 2);
    const AVFrame* f = shownFrame;
    // Copied row by row because the decoder's line size and the surface's pitch may both be wider
    // than the picture.
    for (int r = 0; r < height; ++r)
      std::memcpy(y + r * pitch, f->data[0] + static_cast<ptrdiff_t>(r) * f->linesize[0], static_cast<size_t>(width));
    for (int r = 0; r < height / 2; ++r) {
      std::memcpy(u + r * chromaPitch, f->data[1] + static_cast<ptrdiff_t>(r) * f->linesize[1], static_cast<size_t>(width / 2));
      std::memcpy(v + r * chromaPitch, f->data[2] + static_cast<ptrdiff_t>(r) * f->linesize[2], static_cast<size_t>(width / 2));
    }
    surface->unlock(nullptr);
    return true;
  }

  bool fillPacked() {
    // Packing comes before the lock, so a failed conversion returns without leaving the surface
    // locked.
    if (!packShown()) return false;
    ddraw::SurfaceDesc ld;
    if (surface->lock(nullptr, &ld, 0) != ddraw::kOk) return false;
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(ld.surface) + static_cast<ptrdiff_t>(y) * ld.pitch,
                  shown.data() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    surface->unlock(nullptr);
    return true;
  }

  void present(HWND owner, const RECT& where) {
    if (!hasShown() || owner == nullptr) return;
    // The DirectDraw objects are made at the first picture that has a window to go to; a graph
    // without an owner window creates none.
    if (device == nullptr) {
      if (ddraw::createDevice(nullptr, &device) != ddraw::kOk) {
        device = nullptr;
        return;
      }
      device->setCooperativeLevel(nullptr, ddraw::kCoopNormal);
      ddraw::SurfaceDesc pd;
      pd.flags = ddraw::kDescCaps;
      pd.caps = ddraw::kCapsPrimarySurface;
      if (device->createSurface(&pd, &primary) != ddraw::kOk) primary = nullptr;
      if (device->createClipper(0, &clipper) != ddraw::kOk) clipper = nullptr;
    }
    if (primary == nullptr || clipper == nullptr) return;
    const bool planar = planarPicture();
    // Both kinds of picture share one surface variable, so it is made again when the decoder's
    // format moves between planar and packed.
    if (surface == nullptr || planarSurface != planar) {
      // Without an I420 surface the picture is packed into a 32-bit one.
      if (!makeSurface(planar) && (!planar || !makeSurface(false))) return;
    }
    if (!(planarSurface ? fillPlanar() : fillPacked())) return;
    RECT screen;
    if (!ddraw::windowScreenRect(owner, &screen)) return;
    RECT dst = where;
    // An empty rectangle stands for the whole window; presentLocked passes one until a position
    // has been set.
    if (dst.right <= dst.left || dst.bottom <= dst.top) dst = RECT{0, 0, screen.right - screen.left, screen.bottom - screen.top};
    // `where` is relative to the window, but the primary surface covers the screen. With the
    // window at (100, 50), a rectangle from (10, 10) to (330, 250) becomes (110, 60) to (430,
    // 300).
    dst.left += screen.left;
    dst.right += screen.left;
    dst.top += screen.top;
    dst.bottom += screen.top;
    if (dst.right <= dst.left || dst.bottom <= dst.top) return;
    // The clipper limits the blit to the visible part of the owner window, so windows lying over
    // it are not painted on. The blit also stretches the picture to the size of dst.
    clipper->setHWnd(0, owner);
    primary->setClipper(clipper);
    primary->blt(&dst, surface, nullptr, ddraw::kBltWait);
  }
};

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph() {
  // Must come before the lock: a running tick may be waiting for lock_, and the kill waits for
  // that tick.
  stopPacing();
  std::lock_guard g(lock_);
  media_.reset();
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // Each interface has its own pointer within the object. IUnknown is answered with the
  // IGraphBuilder one every time, as COM compares that pointer to tell whether two interfaces
  // belong to the same object.
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder) *out = static_cast<IGraphBuilder*>(this);
  else if (iid == IID_IMediaControl) *out = static_cast<IMediaControl*>(this);
  else if (iid == IID_IMediaEventEx) *out = static_cast<IMediaEventEx*>(this);
  else if (iid == IID_IBasicAudio) *out = static_cast<IBasicAudio*>(this);
  else if (iid == IID_IBasicVideo) *out = static_cast<IBasicVideo*>(this);
  else if (iid == IID_IVideoWindow) *out = static_cast<IVideoWindow*>(this);
  else if (iid == IID_IMediaSeeking) *out = static_cast<IMediaSeeking*>(this);
  else if (iid == IID_IVideoFrameStep) *out = static_cast<IVideoFrameStep*>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG FilterGraph::AddRef() { return ++refs_; }

ULONG FilterGraph::Release() {
  // The count is kept in a local because the members are gone after the delete.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
  if (file == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  // A graph takes one file. media_ is set only after a successful open, so after a failure the
  // caller can try another file.
  if (media_) return VFW_E_WRONG_STATE;
  auto media = std::make_unique<MediaSource>();
  const HRESULT hr = media->open(narrow(file));
  if (FAILED(hr)) return hr;
  media_ = std::move(media);
  return S_OK;
}

// --- control ---

REFERENCE_TIME FilterGraph::positionLocked() const {
  // While running, the position is the base plus the milliseconds since baseTick_ times 10,000 and
  // the rate: 500 ms at rate 2 adds 10,000,000 units, one second of the file. Paused, stopped or
  // completed, it rests at the base.
  REFERENCE_TIME p = basePosition_;
  if (state_ == State_Running && !completed_) {
    const auto elapsed = static_cast<double>(win::clock::tickMs() - baseTick_) * 10000.0 * rate_;
    p += static_cast<REFERENCE_TIME>(elapsed);
  }
  if (media_ && media_->duration > 0) p = std::min(p, media_->duration);
  return std::max<REFERENCE_TIME>(p, 0);
}

// Callers that keep the position pass positionLocked() and do so before changing state_ or rate_,
// since the time gone by has to be counted under the old values.
void FilterGraph::rebaseLocked(REFERENCE_TIME position) {
  basePosition_ = position;
  baseTick_ = win::clock::tickMs();
}

void FilterGraph::startPacing() {
  // A lock of its own lets stopPacing work without lock_. The test for 0 keeps a second timer from
  // being started.
  std::lock_guard p(pacingLock_);
  if (pacing_ == 0)
    pacing_ = timeSetEvent(kTickMs, 1, pacingTick, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
}

// Never under lock_: the tick takes it, and killing waits for a running tick.
void FilterGraph::stopPacing() {
  UINT id = 0;
  {
    std::lock_guard p(pacingLock_);
    // The id is taken and cleared in one step, so of two callers only one kills the timer. The
    // kill itself waits until pacingLock_ is free again.
    id = pacing_;
    pacing_ = 0;
  }
  if (id != 0) timeKillEvent(id);
}

HRESULT FilterGraph::Run() {
  {
    std::lock_guard g(lock_);
    if (!media_) return VFW_E_NOT_CONNECTED;
    if (state_ == State_Running) return S_OK;
    // state_ is not yet running here, so this yields the resting position and sets its tick to
    // now; time spent paused is not counted.
    rebaseLocked(positionLocked());
    state_ = State_Running;
    // The device may be opened only now, so the volume set earlier is applied here.
    if (media_->openOutput()) media_->setVolume(volume_);
    media_->audioLive = true;
    media_->currentRate = rate_;
  }
  startPacing();
  // Shows the first picture without waiting for the timer. It is called outside the lock because
  // tick may end in stopPacing.
  tick();
  return S_OK;
}

HRESULT FilterGraph::Pause() {
  stopPacing();
  std::lock_guard g(lock_);
  if (!media_) return VFW_E_NOT_CONNECTED;
  const OAFilterState was = state_;
  // Taken while state_ still says running, so the time played since the last rebase is kept.
  rebaseLocked(positionLocked());
  state_ = State_Paused;
  media_->audioLive = false;
  // Sound queued ahead of the clock is thrown away, or it would go on playing after the pause.
  media_->flushOutput();
  // Cueing from stopped shows the picture at the current position.
  if (was == State_Stopped && media_->hasVideo() && media_->shownTime < 0) {
    media_->takeNext();
    presentLocked();
  }
  return S_OK;
}

HRESULT FilterGraph::Stop() {
  stopPacing();
  std::lock_guard g(lock_);
  if (!media_) return VFW_E_NOT_CONNECTED;
  rebaseLocked(positionLocked());
  state_ = State_Stopped;
  media_->audioLive = false;
  media_->flushOutput();
  return S_OK;
}

HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
  if (state == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  *state = state_;
  return media_ ? S_OK : VFW_E_NOT_CONNECTED;
}

void FilterGraph::presentLocked() {
  if (!media_ || owner_ == nullptr || !visible_) return;
  media_->present(owner_, windowPosSet_ ? windowPos_ : RECT{0, 0, 0, 0});
}

void FilterGraph::tick() {
  bool stop = false;
  {
    std::lock_guard g(lock_);
    // A tick can arrive just after the state has changed or the end was announced; it leaves
    // without touching the source.
    if (!media_ || state_ != State_Running || completed_ || aborted_) return;
    MediaSource& m = *media_;
    const REFERENCE_TIME now = positionLocked();
    m.fill(now, now + kAudioLead);
    // Several pictures may have come due since the last tick; takeDue keeps the last and the
    // screen is written once.
    if (m.takeDue(now)) presentLocked();
    if (m.failed) {
      aborted_ = true;
      stop = true;
      postEventLocked(EC_ERRORABORT);
    } else if (m.demuxEnded && m.videoDone() && m.audioDone()) {
      // With a length of 60 s, data ending at 59.6 s counts as complete, while data ending at 59.4
      // s aborts.
      if (m.duration > 0 && m.dataEnd + kTruncationSlack < m.duration) {
        // The data stops well before the length the file claims: a damaged file.
        aborted_ = true;
        stop = true;
        postEventLocked(EC_ERRORABORT);
      } else {
        const REFERENCE_TIME end = m.duration > 0 ? m.duration : m.dataEnd;
        // Everything may be decoded before the clock gets there, so completion waits and the last
        // picture keeps its time on screen.
        if (now >= end) {
          // The base is set to the end first, because positionLocked returns the base alone once
          // completed_ is set.
          rebaseLocked(end);
          completed_ = true;
          stop = true;
          postEventLocked(EC_COMPLETE);
        }
      }
    }
  }
  if (stop) {
    // From inside the tick the kill returns at once.
    stopPacing();
  }
}

// --- events ---

void FilterGraph::postEventLocked(LONG code) {
  events_.push_back(Event{code, 0, 0});
  // The message only says that something waits and hands back the caller's own data; the event
  // itself is fetched with GetEvent. Posting does not wait for the window's thread, so it can be
  // done under the lock.
  if (notifyWindow_ != nullptr) PostMessage(notifyWindow_, notifyMessage_, 0, notifyData_);
}

HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) {
  if (code == nullptr || p1 == nullptr || p2 == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  // The timeout is ignored: an empty queue answers E_ABORT at once.
  if (events_.empty()) return E_ABORT;
  *code = events_.front().code;
  *p1 = events_.front().p1;
  *p2 = events_.front().p2;
  events_.pop_front();
  return S_OK;
}

// Events are queued with both parameters 0, so there is nothing to free.
HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG msg, LONG_PTR data) {
  std::lock_guard g(lock_);
  notifyWindow_ = reinterpret_cast<HWND>(window);
  notifyMessage_ = static_cast<UINT>(msg);
  notifyData_ = data;
  return S_OK;
}

// --- audio ---

HRESULT FilterGraph::put_Volume(LONG volume) {
  if (volume < kVolumeSilent || volume > kVolumeFull) return E_INVALIDARG;
  std::lock_guard g(lock_);
  if (media_ && !media_->hasAudio()) return E_NOTIMPL;
  // The value is kept even before a file is loaded or an output opened; Run applies it later.
  volume_ = volume;
  if (media_) media_->setVolume(volume);
  return S_OK;
}

HRESULT FilterGraph::get_Volume(LONG* volume) {
  if (volume == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  if (media_ && !media_->hasAudio()) return E_NOTIMPL;
  *volume = volume_;
  return S_OK;
}

// --- video ---

HRESULT FilterGraph::GetVideoSize(LONG* width, LONG* height) {
  if (width == nullptr || height == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  if (!media_ || !media_->hasVideo()) return E_NOINTERFACE;
  *width = media_->width;
  *height = media_->height;
  return S_OK;
}

HRESULT FilterGraph::GetCurrentImage(LONG* size, LONG* image) {
  if (size == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  if (!media_ || !media_->hasVideo()) return E_NOINTERFACE;
  MediaSource& m = *media_;
  if (!m.packShown()) return VFW_E_WRONG_STATE;
  // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of
  // pixels and a row of 16.
  const uint32_t row = (static_cast<uint32_t>(m.width) * 3 + 3) & ~3u;
  const uint32_t pixels = row * static_cast<uint32_t>(m.height);
  const auto need = static_cast<LONG>(sizeof(BITMAPINFOHEADER) + pixels);
  // With a null image only the size needed is returned. A second call passes that size in and gets
  // header and pixels in one block.
  if (image == nullptr) {
    *size = need;
    return S_OK;
  }
  if (*size < need) return E_OUTOFMEMORY;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = m.width;
  h.biHeight = m.height;  // bottom-up
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = pixels;
  auto* out = reinterpret_cast<uint8_t*>(image);
  std::memcpy(out, &h, sizeof h);
  uint8_t* px = out + sizeof h;
  for (int y = 0; y < m.height; ++y) {
    // The packed picture has its top row first and the bitmap its bottom row first, so output row
    // 0 is read from the last source row.
    const uint8_t* src = m.shown.data() + static_cast<size_t>(m.height - 1 - y) * m.width * 4;
    uint8_t* dst = px + static_cast<size_t>(y) * row;
    for (int x = 0; x < m.width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
    // The padding bytes are cleared so that no old content of the caller's buffer remains in the
    // image.
    std::memset(dst + 3 * m.width, 0, row - 3 * static_cast<uint32_t>(m.width));
  }
  *size = need;
  return S_OK;
}

// --- video window ---

namespace {
// Window handles travel as integers through the interfaces.
template <class To, class From>
To as(From v) {
  // A pointer and an integer need reinterpret_cast, while two integers need static_cast. The
  // choice is made at compile time because the branch not taken might not compile for the given
  // types.
  if constexpr (std::is_pointer_v<To> != std::is_pointer_v<From>) return reinterpret_cast<To>(v);
  else return static_cast<To>(v);
}
template <class Field, class Value>
HRESULT setUnder(std::recursive_mutex& m, Field& field, Value v) {
  std::lock_guard g(m);
  field = as<Field>(v);
  return S_OK;
}
template <class Field, class Value>
HRESULT getUnder(std::recursive_mutex& m, const Field& field, Value* out) {
  if (out == nullptr) return E_POINTER;
  std::lock_guard g(m);
  *out = as<Value>(field);
  return S_OK;
}
}  // namespace

// Only stores the handle; nothing is drawn until the next picture, position change or put_Visible
// presents to it.
HRESULT FilterGraph::put_Owner(OAHWND owner) { return setUnder(lock_, owner_, owner); }
HRESULT FilterGraph::get_Owner(OAHWND* owner) { return getUnder(lock_, owner_, owner); }
HRESULT FilterGraph::put_WindowStyle(LONG style) { return setUnder(lock_, style_, style); }
HRESULT FilterGraph::get_WindowStyle(LONG* style) { return getUnder(lock_, style_, style); }
HRESULT FilterGraph::put_MessageDrain(OAHWND drain) { return setUnder(lock_, drain_, drain); }
HRESULT FilterGraph::get_MessageDrain(OAHWND* drain) { return getUnder(lock_, drain_, drain); }
HRESULT FilterGraph::put_Visible(LONG visible) {
  std::lock_guard g(lock_);
  visible_ = visible != OAFALSE;
  // Becoming visible draws the shown picture again at once, which matters while paused, when no
  // tick would do it.
  if (visible_) presentLocked();
  return S_OK;
}
HRESULT FilterGraph::get_Visible(LONG* visible) {
  if (visible == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  *visible = visible_ ? OATRUE : OAFALSE;
  return S_OK;
}
HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  std::lock_guard g(lock_);
  // Kept as edges, while the interface speaks of width and height; GetWindowPosition subtracts
  // them again.
  windowPos_ = RECT{left, top, left + width, top + height};
  windowPosSet_ = true;
  presentLocked();
  return S_OK;
}
HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  if (!left || !top || !width || !height) return E_POINTER;
  std::lock_guard g(lock_);
  *left = windowPos_.left;
  *top = windowPos_.top;
  *width = windowPos_.right - windowPos_.left;
  *height = windowPos_.bottom - windowPos_.top;
  return S_OK;
}

// --- seeking ---

HRESULT FilterGraph::SetTimeFormat(const GUID* format) {
  if (format == nullptr) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* position) {
  if (position == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  if (!media_) return VFW_E_NOT_CONNECTED;
  *position = positionLocked();
  return S_OK;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  if (!media_) return VFW_E_NOT_CONNECTED;
  *duration = media_->duration;
  return S_OK;
}

// No separate stop position is kept: playback runs to the end, and SetPositions ignores its stop
// arguments.
HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
  // The mask separates the kind of positioning from other flags such as the key frame one, which
  // is tested below.
  const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
  if (how == AM_SEEKING_NoPositioning) return S_OK;
  if (current == nullptr) return E_POINTER;
  bool restart = false;
  {
    std::lock_guard g(lock_);
    if (!media_) return VFW_E_NOT_CONNECTED;
    REFERENCE_TIME target = how == AM_SEEKING_RelativePositioning ? positionLocked() + *current : *current;
    target = std::clamp<REFERENCE_TIME>(target, 0, std::max<REFERENCE_TIME>(media_->duration, 0));
    // Sound from the old position is still queued in the device and would be heard after the jump.
    media_->flushOutput();
    const REFERENCE_TIME reached = media_->seek(target, (currentFlags & AM_SEEKING_SeekToKeyFrame) != 0);
    // The clock starts from the picture actually reached, which may differ from the target, and
    // the caller is told the same value.
    rebaseLocked(reached);
    *current = reached;
    // tick stops the timer when playback completes or aborts but leaves state_ running, so a jump
    // back has to start it again. A paused or stopped graph gets its timer from Run.
    restart = completed_ || aborted_;
    completed_ = aborted_ = false;
    presentLocked();
    restart = restart && state_ == State_Running;
  }
  if (restart) startPacing();
  return S_OK;
}

HRESULT FilterGraph::SetRate(double rate) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(rate >= 0.0625 && rate <= 16.0)) return E_INVALIDARG;
  std::lock_guard g(lock_);
  if (!media_) return VFW_E_NOT_CONNECTED;
  // The time played so far is settled at the old rate; otherwise the new rate would apply to it as
  // well and the position would jump.
  rebaseLocked(positionLocked());
  rate_ = rate;
  media_->currentRate = rate;
  return S_OK;
}

HRESULT FilterGraph::GetRate(double* rate) {
  if (rate == nullptr) return E_POINTER;
  std::lock_guard g(lock_);
  *rate = rate_;
  return S_OK;
}

// --- frame step ---

HRESULT FilterGraph::CanStep(LONG frames, IUnknown*) {
  std::lock_guard g(lock_);
  if (!media_ || !media_->hasVideo()) return E_NOTIMPL;
  return frames >= 0 && state_ == State_Paused ? S_OK : S_FALSE;
}

HRESULT FilterGraph::Step(DWORD frames, IUnknown*) {
  std::lock_guard g(lock_);
  if (!media_ || !media_->hasVideo()) return E_NOTIMPL;
  if (state_ != State_Paused) return VFW_E_WRONG_STATE;
  for (DWORD i = 0; i < frames; ++i) {
    // While paused the sound is not live, so what is read along with the pictures is not written
    // out. Running out of pictures ends the loop early and the last one stays.
    if (!media_->takeNext()) break;
  }
  // Moves the clock to the picture now shown, so that Run goes on from there.
  if (media_->shownTime >= 0) rebaseLocked(media_->shownTime);
  presentLocked();
  // A step completes at once; the notification the real graph sends is not needed by callers.
  return S_OK;
}

// Step finishes its work before it returns, so no step is ever pending here.
HRESULT FilterGraph::CancelStep() { return S_OK; }

}  // namespace dshow
