// The primary tier's sweeps and the per-type data: offsets, the BLA table's upkeep. The
// hot loops are cert_kernels.h's; rows go through ForEachRow.
#include "deep/tier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

#include "deep/cert_kernels.h"
#include "deep/cert_rows.h"
#include "model/row_partition.h"

namespace deep {

namespace {

// d[i] = off + span * (i - size / 2) / size for one axis, each rounded once from t's
// precision into a mantissa of T and an exponent; returns the largest |d[i]|.
template <typename T>
FloatExp FormAxis(std::vector<T>& d, std::vector<std::int64_t>& exps, int size,
                  Fx<long double> span, const BigReal& off, BigReal& t) {
  d.resize(static_cast<std::size_t>(size));
  exps.resize(static_cast<std::size_t>(size));
  FloatExp largest;
  for (int i = 0; i < size; ++i) {
    // Everything is formed in t, so that T sees one rounding only. With size 4 the factors are -2,
    // -1, 0, 1, giving -span/2, -span/4, 0 and span/4 before off is added; an odd size such as 5
    // runs from -2 to 2.
    mpfr_set_ld(t.get(), span.m, MPFR_RNDN);
    mpfr_mul_2si(t.get(), t.get(), static_cast<long>(span.e), MPFR_RNDN);
    mpfr_mul_si(t.get(), t.get(), i - size / 2, MPFR_RNDN);
    mpfr_div_si(t.get(), t.get(), size, MPFR_RNDN);
    mpfr_add(t.get(), t.get(), off.get(), MPFR_RNDN);
    long e = 0;
    T m = 0;
    if (!mpfr_zero_p(t.get())) {
      if constexpr (std::is_same_v<T, double>) {
        m = mpfr_get_d_2exp(&e, t.get(), MPFR_RNDN);
      } else if constexpr (std::is_same_v<T, long double>) {
        m = mpfr_get_ld_2exp(&e, t.get(), MPFR_RNDN);
      } else {
        // The nearest double-double: the mantissa's double, then what is left of it.
        const double hi = mpfr_get_d_2exp(&e, t.get(), MPFR_RNDN);
        // Scaling by 2^-e brings t to the size of hi, so the low part belongs to the same exponent
        // e. The 256 extra bits leave room for what remains after the subtraction.
        BigReal rest(t.Precision() + 256);
        mpfr_mul_2si(rest.get(), t.get(), -e, MPFR_RNDN);
        mpfr_sub_d(rest.get(), rest.get(), hi, MPFR_RNDN);
        m = T(hi, mpfr_get_d(rest.get(), MPFR_RNDN));
      }
    }
    // Mantissa and exponent go to separate arrays, so an offset far below T's own range is still
    // held at full precision.
    const Fx<T> v = Fx<T>::Of(m, e);
    d[static_cast<std::size_t>(i)] = v.m;
    exps[static_cast<std::size_t>(i)] = v.e;
    largest = Max(largest, FloatExp::From(v.Abs()));
  }
  return RoundedUp(largest);
}

// A step through the rows that visits each once and spreads neighbours apart: the
// largest number up to 0.62 * height that has no factor in common with it.
long SpreadStride(int height) {
  // For height 10 the search starts at 6 and passes 6, 5 and 4, which share a factor with 10, to
  // stop at 3. It always ends, since 1 shares no factor with any height; the max keeps heights 1
  // and 0 from starting at 0.
  long p = std::max(1L, static_cast<long>(height) * 62 / 100);
  while (std::gcd(p, static_cast<long>(height)) != 1) --p;
  return p;
}

}  // namespace

bool LongDoubleDeltasFor(bool allowDouble) {
  // Where long double has no more digits than double, the wider type gains nothing and the answer
  // is false whatever allowDouble says.
  const bool wider = std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits;
  return wider && !allowDouble;
}

template <typename T>
void TypeData<T>::FormOffsets(const OffsetGrid& g) {
  BigReal t(g.prec);
  const FloatExp re = FormAxis(dRe, dReExp, g.width, g.spanRe, g.offRe, t);
  const FloatExp im = FormAxis(dIm, dImExp, g.height, g.spanIm, g.offIm, t);
  const FloatExp big = Max(re, im);
  // Both parts are scaled by the larger exponent before hypot, so tiny offsets do not vanish in a
  // double. Pairing the largest of each axis bounds |d| for every pixel of the grid, even if no
  // single pixel has both.
  dMax = big.IsZero() ? big
                      : RoundedUp(FloatExp::Of(std::hypot(re.To(-big.e), im.To(-big.e)), big.e));
}

template <typename T>
PixelOffset<T> TypeData<T>::OffsetOf(int x, int y) const {
  const T mr = dRe[static_cast<std::size_t>(x)], mi = dIm[static_cast<std::size_t>(y)];
  // A zero part gets kZeroExponent in place of its stored exponent, so that the nonzero part alone
  // decides the common exponent e.
  const std::int64_t er = mr == 0 ? Fx<T>::kZeroExponent : dReExp[static_cast<std::size_t>(x)];
  const std::int64_t ei = mi == 0 ? Fx<T>::kZeroExponent : dImExp[static_cast<std::size_t>(y)];
  const std::int64_t e = std::max(er, ei);
  if (mr == 0 && mi == 0) return {T(0), T(0), 0};
  // Since e is the larger exponent, k is never positive and a mantissa is only scaled down: with
  // exponents -1000 and -1003 the second is multiplied by 2^-3. The cutoff comes before the cast
  // to int, so a huge gap gives zero and not a wrapped shift.
  const auto shift = [e](T m, std::int64_t ex) {
    const std::int64_t k = ex - e;
    return m == 0 || k < -4 * std::numeric_limits<T>::max_exponent ? T(0)
                                                                    : Ldexp(m, static_cast<int>(k));
  };
  return {shift(mr, er), shift(mi, ei), e};
}

template <typename T>
bool TypeData<T>::EscapesNow(const CertRef<T>& ref, const CertPixel<T>& state, int x,
                             int y) const {
  // A negative eps marks an index whose Z is kept in the special list, being too small for T. Such
  // an index is reported as not escaped without running the test.
  if (ref.eps[state.m] < 0) return false;
  // The test runs on a copy, so state is unchanged whatever CertTest does to its pixel.
  CertPixel<T> p = state;
  const PixelOffset<T> d = OffsetOf(x, y);
  Scaled<T> s = ScaledOf(p.scale, d);
  T mq, eps;
  return CertTest(p, ref, d, s, mq, eps) == Verdict::kEscaped;
}

template <typename T>
bool TypeData<T>::BlaFits(double epsilon) const {
  // A table stays usable while the orbit has not grown, epsilon is the same and no offset exceeds
  // the bound it was built for. Comparing lengths cannot detect a different orbit of equal length;
  // UseOrbit clears blaBuilt_ for that case.
  return blaBuilt_ && bla.Length() == orbit.View().length && blaEpsilon_ == epsilon &&
         dMax <= blaDMax_;
}

template <typename T>
void TypeData<T>::BuildBla(double epsilon) {
  // Building for twice the present dMax leaves room for the view to change: a table built at dMax
  // 1e-20 serves until dMax passes 2e-20.
  const FloatExp built = dMax.Ldexp(1);
  bla.Build(orbit.View(), epsilon, built);
  blaBuilt_ = true;
  blaEpsilon_ = epsilon;
  blaDMax_ = built;
}

template <typename T>
void TypeData<T>::UseOrbit(OrbitCopy<T>&& fresh) {
  orbit = std::move(fresh);
  bla.Reset();
  blaBuilt_ = false;
}

// The arrays are allocated without initial values, so for the built-in types an element must be
// written, by ResetDeltas, Store or Retire, before Load reads it.
template <typename T>
Tier<T>::Tier(std::size_t pixels, int width, int height)
    : wRe(new T[pixels]),
      wIm(new T[pixels]),
      bound(new T[pixels]),
      scale(new std::int32_t[pixels]),
      width_(width),
      height_(height) {}

template <typename T>
void Tier<T>::ResetDeltas(long begin, long count) {
  // These zeros are only half of a pixel's start state: Load recognises a start by refIndex and
  // pixIter being zero too, and those belong to the caller's arrays.
  std::fill_n(wRe.get() + begin, count, T(0));
  std::fill_n(wIm.get() + begin, count, T(0));
  std::fill_n(bound.get() + begin, count, T(0));
  std::fill_n(scale.get() + begin, count, 0);
  if (dzRe) {
    std::fill_n(dzRe.get() + begin, count, T(0));
    std::fill_n(dzIm.get() + begin, count, T(0));
  }
}

template <typename T>
void Tier<T>::CarryDerivative(bool on) {
  // Asking for the state already in force returns early, so derivatives gathered so far are not
  // wiped.
  if (on == CarriesDerivative()) return;
  if (!on) {
    dzRe.reset();
    dzIm.reset();
    return;
  }
  const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // The trailing parentheses zero the new arrays, which is the value ResetDeltas gives a pixel at
  // its start.
  dzRe.reset(new T[n]());
  dzIm.reset(new T[n]());
}

template <typename T>
CertPixel<T> Tier<T>::Load(const PixelArrays& px, long i) const {
  CertPixel<T> p{wRe[i], wIm[i], bound[i], scale[i], px.refIndex[i], px.pixIter[i],
                 dzRe ? dzRe[i] : T(0), dzIm ? dzIm[i] : T(0)};
  // A pixel at its start takes the scale of its d.
  if (p.k == 0 && p.m == 0 && p.wr == 0 && p.wi == 0)
    p.scale = StartScale(data.OffsetOf(static_cast<int>(i % px.width), static_cast<int>(i / px.width)));
  return p;
}

template <typename T>
void Tier<T>::Store(const PixelArrays& px, long i, const CertPixel<T>& p) {
  // Only the iterate, its index and its count are written; active and slot are left to the caller,
  // which knows the verdict.
  wRe[i] = p.wr;
  wIm[i] = p.wi;
  bound[i] = p.bound;
  // Scales stay within 32 bits: beyond 1e-600000000 no view reaches.
  scale[i] = static_cast<std::int32_t>(p.scale);
  px.refIndex[i] = p.m;
  px.pixIter[i] = p.k;
  if (dzRe) {
    dzRe[i] = p.dr;
    dzIm[i] = p.di;
  }
}

template <typename T>
long Tier<T>::Step(const PixelArrays& px, int curIter) {
  const CertRef<T> ref = data.orbit.View();
  const bool withDerivative = CarriesDerivative();
  // One counter per row lets rows run on different threads without sharing a total; they are
  // summed after the sweep.
  std::vector<long> doubts(static_cast<std::size_t>(px.height), 0);
  ForEachRow(px.height, [&](int y) {
    for (int x = 0; x < px.width; ++x) {
      const long i = static_cast<long>(y) * px.width + x;
      // Only pixels with slot -1 belong to this tier. A pixel already ahead, say at count 120 when
      // curIter is 100, waits until the passes reach it.
      if (!px.active[i] || px.slot[i] != -1 || px.pixIter[i] > curIter) continue;
      CertPixel<T> p = Load(px, i);
      const PixelOffset<T> d = data.OffsetOf(x, y);
      Scaled<T> s = ScaledOf(p.scale, d);
      const Verdict v =
          withDerivative ? CertAdvance<T, true>(p, ref, d, s) : CertAdvance<T, false>(p, ref, d, s);
      // An escaped or doubtful pixel is not stored, so its arrays keep the state from before this
      // pass.
      if (v == Verdict::kEscaped) {
        px.active[i] = 0;
      } else if (v == Verdict::kDoubt) {
        px.slot[i] = kPendingSlot;
        ++doubts[static_cast<std::size_t>(y)];
      } else {
        Store(px, i, p);
      }
    }
  });
  return std::accumulate(doubts.begin(), doubts.end(), 0L);
}

template <typename T>
long Tier<T>::Jump(const PixelArrays& px, int n, bool useBla) {
  const CertRef<T> ref = data.orbit.View();
  // A null table makes CertJump go without skips.
  const CertBla<T>* table = useBla ? &data.bla : nullptr;
  const bool withDerivative = CarriesDerivative();
  std::vector<long> doubts(static_cast<std::size_t>(px.height), 0);
  // Deep views put most of the work in a few rows beside a minibrot, so the rows go out
  // one at a time, in an order that spreads neighbours apart; every pixel's result is the
  // same whichever thread computes it.
  const long stride = SpreadStride(px.height);
  ForEachItem(px.height, [&](int r) {
    // The stride shares no factor with the height, so r * stride modulo height hits each row once:
    // for height 10 and stride 3 the order is 0, 3, 6, 9, 2, 5, 8, 1, 4, 7.
    const int y = static_cast<int>(r * stride % px.height);
    // For double the whole row goes to CertJumpRow, which returns the row's doubts. The derivative
    // pointers are null when none is carried.
    if constexpr (std::is_same_v<T, double>) {
      const RowArrays row{wRe.get(), wIm.get(), bound.get(), scale.get(), dzRe.get(), dzIm.get()};
      doubts[static_cast<std::size_t>(y)] = CertJumpRow(px, data, table, row, y, n);
      return;
    }
    for (int x = 0; x < px.width; ++x) {
      const long i = static_cast<long>(y) * px.width + x;
      if (!px.active[i] || px.slot[i] != -1 || px.pixIter[i] >= n) continue;
      CertPixel<T> p = Load(px, i);
      const PixelOffset<T> d = data.OffsetOf(x, y);
      const Verdict v = withDerivative ? CertJump<T, true>(p, ref, d, table, n)
                                       : CertJump<T, false>(p, ref, d, table, n);
      // A doubtful pixel leaves before Store, keeping its state from before the jump. An escaped
      // one is stored first, so its count and last iterate remain readable once it is inactive.
      if (v == Verdict::kDoubt) {
        px.slot[i] = kPendingSlot;
        ++doubts[static_cast<std::size_t>(y)];
        continue;
      }
      Store(px, i, p);
      if (v == Verdict::kEscaped) px.active[i] = 0;
    }
  });
  return std::accumulate(doubts.begin(), doubts.end(), 0L);
}

template <typename T>
void Tier<T>::Settle(const PixelArrays& px) const {
  // With no entries the view would have length -1 and nothing to read at refIndex.
  if (data.orbit.Empty()) return;
  const CertRef<T> ref = data.orbit.View();
  ForEachRow(px.height, [&](int y) {
    for (int x = 0; x < px.width; ++x) {
      const long i = static_cast<long>(y) * px.width + x;
      // A pixel at count 0 has not iterated yet, so there is nothing to settle. Only active
      // changes here; iterates and counts stay.
      if (!px.active[i] || px.slot[i] != -1 || px.pixIter[i] == 0) continue;
      if (data.EscapesNow(ref, Load(px, i), x, y)) px.active[i] = 0;
    }
  });
}

template <typename T>
void Tier<T>::LookAhead(const PixelArrays& px, const std::vector<int>& xs,
                        const std::vector<int>& ys, int bound_, bool useBla,
                        std::vector<int>& found) const {
  const CertRef<T> ref = data.orbit.View();
  const CertBla<T>* table = useBla ? &data.bla : nullptr;
  ForEachRow(static_cast<int>(xs.size()), [&](int j) {
    const long i = static_cast<long>(ys[j]) * px.width + xs[j];
    // A skipped sample leaves found[j] as it was, so the caller must fill found beforehand, with
    // one entry per sample.
    if (!px.active[i] || px.slot[i] != -1 || px.pixIter[i] >= bound_) return;
    CertPixel<T> p = Load(px, i);
    const Verdict v = CertJump(p, ref, data.OffsetOf(xs[j], ys[j]), table, bound_);
    // Nothing is stored back, so the pixel itself does not move. Escape and doubt both report the
    // count reached; only a sample still going reports bound_.
    found[j] = v == Verdict::kGoing ? bound_ : p.k;
  });
}

template <typename T>
void Tier<T>::FullIterate(const PixelArrays& px, long i, long double& re, long double& im) const {
  const int m = px.refIndex[i];
  const bool orbit = !data.orbit.Empty();
  // The full value is Z_m plus the delta times 2^scale. Without an orbit Z counts as zero, which
  // agrees with index 0, where Z_0 is 0.
  re = static_cast<long double>(orbit ? data.orbit.re[m] : T(0)) +
       Ldexp(static_cast<long double>(wRe[i]), scale[i]);
  im = static_cast<long double>(orbit ? data.orbit.im[m] : T(0)) +
       Ldexp(static_cast<long double>(wIm[i]), scale[i]);
}

template <typename T>
PixelState Tier<T>::StateOf(const PixelArrays& px, long i) const {
  PixelState st{};
  FullIterate(px, i, st.wr, st.wi);
  if (dzRe) {
    st.dr = static_cast<long double>(dzRe[i]);
    st.di = static_cast<long double>(dzIm[i]);
    const int x = static_cast<int>(i % px.width), y = static_cast<int>(i / px.width);
    // The exponent is the delta's scale less that of the pixel's d: a scale of -40 with d at -100
    // gives 60.
    st.dExp = scale[i] - data.OffsetOf(x, y).e;
  }
  return st;
}

template <typename T>
template <typename To>
void Tier<T>::Retire(Tier<To>& to, const PixelArrays& px) const {
  const long n = px.Count();
  for (long i = 0; i < n; ++i) {
    if (px.slot[i] != -1) continue;  // the escalation's
    if (px.active[i]) {
      // A pixel still active starts over from count 0 in the new tier, as its delta has meaning
      // only beside the old orbit.
      to.wRe[i] = to.wIm[i] = to.bound[i] = To(0);
      to.scale[i] = 0;
      px.pixIter[i] = 0;
    } else {
      long double re, im;
      FullIterate(px, i, re, im);
      // A finished pixel keeps its full iterate as the delta. With refIndex set to 0 below, where
      // Z is 0, FullIterate gives the same point in the new tier, up to rounding into To.
      const CFx<long double> w = CFx<long double>::Of(re, im);
      to.wRe[i] = static_cast<To>(w.re);
      to.wIm[i] = static_cast<To>(w.im);
      to.bound[i] = To(0);
      to.scale[i] = static_cast<std::int32_t>(w.e);
    }
    px.refIndex[i] = 0;
  }
}

template struct TypeData<double>;
template struct TypeData<long double>;
template struct TypeData<DoubleDouble>;
template class Tier<double>;
template class Tier<long double>;
// Instantiating the class does not instantiate its member templates, so each pair of types that
// Retire converts between is listed.
template void Tier<double>::Retire(Tier<double>&, const PixelArrays&) const;
template void Tier<double>::Retire(Tier<long double>&, const PixelArrays&) const;
template void Tier<long double>::Retire(Tier<double>&, const PixelArrays&) const;
template void Tier<long double>::Retire(Tier<long double>&, const PixelArrays&) const;

}  // namespace deep
