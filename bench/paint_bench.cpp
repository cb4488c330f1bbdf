// Speed of painting on the default view after Jump(512): Draw beside a plain per-pixel
// loop over the same static bands, and each step of the batched path on its own.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/escaped_values.h"
#include "model/kernels.h"
#include "model/mandel_model.h"
#include "model/paint_kernels.h"
#include "model/row_partition.h"
#include "test_util.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
using Real = long double;

// The common starting state of the painting benchmarks: the default view advanced to count 512.
// Painting alters its flags, so each benchmark makes its own.
std::unique_ptr<MandelModel<Real>> JumpedView() {
  auto m = std::make_unique<MandelModel<Real>>(kWidth, kHeight, -0.5L, 0.0L,
                                               2.5L * kWidth / kHeight, 2.5L);
  m->Jump(512);
  return m;
}

// Here the thread choice is the first argument: 1 for one thread, 0 for one per processor.
void SetThreads(benchmark::State& state) {
  omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : 1);
  state.counters["threads"] = omp_get_max_threads();
}

void CountPixels(benchmark::State& state, double perIteration) {
  state.counters["pixels/s"] = benchmark::Counter(
      perIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The painting and palette rules read plainly: one pixel at a time, the colour in single
// precision, the intensities in long double and the compiler's own conversions.
std::uint32_t PlainSherbet(float hue, float saturation, float value) {
  // Bit shifts that place v, p, q and t in the colour word, by hue sector. All four are ORed in,
  // even the one that ordinary HSV conversion leaves out: in sector 0, v goes to bits 16-23, t to
  // 8-15, and p and q share the low byte.
  static constexpr int kV[7] = {16, 8, 8, 0, 0, 16, 0}, kP[7] = {0, 0, 16, 16, 8, 8, 0},
                       kQ[7] = {0, 16, 0, 8, 0, 0, 0}, kT[7] = {8, 0, 0, 0, 16, 0, 0};
  const double h6 = 6.0 * static_cast<double>(hue);
  const float h6f = static_cast<float>(h6);
  // A hue that is NaN or out of range falls into sector 0, which keeps the index inside the seven
  // entries. A hue of exactly 1 gives sector 6.
  const int sector = (h6f >= 0.0f && h6f < 7.0f) ? static_cast<int>(h6f) : 0;
  const long double f = static_cast<float>(h6 - std::floor(h6));
  const long double s = saturation;
  const long double v = 255.0L * static_cast<long double>(value);
  // With hue 0.25 and saturation and value 1, h6 is 1.5, so the sector is 1 and f is 0.5. Then v =
  // 255, p = 0 and q = t = 127.5, cut to 127, and the word is 0x7FFF7F.
  const long double p = v * (1.0L - s), q = v * (1.0L - s * f), t = v * (1.0L - s * (1.0L - f));
  auto narrow = [](long double x) -> std::uint32_t {
    // Written so that NaN fails the test too. Converting a value that does not fit 16 bits would
    // be undefined, so those give 0. Values that do fit keep their low byte and wrap: 256 becomes
    // 0 and -1 becomes 255.
    if (!(x > -32769.0L && x < 32768.0L)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int16_t>(x)) & 0xFFu;
  };
  return (narrow(v) << kV[sector]) | (narrow(p) << kP[sector]) | (narrow(q) << kQ[sector]) |
         (narrow(t) << kT[sector]);
}

void PlainPaintPixel(MandelModel<Real>& m, int i, std::uint32_t* out) {
  const Real x = m.zRe[i], y = m.zIm[i];
  const float mf = static_cast<float>(x * x + y * y);
  const float xs = static_cast<float>(x), ys = static_cast<float>(y);
  float hue;
  // The real axis is handled first; at the origin the division below would be 0 / 0.
  if (ys == 0.0f) {
    hue = xs < 0.0f ? 0.0f : 0.5f;
  } else {
    const float a = std::fabs(ys);
    // Stands in for an arctangent: t grows from 0 to 4 over the upper half plane and is negated
    // for the lower. The point (1, 1) gives t = 1 and hue 0.625, (0, 1) gives 2 and 0.75, (-1, 1)
    // gives 3 and 0.875, and (0, -1) gives -2 and 0.25.
    float t = xs >= 0.0f ? 1.0f - (xs - a) / (xs + a) : 3.0f - (xs + a) / (a - xs);
    if (ys < 0.0f) t = -t;
    hue = t * 0.125f + 0.5f;
  }
  // Comes before the colour is chosen, so a pixel found outside the radius gets its escaped colour
  // in this same paint.
  if (mf > m.radiusSq) m.active[i] = 0;
  float saturation, value;
  if (m.active[i]) {
    saturation = static_cast<float>(1 - mf * m.radius);
    value = 1.0f - 0.5f * mf;
  } else {
    // Saturation is 1 at the radius, falls to 0 at twice the radius and is negative beyond it.
    saturation = static_cast<float>(1 - (std::sqrt(mf) - m.radius) / m.radius);
    const double s = std::sqrt(static_cast<double>(m.pixIter[i]));
    // The outer sine stays within sin(1), about 0.84, so the value lies between about 0.08 and
    // 0.92; a count of 0 gives 0.5.
    value = 0.5f * std::sin(std::sin(static_cast<float>(2.0 * s))) + 0.5f;
    // Only escaped pixels drop their flag. An active pixel keeps it and is painted again next
    // time.
    m.needsPaint[i] = 0;
  }
  out[i] = PlainSherbet(hue, saturation, value);
}

void BM_PlainPaint(benchmark::State& state) {
  SetThreads(state);
  auto m = JumpedView();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    // Painting clears the flags of escaped pixels, so they are set again for each pass; otherwise
    // later passes would skip those pixels while CountPixels still counted them. The refill is
    // part of the measured time.
    std::fill_n(m->needsPaint.get(), kWidth * kHeight, 1);
    ForEachRow(kHeight, [&](int y) {
      for (int x = 0; x < kWidth; ++x) {
        const int i = y * kWidth + x;
        if ((m->needsPaint[i] && m->pixIter[i] <= m->curIter) || m->repaintAll)
          PlainPaintPixel(*m, i, out.data());
      }
    });
    benchmark::DoNotOptimize(out.data());
  }
  CountPixels(state, double(kWidth) * kHeight);
}

// The model's Draw on the dummy surface: lock, paint, unlock, update.
void BM_Draw(benchmark::State& state) {
  SetThreads(state);
  SDL_Surface* surface = testutil::DummySurface(kWidth, kHeight);
  if (!surface) return state.SkipWithError("no dummy surface");
  auto m = JumpedView();
  for (auto _ : state) m->Draw(surface);
  CountPixels(state, double(kWidth) * kHeight);
}

// The pixel-by-pixel row kernel (one palette call per pixel) under the model's bands.
void BM_PixelByPixelPaint(benchmark::State& state) {
  SetThreads(state);
  auto m = JumpedView();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight);
  const float* values = kernels::EscapedValueTable();
  const PaletteFunc palette = m->colorFunc;
  for (auto _ : state) {
    std::fill_n(m->needsPaint.get(), kWidth * kHeight, 1);
    ForEachRow(kHeight, [&](int y) {
      const int i = y * kWidth;
      // Every array is passed from the start of row y, so the kernel sees a single row of kWidth
      // pixels.
      kernels::PaintRow(
          m->zRe.get() + i, m->zIm.get() + i, m->pixIter.get() + i, m->active.get() + i,
          m->needsPaint.get() + i, kWidth, m->curIter, false, m->radius, m->radiusSq, values,
          [=](kernels::Hsv c) { return palette(nullptr, c.hue, c.saturation, c.value); },
          out.data() + i);
    });
    benchmark::DoNotOptimize(out.data());
  }
  CountPixels(state, double(kWidth) * kHeight);
}

// The colour coordinates of the whole picture, one thread: pixel by pixel, or gathered
// and formed four lanes at a time.
void BM_ColourScalar(benchmark::State& state) {
  auto m = JumpedView();
  const float* values = kernels::EscapedValueTable();
  std::vector<kernels::Hsv> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    for (int i = 0; i < kWidth * kHeight; ++i)
      out[i] = kernels::PixelColour(m->zRe[i], m->zIm[i], m->pixIter[i], m->active[i], m->radius,
                                    m->radiusSq, values);
    benchmark::DoNotOptimize(out.data());
  }
  CountPixels(state, double(kWidth) * kHeight);
}

// Whole batches only: kWidth * kHeight must be a multiple of kPaintBatch, or the last batch would
// read past the arrays.
void BM_ColourBatched(benchmark::State& state) {
  auto m = JumpedView();
  const float* values = kernels::EscapedValueTable();
  kernels::PaintBatch b;
  for (auto _ : state) {
    for (int i = 0; i < kWidth * kHeight; i += kernels::kPaintBatch) {
      for (int j = 0; j < kernels::kPaintBatch; ++j)
        kernels::Gather(b, j, i + j, m->zRe[i + j], m->zIm[i + j], m->pixIter[i + j],
                        m->active[i + j]);
      // Gather is told its slot each time, so the batch size is set by hand once the slots are
      // filled, and put back to 0 for the next batch.
      b.n = kernels::kPaintBatch;
      kernels::EscapeBatch(b, values, m->active.get(), m->needsPaint.get());
      kernels::ColourBatch<Real>(b);
      benchmark::DoNotOptimize(b.value);
      b.n = 0;
    }
  }
  CountPixels(state, double(kWidth) * kHeight);
}

// The palette's words for the picture's colour coordinates, one thread: one call per
// pixel, or one batch call per row.
struct Coordinates {
  // Three parallel arrays, not one of structs, because PaletteWords takes each coordinate as its
  // own run of floats.
  std::vector<float> hue, saturation, value;
};

// Called before the timed loops, so the palette benchmarks measure the palette alone. Pixels are
// appended row by row, which lets y * kWidth find the start of a row.
Coordinates PictureCoordinates() {
  auto m = JumpedView();
  const float* values = kernels::EscapedValueTable();
  Coordinates c;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const auto h = kernels::PixelColour(m->zRe[i], m->zIm[i], m->pixIter[i], m->active[i],
                                        m->radius, m->radiusSq, values);
    c.hue.push_back(h.hue);
    c.saturation.push_back(h.saturation);
    c.value.push_back(h.value);
  }
  return c;
}

// The benchmark argument is an index into this table; PaletteArgs runs 0 to 4 and must change
// along with it.
const PaletteFunc kPalettes[] = {rainbow_sherbet, circus, blue_ice, yellow_custard, realHSVtoRGB};

void BM_PalettePerPixel(benchmark::State& state) {
  const Coordinates c = PictureCoordinates();
  const PaletteFunc f = kPalettes[state.range(0)];
  std::vector<Uint32> words(c.hue.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < words.size(); ++i)
      words[i] = f(nullptr, c.hue[i], c.saturation[i], c.value[i]);
    benchmark::DoNotOptimize(words.data());
  }
  CountPixels(state, double(words.size()));
}

void BM_PaletteBatched(benchmark::State& state) {
  const Coordinates c = PictureCoordinates();
  const PaletteFunc f = kPalettes[state.range(0)];
  std::vector<Uint32> words(c.hue.size());
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const int i = y * kWidth;
      // One call covers a row of 640 pixels, so a picture takes 480 calls instead of 307200.
      PaletteWords(f, nullptr, c.hue.data() + i, c.saturation.data() + i, c.value.data() + i,
                   kWidth, words.data() + i);
    }
    benchmark::DoNotOptimize(words.data());
  }
  CountPixels(state, double(words.size()));
}

void ThreadArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"one_thread"});
  b->Arg(0)->Arg(1);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void PaletteArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"palette"});
  b->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainPaint)->Apply(ThreadArgs);
BENCHMARK(BM_PixelByPixelPaint)->Apply(ThreadArgs);
BENCHMARK(BM_Draw)->Apply(ThreadArgs);
// The colour and palette benchmarks are plain loops on one thread, so they take no thread argument
// and keep the default CPU time.
BENCHMARK(BM_ColourScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourBatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PalettePerPixel)->Apply(PaletteArgs);
BENCHMARK(BM_PaletteBatched)->Apply(PaletteArgs);

}  // namespace

BENCHMARK_MAIN();
