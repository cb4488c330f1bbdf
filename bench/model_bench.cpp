// Speed of the model's operations on the default view, each beside the same work done
// by the scalar reference of the tests (one pixel at a time, same row bands).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "model/mandel_model.h"
#include "model/row_partition.h"
#include "reference.h"
#include "test_util.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The width 2.5 * 640 / 480, about 3.33, gives the view the shape of the picture, so pixels are
// square.
template <typename T>
std::unique_ptr<MandelModel<T>> DefaultView() {
  return std::make_unique<MandelModel<T>>(kWidth, kHeight, -0.5L, 0.0L, 2.5L * kWidth / kHeight,
                                          2.5L);
}

// A view entirely inside the set: the worst case of the border look-ahead.
template <typename T>
std::unique_ptr<MandelModel<T>> InteriorView() {
  // 0.2 by 0.15 is 4:3, the same shape as 640 by 480.
  return std::make_unique<MandelModel<T>>(kWidth, kHeight, -0.2L, 0.0L, 0.2L, 0.15L);
}

// A view with no interior at all: every pixel escapes within a few iterations, so only
// the bookkeeping of the shortcuts could show.
template <typename T>
std::unique_ptr<MandelModel<T>> ExteriorView() {
  return std::make_unique<MandelModel<T>>(kWidth, kHeight, 1.5L, 1.5L, 1.0L * kWidth / kHeight,
                                          1.0L);
}

// Sums the counts of all pixels. The sum needs 64 bits: 307200 pixels at 10000 iterations make
// 3,072,000,000, more than a 32-bit int holds.
template <typename T>
long long IterationsDone(const MandelModel<T>& m) {
  long long sum = 0;
  for (int i = 0; i < m.width * m.height; ++i) sum += m.pixIter[i];
  return sum;
}

// Reads the second benchmark argument, so every benchmark that calls this must be registered with
// two: 1 means one thread, 0 one per processor. The OpenMP setting outlasts the benchmark, which
// is why each threaded one sets it again.
void SetThreads(benchmark::State& state) {
  omp_set_num_threads(state.range(1) == 0 ? omp_get_num_procs() : 1);
  state.counters["threads"] = omp_get_max_threads();
}

// Expects the total over all passes. The library divides by wall-clock time where UseRealTime is
// set and by CPU time otherwise.
void ReportRate(benchmark::State& state, long long iterations) {
  state.counters["iters/s"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

// Jump(n) from a fresh view. Arguments: n, 1 for one thread (0: all).
template <typename T, std::unique_ptr<MandelModel<T>> (*MakeView)()>
void BM_JumpFrom(benchmark::State& state) {
  SetThreads(state);
  long long iterations = 0;
  // Jump changes the model, so each pass needs a new view; building it and adding up its counts
  // happen with the clock stopped.
  for (auto _ : state) {
    state.PauseTiming();
    auto m = MakeView();
    state.ResumeTiming();
    m->Jump(static_cast<int>(state.range(0)));
    state.PauseTiming();
    iterations += IterationsDone(*m);
    state.ResumeTiming();
  }
  ReportRate(state, iterations);
}

template <typename T>
void BM_Jump(benchmark::State& state) {
  BM_JumpFrom<T, DefaultView<T>>(state);
}

template <typename T>
void BM_JumpExterior(benchmark::State& state) {
  BM_JumpFrom<T, ExteriorView<T>>(state);
}

// The view is never advanced here. Each pass copies its untouched state into a new picture, so
// RunTo starts from the same point as the model's Jump.
template <typename T>
void BM_ReferenceJump(benchmark::State& state) {
  SetThreads(state);
  auto view = DefaultView<T>();
  long long iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pic = testutil::PictureOf(*view);
    state.ResumeTiming();
    const int n = static_cast<int>(state.range(0));
    // Each call of the lambda writes only the pixels of its own row, so the rows can be shared out
    // among threads without locks.
    ForEachRow(kHeight, [&](int y) {
      for (int x = 0; x < kWidth; ++x)
        reference::RunTo(pic.at(x, y), pic.colRe[x], pic.rowIm[y], n);
    });
    state.PauseTiming();
    for (const auto& p : pic.pixels) iterations += p.k;
    state.ResumeTiming();
  }
  ReportRate(state, iterations);
}

// One Step pass at the count given. Arguments: count, threads as above.
template <typename T>
void BM_Step(benchmark::State& state) {
  SetThreads(state);
  auto m = DefaultView<T>();
  const int at = static_cast<int>(state.range(0));
  long long iterations = 0;
  // Clear and Jump(at) bring the model back to the same count before each pass; without them every
  // Step would start one further on than the last. Their work is in the model's counts too, so it
  // is taken as `before` and subtracted.
  for (auto _ : state) {
    state.PauseTiming();
    m->Clear();
    m->Jump(at);
    const long long before = IterationsDone(*m);
    state.ResumeTiming();
    m->Step();
    state.PauseTiming();
    iterations += IterationsDone(*m) - before;
    state.ResumeTiming();
  }
  ReportRate(state, iterations);
}

// The model jumps once, outside the loop, and its state is kept in `start`. Each pass steps a
// fresh copy, which costs less setup than jumping again and begins at the same count as BM_Step.
template <typename T>
void BM_ReferenceStep(benchmark::State& state) {
  SetThreads(state);
  auto m = DefaultView<T>();
  m->Jump(static_cast<int>(state.range(0)));
  const auto start = testutil::PictureOf(*m);
  long long iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pic = start;
    state.ResumeTiming();
    ForEachRow(kHeight, [&](int y) {
      for (int x = 0; x < kWidth; ++x) {
        auto& p = pic.at(x, y);
        // Only pixels whose own count has not passed the picture's are stepped; one that is
        // already ahead waits.
        if (p.k <= pic.curIter) reference::StepPixel(p, pic.colRe[x], pic.rowIm[y]);
      }
    });
    state.PauseTiming();
    // `pic` began as a copy of `start`, so equal indexes are the same pixel and the difference is
    // what this pass added.
    for (std::size_t i = 0; i < pic.pixels.size(); ++i)
      iterations += pic.pixels[i].k - start.pixels[i].k;
    state.ResumeTiming();
  }
  ReportRate(state, iterations);
}

// Draw of the default view after Jump(512): every pixel painted.
template <typename T>
void BM_Draw(benchmark::State& state) {
  SetThreads(state);
  SDL_Surface* surface = testutil::DummySurface(kWidth, kHeight);
  if (!surface) return state.SkipWithError("no dummy surface");
  auto m = DefaultView<T>();
  m->Jump(512);
  for (auto _ : state) m->Draw(surface);
  state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

template <typename T>
void BM_ReferenceDraw(benchmark::State& state) {
  SetThreads(state);
  SDL_Surface* surface = testutil::DummySurface(kWidth, kHeight);
  if (!surface) return state.SkipWithError("no dummy surface");
  auto m = DefaultView<T>();
  m->Jump(512);
  const auto pic = testutil::PictureOf(*m);
  for (auto _ : state) {
    // The surface is locked before its pixel pointer is read and unlocked before the update,
    // because SDL does not allow SDL_UpdateRect on a locked surface.
    SDL_LockSurface(surface);
    auto* words = static_cast<Uint32*>(surface->pixels);
    ForEachRow(kHeight, [&](int y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto& p = pic.pixels[static_cast<std::size_t>(y) * kWidth + x];
        const auto c = reference::ColourOf(p.zr, p.zi, p.k, p.active);
        // Indexing by y * kWidth needs four bytes a pixel and rows of exactly 640 words with no
        // padding.
        words[y * kWidth + x] = rainbow_sherbet(surface->format, c.hue, c.saturation, c.value);
      }
    });
    SDL_UnlockSurface(surface);
    // Four zeros mean the whole surface.
    SDL_UpdateRect(surface, 0, 0, 0, 0);
  }
  state.counters["pixels/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// GetVisIter(10000) on a view inside the set: 280 samples looked ahead to 10000.
template <typename T>
void BM_VisIter(benchmark::State& state) {
  auto m = InteriorView<T>();
  for (auto _ : state) benchmark::DoNotOptimize(m->GetVisIter(10000));
  // The work is credited, not counted: 280 * 9999 = 2,799,720 iterations a call. The reference
  // below is credited the same, so the two rates differ only by the time taken for the answer.
  ReportRate(state, 280LL * 9999 * state.iterations());
}

template <typename T>
void BM_ReferenceVisIter(benchmark::State& state) {
  auto m = InteriorView<T>();
  auto pic = testutil::PictureOf(*m);
  for (auto _ : state) benchmark::DoNotOptimize(pic.VisIter(10000));
  ReportRate(state, 280LL * 9999 * state.iterations());
}

// Gives four runs: each n with one thread, then with all. Real time matters here because the CPU
// time measured by default is the main thread's and leaves out the OpenMP workers.
void JumpArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "one_thread"});
  for (int n : {512, 10000})
    for (int one : {1, 0}) b->Args({n, one});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void StepArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"at", "one_thread"});
  for (int at : {0, 64, 511})
    for (int one : {1, 0}) b->Args({at, one});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// SetThreads reads the second argument, so a 0 nobody reads fills the first place.
void DrawArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"unused", "one_thread"});
  for (int one : {1, 0}) b->Args({0, one});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Registers the whole set for one number type, the model's operation next to its reference. `name`
// builds labels such as "Jump<float>", which is what a benchmark filter matches.
template <typename T>
void RegisterFor(const std::string& type) {
  auto name = [&](const char* op) { return std::string(op) + "<" + type + ">"; };
  benchmark::RegisterBenchmark(name("Jump").c_str(), BM_Jump<T>)->Apply(JumpArgs);
  benchmark::RegisterBenchmark(name("ReferenceJump").c_str(), BM_ReferenceJump<T>)->Apply(JumpArgs);
  benchmark::RegisterBenchmark(name("JumpExterior").c_str(), BM_JumpExterior<T>)
      ->Args({512, 1})
      ->Args({512, 0})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(name("Step").c_str(), BM_Step<T>)->Apply(StepArgs);
  benchmark::RegisterBenchmark(name("ReferenceStep").c_str(), BM_ReferenceStep<T>)->Apply(StepArgs);
  benchmark::RegisterBenchmark(name("Draw").c_str(), BM_Draw<T>)->Apply(DrawArgs);
  benchmark::RegisterBenchmark(name("ReferenceDraw").c_str(), BM_ReferenceDraw<T>)->Apply(DrawArgs);
  benchmark::RegisterBenchmark(name("VisIter").c_str(), BM_VisIter<T>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("ReferenceVisIter").c_str(), BM_ReferenceVisIter<T>)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Benchmarks are registered at run time, so RegisterFor must be called before
// RunSpecifiedBenchmarks or there would be nothing to run.
int main(int argc, char** argv) {
  RegisterFor<float>("float");
  RegisterFor<double>("double");
  RegisterFor<long double>("long double");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
