// Decode of 1 I picture followed by P pictures with motion (D1 and CIF), one thread, our decoder
// on the card payloads beside FFmpeg on their standard twins, measured in the same run; for CIF
// also 36 streams decoded in turn, as a live grid does.
#include <benchmark/benchmark.h>
#include <bench/repeated_runs.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mpeg4_oracle.h"
#include "videodec/video_decoder.h"
#include "videoenc/dual_writer.h"
#include "videoenc/test_picture.h"
#include "videoenc/video_encoder.h"

namespace {

using namespace mv::videoenc;

constexpr int kPictures = 25;  // 1 I + 24 P

struct Stream {
  int width, height;
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<uint8_t> header;
  std::vector<std::vector<uint8_t>> twins;
};

const Stream& stream(int width, int height) {
  static std::map<int, Stream> cache;
  auto it = cache.find(width);
  if (it != cache.end()) return it->second;
  Stream s{width, height, {}, {}, {}};
  EncoderSettings settings;
  settings.qp = 5;
  settings.keyInterval = 0;
  VideoEncoder enc(width, height, settings);
  TwinWriter twin(width, height);
  s.header = twin.header();
  for (int i = 0; i < kPictures; ++i) {
    EncodedPicture e = enc.encode(makeTestPicture(width, height, i));
    std::vector<uint8_t> vop;
    twin.picture(e.desc, vop);
    s.payloads.push_back(std::move(e.payload));
    s.twins.push_back(std::move(vop));
  }
  return cache.emplace(width, std::move(s)).first->second;
}

// streams decoders take the pictures in turn, as the live grid's streams do: each decoder finds
// its pictures out of the cache.
void oursSequence(benchmark::State& state, int w, int h, bool intraOnly, int streams) {
  const Stream& s = stream(w, h);
  std::vector<VideoDecoder*> decoders(static_cast<size_t>(streams));
  for (VideoDecoder*& d : decoders) d = VideoDecoderCreate(w, h, nullptr);
  const size_t n = intraOnly ? 1 : s.payloads.size();
  for (auto _ : state)
    for (size_t i = 0; i < n; ++i)
      for (VideoDecoder* d : decoders)
        benchmark::DoNotOptimize(VideoDecoderDecode(d, s.payloads[i].data(), s.payloads[i].size(), nullptr, 0));
  state.counters["pictures"] = static_cast<double>(n * decoders.size());
  for (VideoDecoder* d : decoders) VideoDecoderDestroy(d);
}

void ffmpegSequence(benchmark::State& state, int w, int h, bool intraOnly, int streams) {
  const Stream& s = stream(w, h);
  std::vector<std::unique_ptr<Mpeg4Oracle>> decoders;
  for (int k = 0; k < streams; ++k) decoders.push_back(std::make_unique<Mpeg4Oracle>(s.header, w, h, false));
  const size_t n = intraOnly ? 1 : s.twins.size();
  for (auto _ : state)
    for (size_t i = 0; i < n; ++i)
      for (auto& ff : decoders)
        if (!ff->decodeOnly(s.twins[i])) state.SkipWithError("FFmpeg rejected the twin");
  state.counters["pictures"] = static_cast<double>(n * decoders.size());
}

// Collects per-picture times to print the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const double pictures = r.counters.count("pictures") ? double(r.counters.at("pictures")) : 1;
      double& best = perPicture[r.benchmark_name()];
      const double t = r.GetAdjustedCPUTime() / pictures;
      best = best == 0 ? t : std::min(best, t);
    }
  }
  std::map<std::string, double> perPicture;  // best CPU time per picture (steadier on a busy host)
};

}  // namespace

int main(int argc, char** argv) {
  // The rows: one stream of I pictures, one of I and P pictures, and (CIF only) 36 streams of I
  // and P pictures decoded in turn.
  struct Kind {
    const char* name;
    bool intra;
    int streams;
  };
  const Kind kinds[] = {{"I", true, 1}, {"IPPP", false, 1}, {"IPPPx36", false, 36}};
  struct Size {
    const char* name;
    int w, h;
    size_t rows;  // the first this many kinds
  };
  const Size sizes[] = {{"D1", 704, 576, 2}, {"CIF", 352, 288, 3}};
  auto rowsOf = [&](const Size& s) { return std::span(kinds, s.rows); };
  for (const Size& s : sizes) {
    for (const Kind& k : rowsOf(s)) {
      benchmark::RegisterBenchmark((std::string("ours/") + s.name + "/" + k.name).c_str(),
                                   [=](benchmark::State& st) { oursSequence(st, s.w, s.h, k.intra, k.streams); })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((std::string("ffmpeg/") + s.name + "/" + k.name).c_str(),
                                   [=](benchmark::State& st) { ffmpegSequence(st, s.w, s.h, k.intra, k.streams); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  mv::bench::keepToThisCpu();
  std::vector<char*> args = mv::bench::withRepeatedRuns(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  constexpr double kGoal = 0.90;  // ours / FFmpeg, every row
  std::printf("\n%-6s %-8s %14s %14s %8s %8s\n", "size", "kind", "ours us/pic", "ffmpeg us/pic",
              "ratio", "goal <=");
  for (const Size& s : sizes)
    for (const Kind& k : rowsOf(s)) {
      const std::string suffix = std::string(s.name) + "/" + k.name;
      const auto a = reporter.perPicture.find("ours/" + suffix);
      const auto b = reporter.perPicture.find("ffmpeg/" + suffix);
      if (a == reporter.perPicture.end() || b == reporter.perPicture.end()) continue;
      const double ratio = a->second / b->second;
      std::printf("%-6s %-8s %14.1f %14.1f %8.2f %8.2f %s\n", s.name, k.name, a->second, b->second,
                  ratio, kGoal, ratio <= kGoal ? "met" : "missed");
    }
  std::printf("goal: ratio <= %.2f in every row (ours / FFmpeg, CPU time, single thread)\n", kGoal);
  benchmark::Shutdown();
  return 0;
}
