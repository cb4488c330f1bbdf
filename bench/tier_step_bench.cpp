// Time per perturbation step in each certified tier, on one thread and without BLA: double
// deltas on the SIMD lanes and in the scalar kernel, long double, double-double, and direct
// MPFR at the bits the direct tier takes. On views from 1e-30 down to 1e-6000, below long
// double's range, where every tier's deltas are rescaled. A step is one iteration of one
// pixel; the reference is the view's centre, so no nucleus search runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "deep/big_real.h"
#include "deep/cert_kernels.h"
#include "deep/cert_rows.h"
#include "deep/mpfr_pixel.h"
#include "deep/reference.h"
#include "deep/tier.h"
#include "deep_views.h"

namespace {

using R = deep::Fx<long double>;

// A patch of 32 x 8 pixels at the middle of a 640 x 480 picture of the view.
constexpr int kW = 32, kH = 8, kFullHeight = 480;

struct StepView {
  const char* name;
  std::string re, im;
  R spanIm;  // of the full picture
  int n;
};

std::vector<StepView> Views() {
  const auto besideI = [](const char* name, int depth) {
    return StepView{name, deepviews::BesideIRe(depth), deepviews::BesideIIm(depth),
                    deep::BigReal::FromDecimal("1e-" + std::to_string(depth), 256).ToFx(), 20000};
  };
  return {{"minibrot_1e-30", deepviews::kMinibrot30Re, deepviews::kMinibrot30Im,
           R::Of(std::ldexp(1e-5L, -80)), 20000},
          besideI("beside_i_1e-2000", 2000), besideI("beside_i_1e-6000", 6000)};
}

// The centre's orbit and the patch's offsets in every type.
struct Patch {
  R spacing;
  deep::BigReal re, im;
  deep::TypeData<double> d;
  deep::TypeData<long double> ld;
  deep::TypeData<deep::DoubleDouble> dd;

  explicit Patch(const StepView& v)
      : spacing(v.spanIm / R::Of(kFullHeight)),
        re(deep::BigReal::FromDecimal(v.re, deep::PrecisionFor(spacing))),
        im(deep::BigReal::FromDecimal(v.im, deep::PrecisionFor(spacing))) {
    deep::ReferenceOrbit orbit(re, im, re.Precision(), 0);
    deep::OrbitFanOut all({&d.orbit, &ld.orbit, &dd.orbit});
    orbit.GrowTo(v.n, all, {});
    const deep::BigReal zero(re.Precision());
    const deep::OffsetGrid grid{zero, zero, spacing * R::Of(kW), spacing * R::Of(kH),
                                kW, kH, re.Precision() + 64};
    d.FormOffsets(grid);
    ld.FormOffsets(grid);
    dd.FormOffsets(grid);
  }
};

// Exact certified steps of every pixel of the patch in the scalar kernel of T.
template <typename T>
long long ScalarSteps(const deep::TypeData<T>& data, int n) {
  long long steps = 0;
  const deep::CertRef<T> ref = data.orbit.View();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const deep::PixelOffset<T> d = data.OffsetOf(x, y);
      deep::CertPixel<T> p = deep::StartPixel(d);
      deep::CertJump(p, ref, d, static_cast<const deep::CertBla<T>*>(nullptr), n);
      steps += p.k;
    }
  return steps;
}

// The same on the lanes (AVX2 where the processor has it).
long long LaneSteps(const deep::TypeData<double>& data, int n) {
  const int count = kW * kH;
  std::vector<double> wr(count, 0), wi(count, 0), bound(count, 0);
  std::vector<std::int32_t> scale(count, 0), slot(count, -1);
  std::vector<int> m(count, 0), k(count, 0);
  std::vector<unsigned char> active(count, 1), paint(count, 1);
  const deep::PixelArrays px{m.data(), active.data(), k.data(), paint.data(), slot.data(), kW, kH};
  for (int y = 0; y < kH; ++y)
    deep::CertJumpRow(px, data, nullptr,
                      {wr.data(), wi.data(), bound.data(), scale.data(), nullptr, nullptr}, y, n);
  long long steps = 0;
  for (int i = 0; i < count; ++i) steps += k[static_cast<std::size_t>(i)];
  return steps;
}

// Direct MPFR iteration of a row of the patch at the direct tier's bits.
long long MpfrSteps(const Patch& patch, int n) {
  const mpfr_prec_t bits = deep::DirectBits(patch.spacing);
  long long steps = 0;
  for (int x = 0; x < 4; ++x) {
    deep::BigReal cr(bits), ci(bits), offset(bits);
    cr.Set(patch.re);
    ci.Set(patch.im);
    offset.Set(patch.spacing * R::Of(x - 2));
    mpfr_add(cr.get(), cr.get(), offset.get(), MPFR_RNDN);
    deep::MpfrPixel p(cr, ci, bits);
    int k = 0;
    p.JumpTo(k, n);
    steps += k;
  }
  return steps;
}

enum class Kind { kLanes, kDouble, kLongDouble, kDoubleDouble, kMpfr };

void BM_TierStep(benchmark::State& state, const StepView& v, Kind kind) {
  const Patch patch(v);
  long long steps = 0;
  for (auto _ : state) {
    switch (kind) {
      case Kind::kLanes:
        steps += LaneSteps(patch.d, v.n);
        break;
      case Kind::kDouble:
        steps += ScalarSteps(patch.d, v.n);
        break;
      case Kind::kLongDouble:
        steps += ScalarSteps(patch.ld, v.n);
        break;
      case Kind::kDoubleDouble:
        steps += ScalarSteps(patch.dd, v.n);
        break;
      case Kind::kMpfr:
        steps += MpfrSteps(patch, v.n);
        break;
    }
  }
  // Seconds per step (printed as "12.3n" for 12.3 ns).
  state.counters["per_step"] = benchmark::Counter(
      double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["steps"] = double(steps) / double(state.iterations());
}

int Register() {
  static const std::vector<StepView> views = Views();
  const std::pair<const char*, Kind> kinds[] = {{"double_lanes", Kind::kLanes},
                                                {"double", Kind::kDouble},
                                                {"long_double", Kind::kLongDouble},
                                                {"double_double", Kind::kDoubleDouble},
                                                {"mpfr", Kind::kMpfr}};
  for (const StepView& v : views)
    for (const auto& [name, kind] : kinds)
      benchmark::RegisterBenchmark(
          ("BM_TierStep/" + std::string(v.name) + "/" + name).c_str(),
          [&v, kind = kind](benchmark::State& s) { BM_TierStep(s, v, kind); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  return 0;
}

[[maybe_unused]] const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
