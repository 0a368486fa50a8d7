// Encoding CIF and D1 4:2:0 pictures at level 5 (quality 50), ours against libjpeg-turbo's
// tjCompress2 at the quality whose tables come closest to level 5's. Our JPEGs carry chroma at
// full size (sampling 1x1), so the like-for-like anchor is tjCompress2 with 4:4:4; the 4:2:0 run
// is printed beside it. The ratio ours / libjpeg-turbo 4:4:4 in CPU time is printed at the end
// with its goal (the worst of CIF and D1 counts).
#include <benchmark/benchmark.h>
#include <bench/repeated_runs.h>

#include <jpeg/jpeg_encoder.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kQuality = 50;  // level 5

struct Pictures {
  int width, height;
  std::vector<uint8_t> yuv;  // planar 4:2:0
  std::vector<uint8_t> rgb;  // the same picture, chroma at full size, as RGB for tjCompress2
};

uint8_t clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

// Gradients, texture, edges and a little noise, like the encoder tests' pictures.
Pictures makePictures(int w, int h) {
  Pictures p{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w * h * 3 / 2)), {}};
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 40 + 150.0 * x / w + 40.0 * y / h + 18 * std::sin(x * 0.11) * std::cos(y * 0.07) +
                 8 * std::sin((x + 2 * y) * 0.45);
      if ((x / 48 + y / 40) % 5 == 0 && x % 48 > 8) v = v * 0.45 + 20;
      p.yuv[static_cast<std::size_t>(y * w + x)] = clamp8(v + noise(rng));
    }
  const int cw = w / 2, ch = h / 2;
  uint8_t* cb = p.yuv.data() + w * h;
  uint8_t* cr = cb + cw * ch;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      cb[y * cw + x] = clamp8(128 + 40.0 * (x - cw / 2) / cw + 10 * std::sin(y * 0.2));
      cr[y * cw + x] = clamp8(128 - 35.0 * (y - ch / 2) / ch + 12 * std::cos(x * 0.15));
    }
  p.rgb.resize(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double Y = p.yuv[static_cast<std::size_t>(y * w + x)];
      const double U = cb[(y / 2) * cw + x / 2] - 128.0, V = cr[(y / 2) * cw + x / 2] - 128.0;
      uint8_t* o = &p.rgb[static_cast<std::size_t>((y * w + x) * 3)];
      o[0] = clamp8(Y + 1.402 * V);
      o[1] = clamp8(Y - 0.344136 * U - 0.714136 * V);
      o[2] = clamp8(Y + 1.772 * U);
    }
  return p;
}

const Pictures& pictures(int which) {
  static const Pictures cif = makePictures(352, 288);
  static const Pictures d1 = makePictures(704, 576);
  return which == 0 ? cif : d1;
}

// The libjpeg-turbo quality whose luminance table has the geometric mean closest to ours.
int matchingTurboQuality() {
  static const int kAnnexLum[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  const Pictures& p = pictures(0);
  std::vector<uint8_t> out(jpeg::JpegWorstCaseSize(p.width, p.height));
  const std::size_t n = jpeg::EncodeJpegMemory(out.data(), out.size(), p.yuv.data(), p.width, p.height, kQuality);
  double ours = 0;
  for (std::size_t i = 0; i + 4 + 64 < n; ++i)
    if (out[i] == 0xFF && out[i + 1] == 0xDB) {
      for (int k = 0; k < 64; ++k) ours += std::log(out[i + 5 + static_cast<std::size_t>(k)]);
      break;
    }
  int best = 50;
  double bestDiff = 1e9;
  for (int q = 1; q <= 100; ++q) {
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    double theirs = 0;
    for (int v : kAnnexLum) theirs += std::log(std::clamp((v * scale + 50) / 100, 1, 255));
    if (std::fabs(theirs - ours) < bestDiff) {
      bestDiff = std::fabs(theirs - ours);
      best = q;
    }
  }
  return best;
}

void BM_Ours(benchmark::State& state) {
  const Pictures& p = pictures(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(jpeg::JpegWorstCaseSize(p.width, p.height));
  std::size_t n = 0;
  for (auto _ : state) {
    n = jpeg::EncodeJpegMemory(out.data(), out.size(), p.yuv.data(), p.width, p.height, kQuality);
    benchmark::DoNotOptimize(n);
  }
  state.counters["bytes"] = static_cast<double>(n);
}

void turbo(benchmark::State& state, int subsampling) {
  const Pictures& p = pictures(static_cast<int>(state.range(0)));
  static const int quality = matchingTurboQuality();
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  for (auto _ : state) {
    if (tjCompress2(h, p.rgb.data(), p.width, 0, p.height, TJPF_RGB, &out, &size, subsampling, quality, 0) != 0)
      state.SkipWithError(tjGetErrorStr2(h));
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["quality"] = quality;
  tjFree(out);
  tjDestroy(h);
}

void BM_Turbo444(benchmark::State& state) { turbo(state, TJSAMP_444); }
void BM_Turbo420(benchmark::State& state) { turbo(state, TJSAMP_420); }

// 0 = CIF 352 x 288, 1 = D1 704 x 576.
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Turbo444)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Turbo420)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeps the CPU time per iteration of every run (steadier than wall time on a shared host) to
// print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        keepBest(times[r.benchmark_name()], r.GetAdjustedCPUTime());
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;

 private:
  static void keepBest(double& best, double t) { best = best == 0 ? t : std::min(best, t); }
};

}  // namespace

int main(int argc, char** argv) {
  constexpr double kGoal = 0.75;  // ours / libjpeg-turbo 4:4:4, worst of CIF and D1
  mv::bench::keepToThisCpu();
  std::vector<char*> args = mv::bench::withRepeatedRuns(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[2] = {"CIF 352x288", "D1 704x576"};
  double worst = 0;
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i);
    const auto ours = reporter.times.find("BM_Ours" + arg);
    const auto t444 = reporter.times.find("BM_Turbo444" + arg);
    const auto t420 = reporter.times.find("BM_Turbo420" + arg);
    if (ours == reporter.times.end() || t444 == reporter.times.end()) continue;
    const double ratio = ours->second / t444->second;
    worst = std::max(worst, ratio);
    std::printf("%s level 5: ours %.1f us, libjpeg-turbo 4:4:4 %.1f us (CPU) -> ratio ours/libjpeg-turbo %.2f (goal <= %.2f)",
                names[i], ours->second, t444->second, ratio, kGoal);
    if (t420 != reporter.times.end())
      std::printf("; libjpeg-turbo 4:2:0 %.1f us, ratio %.2f", t420->second, ours->second / t420->second);
    std::printf("\n");
  }
  std::printf("worst ratio ours/libjpeg-turbo 4:4:4: %.2f (goal <= %.2f): %s\n", worst, kGoal,
              worst <= kGoal ? "met" : "missed");
  benchmark::Shutdown();
  return 0;
}
