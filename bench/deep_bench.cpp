// Deep zoom: a fresh 640 x 480 DeepModel jumped to a view's final count, against direct
// MPFR iteration of a sample of the same pixels in the same run (tests/mpfr_oracle.h),
// with BLA on and off: the time, the preparation's part of it, the speed-up and the share
// of pixels each tier decided. The preparation on its own; memory of pixels, orbit and
// table. (Time per step in each tier: bench/tier_step_bench.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "model/row_partition.h"
#include "mpfr_oracle.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr double kPixels = double(kW) * kH;

using R = deep::Fx<long double>;

struct BenchView {
  const char* name;
  std::string re, im;
  R spanIm;
  int n;  // the final count: the picture is finished there
};

// FoundViews(): found by bench/deep_find, zooming 2^8 or 2^12 per round into the escaped
// pixel with the highest count.
#include "deep_views.inc"

std::string Beside(const std::string& whole, int digits, const std::string& offset) {
  return whole + "." + std::string(static_cast<std::size_t>(digits), '0') + offset;
}

// Beside the Misiurewicz point i, where counts grow only like log(1/s): at 1e-6000 and
// 1e-10000 the spans lie below long double's range.
BenchView BesideI(const char* name, int depth, int n) {
  return {name, Beside("0", depth, "37"), Beside("1", depth, "21"),
          deep::BigReal::FromDecimal("1e-" + std::to_string(depth), 256).ToFx(), n};
}

const std::vector<BenchView>& Views() {
  static const std::vector<BenchView> views = [] {
    // The seahorse-valley point itself at 1e-5 * 2^-27 (counts 2295 .. 19945).
    std::vector<BenchView> v{{"valley_1e-13", "-0.743643887038233596149921022183292566",
                              "0.131825904208532998605007113722947116",
                              R::Of(std::ldexp(1e-5L, -27)), 30000}};
    for (BenchView& found : FoundViews()) v.push_back(found);
    v.push_back(BesideI("beside_i_1e-2000", 2000, 20000));
    v.push_back(BesideI("beside_i_1e-6000", 6000, 20000));
    v.push_back(BesideI("beside_i_1e-10000", 10000, 32000));
    return v;
  }();
  return views;
}

R SpanRe(const BenchView& v) { return v.spanIm * R::Of(kW) / R::Of(kH); }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// 64 pixels spread over the 640 x 480 picture, all on multiples of 4, so that the same
// points are pixels of the 160 x 120 picture of the same view.
struct Pixel {
  int x, y;
};
std::vector<Pixel> Sample() {
  std::vector<Pixel> s;
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) s.push_back({40 + 80 * i + 4 * j, 28 + 60 * j + 4 * i});
  return s;
}

// Direct MPFR iteration of the sample on all threads: seconds per pixel, and the counts.
struct MpfrRun {
  double secondsPerPixel;
  std::vector<mpfr_oracle::Escape> counts;
};

MpfrRun RunMpfr(const BenchView& v) {
  const auto sample = Sample();
  const mpfr_oracle::View view(v.re, v.im, SpanRe(v).m, SpanRe(v).e, v.spanIm.m, v.spanIm.e, kW,
                               kH);
  MpfrRun run{0, std::vector<mpfr_oracle::Escape>(sample.size())};
  const auto t0 = std::chrono::steady_clock::now();
  ForEachRow(static_cast<int>(sample.size()),
             [&](int i) { run.counts[i] = view.At(sample[i].x, sample[i].y, v.n); });
  run.secondsPerPixel = Seconds(t0) / static_cast<double>(sample.size());
  return run;
}

// Once per view and process: both Jump benchmarks of a view compare with the same run.
const MpfrRun& MpfrOf(const BenchView& v) {
  static std::map<const BenchView*, MpfrRun> runs;
  auto it = runs.find(&v);
  if (it == runs.end()) it = runs.emplace(&v, RunMpfr(v)).first;
  return it->second;
}

// What a person waits for: construction and Jump to the final count, all threads, against
// direct MPFR in the same process; the preparation (nucleus search, reference orbit, BLA
// table) is timed on its own inside it. Without BLA the picture is 160 x 120 (the same
// view), since exact steps alone take minutes for 640 x 480 at these counts.
void BM_DeepJump(benchmark::State& state, const BenchView& v, bool bla) {
  const MpfrRun& mpfr = MpfrOf(v);
  const int shrink = bla ? 1 : 4;
  const int w = kW / shrink, h = kH / shrink;
  double modelSeconds = 0, prepareSeconds = 0;
  DeepStats stats;
  double agree = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    DeepModel m(w, h, v.re, v.im, v.spanIm * R::Of(w) / R::Of(h), v.spanIm);
    m.blaEnabled = bla;
    DeepWork work;
    m.Prepare(v.n, &work);
    prepareSeconds += Seconds(t0);
    m.Jump(v.n);
    modelSeconds += Seconds(t0);
    state.PauseTiming();
    stats = m.Stats();
    const auto sample = Sample();
    int same = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
      const int at = sample[i].y / shrink * w + sample[i].x / shrink;
      same += m.pixIter[at] == mpfr.counts[i].count && (m.active[at] != 0) == mpfr.counts[i].active;
    }
    agree = double(same) / double(sample.size());
    state.ResumeTiming();
  }
  const double mpfrPerPixel = mpfr.secondsPerPixel;
  const double modelPerPixel = modelSeconds / double(state.iterations()) / (double(w) * h);
  state.counters["model_us_px"] = modelPerPixel * 1e6;
  state.counters["mpfr_us_px"] = mpfrPerPixel * 1e6;
  state.counters["ratio"] = mpfrPerPixel / modelPerPixel;
  state.counters["prep_part"] = prepareSeconds / modelSeconds;
  state.counters["agree"] = agree;
  // The share of the picture each tier decided.
  const double pixels = double(w) * h;
  state.counters["t_primary"] = double(stats.pixelsPrimary) / pixels;
  state.counters["t_ld"] = double(stats.pixelsLongDouble) / pixels;
  state.counters["t_dd"] = double(stats.pixelsDoubleDouble) / pixels;
  state.counters["t_mpfr"] = double(stats.pixelsDirect) / pixels;
  state.counters["ref_len"] = double(stats.referenceLength);
  state.counters["period"] = stats.period;
  state.counters["bits"] = double(stats.precisionBits);
  state.counters["ld"] = stats.longDoubleDeltas;
}

// The preparation alone: reference orbit (and, with BLA, its table) for the final count.
void BM_DeepPrepare(benchmark::State& state, const BenchView& v, bool bla) {
  DeepStats stats;
  for (auto _ : state) {
    DeepModel m(kW, kH, v.re, v.im, SpanRe(v), v.spanIm);
    m.blaEnabled = bla;
    DeepWork work;
    benchmark::DoNotOptimize(m.Prepare(v.n, &work));
    state.PauseTiming();
    stats = m.Stats();
    state.ResumeTiming();
  }
  state.counters["ref_len"] = double(stats.referenceLength);
  state.counters["nucleus"] = stats.reference == DeepStats::Reference::kNucleus;
  state.counters["bla_nodes"] = double(stats.blaNodes);
  state.counters["pixel_B"] = double(stats.pixelBytes) / kPixels;
  state.counters["ref_B_per_iter"] =
      stats.referenceLength > 0 ? double(stats.referenceBytes) / double(stats.referenceLength) : 0;
  state.counters["bla_B_per_iter"] =
      stats.referenceLength > 0 ? double(stats.blaBytes) / double(stats.referenceLength) : 0;
  // Extrapolated to an orbit of 10^6 iterations, in MB.
  state.counters["ref_MB_1e6"] = state.counters["ref_B_per_iter"] * 1e6 / 1048576.0;
  state.counters["bla_MB_1e6"] = state.counters["bla_B_per_iter"] * 1e6 / 1048576.0;
}

// A centre reference grown to 10^6 iterations: the memory of the orbit and its table. The
// centre, between the cardioid and the disc of period 2, escapes only after about
// pi / 1e-6 iterations.
void BM_DeepReferenceMillion(benchmark::State& state) {
  const BenchView v{"", "-0.75", "0.000001", R::Of(1e-30L), 1000000};
  DeepStats stats;
  for (auto _ : state) {
    DeepModel m(kW, kH, v.re, v.im, SpanRe(v), v.spanIm);
    m.forceCentreReference = true;
    m.Clear();
    DeepWork work;
    benchmark::DoNotOptimize(m.Prepare(v.n, &work));
    state.PauseTiming();
    stats = m.Stats();
    state.ResumeTiming();
  }
  state.counters["ref_len"] = double(stats.referenceLength);
  state.counters["ref_MB"] = double(stats.referenceBytes) / 1048576.0;
  state.counters["bla_MB"] = double(stats.blaBytes) / 1048576.0;
  state.counters["pixel_B"] = double(stats.pixelBytes) / kPixels;
}

int Register() {
  for (const BenchView& v : Views()) {
    for (bool bla : {true, false}) {
      const std::string suffix = std::string(v.name) + (bla ? "" : "/bla_off");
      benchmark::RegisterBenchmark(("BM_DeepJump/" + suffix).c_str(),
                                   [&v, bla](benchmark::State& s) { BM_DeepJump(s, v, bla); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
      benchmark::RegisterBenchmark(("BM_DeepPrepare/" + suffix).c_str(),
                                   [&v, bla](benchmark::State& s) { BM_DeepPrepare(s, v, bla); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  }
  benchmark::RegisterBenchmark("BM_DeepReferenceMillion", BM_DeepReferenceMillion)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  return 0;
}

[[maybe_unused]] const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
