// Speed of Pan and Zoom on the default long double view, each beside its floor: a plain
// copy of the bytes of the four carried arrays plus the fill of needsPaint.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/mandel_model.h"

namespace {

using Model = MandelModel<long double>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;

// The default view after Jump(64): escaped pixels of many counts beside interior ones.
std::unique_ptr<Model> Worked() {
  auto m = std::make_unique<Model>(kWidth, kHeight, -0.5L, 0.0L, 2.5L * kWidth / kHeight, 2.5L);
  m->Jump(64);
  return m;
}

// Every operation starts from the same state, restored outside the timed part, so that
// repeated calls neither drift the view nor wear the picture down to reset pixels.
struct Saved {
  explicit Saved(const Model& m)
      : zRe(m.zRe.get(), m.zRe.get() + kPixels),
        zIm(m.zIm.get(), m.zIm.get() + kPixels),
        active(m.active.get(), m.active.get() + kPixels),
        pixIter(m.pixIter.get(), m.pixIter.get() + kPixels),
        centerRe(m.centerRe),
        centerIm(m.centerIm),
        spanRe(m.spanRe),
        spanIm(m.spanIm),
        curIter(m.curIter) {}

  void RestoreInto(Model& m) const {
    std::memcpy(m.zRe.get(), zRe.data(), kPixels * sizeof(long double));
    std::memcpy(m.zIm.get(), zIm.data(), kPixels * sizeof(long double));
    std::memcpy(m.active.get(), active.data(), kPixels);
    std::memcpy(m.pixIter.get(), pixIter.data(), kPixels * sizeof(int));
    m.centerRe = centerRe;
    m.centerIm = centerIm;
    m.spanRe = spanRe;
    m.spanIm = spanIm;
    m.curIter = curIter;
  }

  std::vector<long double> zRe, zIm;
  std::vector<unsigned char> active;
  std::vector<int> pixIter;
  long double centerRe, centerIm, spanRe, spanIm;
  int curIter;
};

void SetBytes(benchmark::State& state) {
  const double bytes = double(kPixels) * (2 * sizeof(long double) + 1 + sizeof(int) + 1);
  state.SetBytesProcessed(static_cast<int64_t>(bytes * double(state.iterations())));
}

// The floor: each carried array copied once to another place, and needsPaint filled.
void BM_CopyFloor(benchmark::State& state) {
  auto m = Worked();
  std::vector<long double> zRe(kPixels), zIm(kPixels);
  std::vector<unsigned char> active(kPixels);
  std::vector<int> pixIter(kPixels);
  for (auto _ : state) {
    std::memcpy(zRe.data(), m->zRe.get(), kPixels * sizeof(long double));
    std::memcpy(zIm.data(), m->zIm.get(), kPixels * sizeof(long double));
    std::memcpy(active.data(), m->active.get(), kPixels);
    std::memcpy(pixIter.data(), m->pixIter.get(), kPixels * sizeof(int));
    std::memset(m->needsPaint.get(), 1, kPixels);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

template <typename Op>
void TimeMove(benchmark::State& state, Op op) {
  auto m = Worked();
  const Saved saved(*m);
  for (auto _ : state) {
    state.PauseTiming();
    saved.RestoreInto(*m);
    state.ResumeTiming();
    op(*m);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_PanRight(benchmark::State& state) {
  TimeMove(state, [](Model& m) { m.Pan(0.125f, 0); });
}
void BM_PanDown(benchmark::State& state) {
  TimeMove(state, [](Model& m) { m.Pan(0, 0.125f); });
}
void BM_ZoomOut(benchmark::State& state) {
  TimeMove(state, [](Model& m) { m.Zoom(2); });
}
void BM_ZoomIn(benchmark::State& state) {
  TimeMove(state, [](Model& m) { m.Zoom(0.5f); });
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanRight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomIn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
