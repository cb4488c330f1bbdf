// Speed of the colourings beside the palettes, long double: Jump with and without dz/dc, and
// the repaint of the same picture in each colouring, on the default view and on the deepest
// view that long double draws (the seahorse valley at a scale of 3.5e-15, 640 x 400).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

#include "colour/gradient_set.h"
#include "model/mandel_model.h"
#include "test_util.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kDeepHeight = 400;

std::unique_ptr<MandelModel<long double>> View(int view) {
  if (view == 0)
    return std::make_unique<MandelModel<long double>>(kWidth, kHeight, -0.5L, 0.0L,
                                                      2.5L * kWidth / kHeight, 2.5L);
  const long double spanIm = 2.5L * 3.5e-15L * kDeepHeight / 150;
  return std::make_unique<MandelModel<long double>>(
      kWidth, kDeepHeight, -0.743643887037158704752191506114774L,
      -0.131825904205311970493132056385139L, spanIm * kWidth / kDeepHeight, spanIm);
}

void SetThreads(benchmark::State& state, int argument) {
  omp_set_num_threads(state.range(argument) == 0 ? omp_get_num_procs() : 1);
  state.counters["threads"] = omp_get_max_threads();
}

const colour::GradientSet& Gradients() {
  static const colour::GradientSet kSet;
  return kSet;
}

// Jump(n) from a fresh default view in a colouring. Arguments: colouring, n, one thread.
void BM_JumpIn(benchmark::State& state) {
  SetThreads(state, 2);
  const auto c = static_cast<colour::Colouring>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto m = View(0);
    m->SetColouring(c, Gradients().Table(0));
    state.ResumeTiming();
    m->Jump(static_cast<int>(state.range(1)));
  }
}

// Draw of the picture of Jump(n) in a colouring: every pixel painted, the escaped ones from
// the data the Jump left. Arguments: colouring, view (0 default at 512, 1 deep at 40 000),
// one thread.
void BM_DrawIn(benchmark::State& state) {
  SetThreads(state, 2);
  const int view = static_cast<int>(state.range(1));
  auto m = View(view);
  SDL_Surface* surface = testutil::DummySurface(m->width, m->height);
  if (!surface) return state.SkipWithError("no dummy surface");
  m->SetColouring(static_cast<colour::Colouring>(state.range(0)), Gradients().Table(0));
  m->Jump(view == 0 ? 512 : 40000);
  for (auto _ : state) m->Draw(surface);
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(m->width) * m->height * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void JumpArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"colouring", "n", "one_thread"});
  for (int c = 0; c < colour::kColouringCount; ++c)
    for (int n : {512, 10000})
      for (int one : {0, 1}) b->Args({c, n, one});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void DrawArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"colouring", "view", "one_thread"});
  for (int c = 0; c < colour::kColouringCount; ++c)
    for (int view : {0, 1})
      for (int one : {0, 1}) b->Args({c, view, one});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_JumpIn)->Apply(JumpArgs);
BENCHMARK(BM_DrawIn)->Apply(DrawArgs);

}  // namespace

BENCHMARK_MAIN();
