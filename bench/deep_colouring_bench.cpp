// Speed of the colourings in the deep model beside its palettes, at the seahorse valley at
// 5e-31 (320 x 200, counts to 131 072): Jump from a fresh view in each colouring, with dW/dc
// carried for distance and both, and the repaint of the same picture in each colouring.
#include <benchmark/benchmark.h>

#include <memory>

#include "colour/gradient_set.h"
#include "deep/deep_model.h"
#include "test_util.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kCount = 131072;

std::unique_ptr<DeepModel> View(colour::Colouring c) {
  const long double spanIm = 5e-31L;
  auto m = std::make_unique<DeepModel>(kWidth, kHeight, "-0.743643887037158704752191506114774",
                                       "0.131825904205311970493132056385139",
                                       spanIm * kWidth / kHeight, spanIm);
  static const colour::GradientSet kSet;
  m->SetColouring(c, kSet.Table(0));
  return m;
}

// Construction, preparation and Jump to the count. Argument: colouring.
void BM_DeepJumpIn(benchmark::State& state) {
  const auto c = static_cast<colour::Colouring>(state.range(0));
  for (auto _ : state) {
    auto m = View(c);
    m->Jump(kCount);
    benchmark::DoNotOptimize(m->pixIter[0]);
  }
}

// Draw of the picture of that Jump: every pixel painted. Argument: colouring.
void BM_DeepDrawIn(benchmark::State& state) {
  auto m = View(static_cast<colour::Colouring>(state.range(0)));
  SDL_Surface* surface = testutil::DummySurface(m->width, m->height);
  if (!surface) return state.SkipWithError("no dummy surface");
  m->Jump(kCount);
  for (auto _ : state) m->Draw(surface);
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(m->width) * m->height * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void Colourings(benchmark::internal::Benchmark* b) {
  b->ArgName("colouring");
  for (int c = 0; c < colour::kColouringCount; ++c) b->Arg(c);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_DeepJumpIn)->Apply(Colourings)->Iterations(3);
BENCHMARK(BM_DeepDrawIn)->Apply(Colourings);

}  // namespace

BENCHMARK_MAIN();
