// Tier<T>: the per-type state and sweeps of the deep model. Hot loops are the kernels of
// perturb_kernels.h and the long double painting kernel; rows go through ForEachRow.
#include "deep/tier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

#include "model/escaped_values.h"
#include "model/paint_kernels.h"
#include "model/row_partition.h"

namespace deep {

namespace {

// Below this pixel spacing double deltas leave their exponent range.
constexpr long double kDoubleFloor = 1e-290L;

template <typename T>
T GetAs(mpfr_srcptr v) {
  if constexpr (std::is_same_v<T, double>)
    return mpfr_get_d(v, MPFR_RNDN);
  else
    return mpfr_get_ld(v, MPFR_RNDN);
}

// A step through the rows that visits each once and spreads neighbours apart: the
// largest number up to 0.62 * height that has no factor in common with it.
long SpreadStride(int height) {
  long p = std::max(1L, static_cast<long>(height) * 62 / 100);
  while (std::gcd(p, static_cast<long>(height)) != 1) --p;
  return p;
}

}  // namespace

bool LongDoubleDeltasFor(long double spacing, bool allowDouble) {
  const bool wider = std::numeric_limits<long double>::max_exponent10 >
                     std::numeric_limits<double>::max_exponent10;
  return wider && (!allowDouble || spacing < kDoubleFloor);
}

template <typename T>
Tier<T>::Tier(std::size_t pixels, int width, int height)
    : zRe(new T[pixels]),
      zIm(new T[pixels]),
      dRe(new T[static_cast<std::size_t>(width)]),
      dIm(new T[static_cast<std::size_t>(height)]),
      width_(width),
      height_(height) {}

template <typename T>
void Tier<T>::ResetDeltas(long begin, long count) {
  std::fill_n(zRe.get() + begin, count, T(0));
  std::fill_n(zIm.get() + begin, count, T(0));
}

template <typename T>
void OrbitCopy<T>::Reserve(std::size_t entries) {
  re.reserve(entries);
  im.reserve(entries);
}

template <typename T>
void OrbitCopy<T>::Append(mpfr_srcptr zr, mpfr_srcptr zi) {
  re.push_back(GetAs<T>(zr));
  im.push_back(GetAs<T>(zi));
}

template <typename T>
void Tier<T>::UseOrbit(OrbitCopy<T>&& fresh) {
  orbit = std::move(fresh);
  bla.Reset();
  blaBuilt_ = false;
}

namespace {

// d[i] = off + span * (i - size / 2) / size for one axis, each rounded once from t's
// precision; returns the largest |d[i]|.
template <typename T>
T FormAxis(T* d, int size, long double span, const BigReal& off, BigReal& t) {
  T largest = 0;
  for (int i = 0; i < size; ++i) {
    mpfr_set_ld(t.get(), span, MPFR_RNDN);
    mpfr_mul_si(t.get(), t.get(), i - size / 2, MPFR_RNDN);
    mpfr_div_si(t.get(), t.get(), size, MPFR_RNDN);
    mpfr_add(t.get(), t.get(), off.get(), MPFR_RNDN);
    d[i] = GetAs<T>(t.get());
    largest = std::max(largest, std::fabs(d[i]));
  }
  return largest;
}

}  // namespace

template <typename T>
void Tier<T>::FormOffsets(const BigReal& offRe, const BigReal& offIm, long double spanRe,
                          long double spanIm, mpfr_prec_t prec) {
  BigReal t(prec);
  const T maxRe = FormAxis(dRe.get(), width_, spanRe, offRe, t);
  const T maxIm = FormAxis(dIm.get(), height_, spanIm, offIm, t);
  dMax = std::hypot(static_cast<long double>(maxRe), static_cast<long double>(maxIm));
}

template <typename T>
bool Tier<T>::BlaFits(double epsilon) const {
  return blaBuilt_ && bla.Length() == orbit.View().length && blaEpsilon_ == epsilon && dMax <= blaDMax_;
}

template <typename T>
void Tier<T>::BuildBla(double epsilon) {
  const long double built = 2 * dMax;
  bla.Build(orbit.re.data(), orbit.im.data(), orbit.View().length, static_cast<T>(epsilon),
            static_cast<T>(built));
  blaBuilt_ = true;
  blaEpsilon_ = epsilon;
  blaDMax_ = built;
}

template <typename T>
DeepRow<T> Tier<T>::RowOf(const PixelArrays& px, int y) const {
  const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(px.width);
  return {zRe.get() + i,    zIm.get() + i, px.refIndex + i, px.active + i,
          px.pixIter + i,   dRe.get(),     dIm[y],          px.width};
}

template <typename T>
void Tier<T>::Step(const PixelArrays& px, int curIter) const {
  const RefView<T> ref = orbit.View();
  ForEachRow(px.height, [&](int y) { StepRow(RowOf(px, y), ref, curIter, T(4)); });
}

template <typename T>
void Tier<T>::Jump(const PixelArrays& px, int n, bool useBla) const {
  const RefView<T> ref = orbit.View();
  const BlaTable<T>* table = useBla ? &bla : nullptr;
  // Deep views put most of the work in a few rows beside a minibrot, so each band of the
  // partition takes rows spread over the picture; every pixel's result is the same
  // whichever thread computes it.
  const long stride = SpreadStride(px.height);
  ForEachRow(px.height, [&](int i) {
    const int y = static_cast<int>(i * stride % px.height);
    JumpRow(RowOf(px, y), ref, table, n, T(4));
  });
}

template <typename T>
void Tier<T>::LookAhead(const PixelArrays& px, const std::vector<int>& xs,
                        const std::vector<int>& ys, int bound, bool useBla,
                        std::vector<int>& found) const {
  const RefView<T> ref = orbit.View();
  const BlaTable<T>* table = useBla ? &bla : nullptr;
  ForEachRow(static_cast<int>(xs.size()), [&](int j) {
    const long i = static_cast<long>(ys[j]) * px.width + xs[j];
    if (!px.active[i]) return;
    found[j] = deep::LookAhead(zRe[i], zIm[i], px.refIndex[i], px.pixIter[i], dRe[xs[j]],
                               dIm[ys[j]], ref, table, bound, T(4));
  });
}

// The full iterate Z_m + z rounded to long double, painted by the long double model's
// batched kernel in pieces of 64 pixels (a multiple of its groups of four).
template <typename T>
void Tier<T>::Paint(const PixelArrays& px, const PaintJob& job) const {
  const T* zr = orbit.Empty() ? nullptr : orbit.re.data();
  const T* zi = orbit.Empty() ? nullptr : orbit.im.data();
  const float* values = kernels::EscapedValueTable();
  const int cur = job.curIter;
  const bool all = job.repaintAll;
  ForEachRow(px.height, [&](int y) {
    constexpr int kPiece = 64;
    long double wRe[kPiece], wIm[kPiece];
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(px.width);
    Uint32* out = job.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(job.pitchWords);
    for (int g = 0; g < px.width; g += kPiece) {
      const int count = std::min(kPiece, px.width - g);
      for (int k = 0; k < count; ++k) {
        const std::size_t i = row + static_cast<std::size_t>(g + k);
        // Only the pixels that will be painted need their full iterate.
        if (!((px.needsPaint[i] && px.pixIter[i] <= cur) || all)) continue;
        const int m = px.refIndex[i];
        wRe[k] = static_cast<long double>(zr ? zr[m] : T(0)) + static_cast<long double>(zRe[i]);
        wIm[k] = static_cast<long double>(zi ? zi[m] : T(0)) + static_cast<long double>(zIm[i]);
      }
      kernels::PaintRowBatched(wRe, wIm, px.pixIter + row + g, px.active + row + g,
                               px.needsPaint + row + g, count, cur, all, 2.0L, 4.0L, values,
                               job.palette, job.format, out + g);
    }
  });
}

template <typename T>
template <typename To>
void Tier<T>::Retire(Tier<To>& to, const PixelArrays& px) const {
  const T* zr = orbit.Empty() ? nullptr : orbit.re.data();
  const T* zi = orbit.Empty() ? nullptr : orbit.im.data();
  const long n = px.Count();
  for (long i = 0; i < n; ++i) {
    if (px.active[i]) {
      to.zRe[i] = 0;
      to.zIm[i] = 0;
      px.pixIter[i] = 0;
    } else {
      const int k = px.refIndex[i];
      to.zRe[i] = static_cast<To>(zr ? zr[k] + zRe[i] : zRe[i]);
      to.zIm[i] = static_cast<To>(zi ? zi[k] + zIm[i] : zIm[i]);
    }
    px.refIndex[i] = 0;
  }
}

template struct OrbitCopy<double>;
template struct OrbitCopy<long double>;
template class Tier<double>;
template class Tier<long double>;
template void Tier<double>::Retire(Tier<double>&, const PixelArrays&) const;
template void Tier<double>::Retire(Tier<long double>&, const PixelArrays&) const;
template void Tier<long double>::Retire(Tier<double>&, const PixelArrays&) const;
template void Tier<long double>::Retire(Tier<long double>&, const PixelArrays&) const;

}  // namespace deep
