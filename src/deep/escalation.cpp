// The escalation's bookkeeping and its sweeps, one per rung.
#include "deep/escalation.h"

#include <algorithm>
#include <type_traits>

#include "deep/cert_kernels.h"
#include "model/row_partition.h"

namespace deep {

namespace {

// The wider rungs look up nodes built for tolerances near their own rounding: pixels come
// to them because a narrower type's skips and roundings left them in doubt.
constexpr double kLongDoubleEpsilon = 0x1p-62;
// A factor 2^10 above the 2^-100 that numeric_limits gives as this type's epsilon.
constexpr double kDoubleDoubleEpsilon = 0x1p-90;

}  // namespace

// Turns each slot marked kPendingSlot into the index of a new entry. A pixel gets at most one
// entry this way, which the sweeps rely on when they write its count and flags.
void Escalation::Admit(const PixelArrays& px, int stepTarget, int jumpTarget,
                       bool withLongDouble) {
  const long n = px.Count();
  for (long i = 0; i < n; ++i) {
    if (px.slot[i] != kPendingSlot) continue;
    // Read before pixIter is zeroed below, since a step's target depends on the old count: a pixel
    // at 41 with stepTarget 30 gets 42, while a jump to 1000 gives 1000 whatever the count.
    const int target = jumpTarget > 0 ? jumpTarget : std::max(px.pixIter[i] + 1, stepTarget);
    Entry e{i, target, withLongDouble ? Rung::kLongDouble : Rung::kDoubleDouble, {}, {},
            nullptr, withDerivative_};
    const int x = static_cast<int>(i % px.width), y = static_cast<int>(i / px.width);
    // Without the long double rung e.ld stays empty, and no later step moves an entry back to that
    // rung. The double-double start is set in either case, so an entry that climbs finds it ready.
    if (withLongDouble) e.ld = StartPixel(ld.OffsetOf(x, y));
    e.dd = StartPixel(dd.OffsetOf(x, y));
    // The size before push_back is the index the new entry is about to take.
    px.slot[i] = static_cast<std::int32_t>(entries_.size());
    px.pixIter[i] = 0;
    px.refIndex[i] = 0;
    entries_.push_back(std::move(e));
  }
}

// Overwrites the target instead of raising it, so it must not run between Admit and Advance: a new
// entry's count is 0, and a target of 42 would drop to 1.
void Escalation::DueOneMore(const PixelArrays& px, int curIter) {
  for (Entry& e : entries_)
    if (px.active[e.pixel] && px.pixIter[e.pixel] <= curIter) e.target = px.pixIter[e.pixel] + 1;
}

// Targets are only raised here, so an entry already due beyond n keeps its own.
void Escalation::Jump(const PixelArrays& px, int n, bool useBla, const DirectView& view) {
  for (Entry& e : entries_) e.target = std::max(e.target, n);
  Advance(px, useBla, view);
}

void Escalation::Advance(const PixelArrays& px, bool useBla, const DirectView& view) {
  if (entries_.empty()) return;
  const auto any = [&](Rung r) {
    return std::any_of(entries_.begin(), entries_.end(), [r](const Entry& e) { return e.rung == r; });
  };
  // Only entries admitted with the long double rung hold one.
  if (any(Rung::kLongDouble)) {
    // The table is built ahead of the sweep, which only reads it, and is kept for later calls
    // while it still fits this tolerance.
    if (useBla && !ld.BlaFits(kLongDoubleEpsilon)) ld.BuildBla(kLongDoubleEpsilon);
    AdvanceRung(px, Rung::kLongDouble, ld, useBla);
  }
  // Asked again after the long double sweep, so that an entry which has just climbed is brought to
  // its target within the same call. AdvanceDirect comes last for the same reason.
  if (any(Rung::kDoubleDouble)) {
    if (useBla && !dd.BlaFits(kDoubleDoubleEpsilon)) dd.BuildBla(kDoubleDoubleEpsilon);
    AdvanceRung(px, Rung::kDoubleDouble, dd, useBla);
  }
  AdvanceDirect(px, view);
}

// T, rung and data must agree: T picks which of the entry's two states is advanced, rung picks the
// entries. Each item writes only its own entry and that entry's pixel, so the order of the items
// does not matter.
template <typename T>
void Escalation::AdvanceRung(const PixelArrays& px, Rung rung, TypeData<T>& data, bool useBla) {
  const CertRef<T> ref = data.orbit.View();
  const CertBla<T>* table = useBla ? &data.bla : nullptr;
  ForEachItem(static_cast<int>(entries_.size()), [&](int j) {
    Entry& e = entries_[static_cast<std::size_t>(j)];
    const long i = e.pixel;
    CertPixel<T>* state;
    if constexpr (std::is_same_v<T, long double>)
      state = &e.ld;
    else
      state = &e.dd;
    if (e.rung != rung || !px.active[i] || state->k >= e.target) return;
    const PixelOffset<T> d =
        data.OffsetOf(static_cast<int>(i % px.width), static_cast<int>(i / px.width));
    // The jump runs on a copy that is stored back only if the verdict is certain, so a doubtful
    // result never reaches the entry or the pixel's arrays.
    CertPixel<T> p = *state;
    const Verdict v = e.derivative ? CertJump<T, true>(p, ref, d, table, e.target)
                                   : CertJump<T, false>(p, ref, d, table, e.target);
    if (v == Verdict::kDoubt) {
      // The next rung starts again from count 0 with the target unchanged: an entry in doubt on
      // the way from 500 to 501 is recomputed through all 501 steps. The shown count goes to 0 to
      // match that start.
      e.rung = rung == Rung::kLongDouble ? Rung::kDoubleDouble : Rung::kDirect;
      px.pixIter[i] = 0;
      return;
    }
    *state = p;
    px.pixIter[i] = p.k;
    px.refIndex[i] = p.m;
    if (v == Verdict::kEscaped) px.active[i] = 0;
  });
}

std::unique_ptr<MpfrPixel> Escalation::DirectPixel(const PixelArrays& px, long pixel,
                                                   const DirectView& view) const {
  const auto coordinate = [&](BigReal& out, const BigReal& centre, Fx<long double> span, int i,
                              int size) {
    // The span's exponent is applied inside MPFR because it may lie far outside long double's
    // range. With size 800, pixel 200 is 200 - 400 = -200 from the middle, a quarter of the span
    // below the centre.
    mpfr_set_ld(out.get(), span.m, MPFR_RNDN);
    mpfr_mul_2si(out.get(), out.get(), static_cast<long>(span.e), MPFR_RNDN);
    mpfr_mul_si(out.get(), out.get(), i - size / 2, MPFR_RNDN);
    mpfr_div_si(out.get(), out.get(), size, MPFR_RNDN);
    // The centre is added last, so the small offset is formed at full relative precision before it
    // meets the much larger centre.
    mpfr_add(out.get(), out.get(), centre.get(), MPFR_RNDN);
  };
  BigReal cr(view.bits), ci(view.bits);
  coordinate(cr, view.centreRe, view.spanRe, static_cast<int>(pixel % px.width), px.width);
  coordinate(ci, view.centreIm, view.spanIm, static_cast<int>(pixel / px.width), px.height);
  return std::make_unique<MpfrPixel>(cr, ci, view.bits, withDerivative_);
}

void Escalation::AdvanceDirect(const PixelArrays& px, const DirectView& view) {
  std::vector<Entry*> due;
  for (Entry& e : entries_) {
    if (e.rung != Rung::kDirect || !px.active[e.pixel] || px.pixIter[e.pixel] >= e.target)
      continue;
    // Created at the first visit and kept, so later calls go on from the stored iterate. The
    // pointers in due hold because entries_ does not change size during the sweep.
    if (!e.mpfr) e.mpfr = DirectPixel(px, e.pixel, view);
    due.push_back(&e);
  }
  ForEachItem(static_cast<int>(due.size()), [&](int j) {
    Entry& e = *due[static_cast<std::size_t>(j)];
    int k = px.pixIter[e.pixel];
    // JumpTo moves k forward as it goes; a false return means the pixel escaped, and k is then its
    // final count.
    if (!e.mpfr->JumpTo(k, e.target)) px.active[e.pixel] = 0;
    px.pixIter[e.pixel] = k;
  });
}

// An empty orbit counts as Z = 0. Entries rewritten by Retire have m = 0 and so read the same with
// or without an orbit.
void Escalation::FullIterate(std::int32_t slot, long double& re, long double& im) const {
  const Entry& e = entries_[static_cast<std::size_t>(slot)];
  switch (e.rung) {
    case Rung::kDirect:
      re = e.mpfr ? e.mpfr->Re() : 0.0L;
      im = e.mpfr ? e.mpfr->Im() : 0.0L;
      return;
    case Rung::kLongDouble: {
      const bool orbit = !ld.orbit.Empty();
      re = (orbit ? ld.orbit.re[e.ld.m] : 0.0L) + Ldexp(e.ld.wr, static_cast<int>(e.ld.scale));
      im = (orbit ? ld.orbit.im[e.ld.m] : 0.0L) + Ldexp(e.ld.wi, static_cast<int>(e.ld.scale));
      return;
    }
    case Rung::kDoubleDouble: {
      const CFx<DoubleDouble> w = DoubleDoubleIterate(e);
      re = static_cast<long double>(w.re) * Ldexp(1.0L, static_cast<int>(w.e));
      im = static_cast<long double>(w.im) * Ldexp(1.0L, static_cast<int>(w.e));
      return;
    }
  }
}

void Escalation::Settle(const PixelArrays& px) const {
  ForEachItem(static_cast<int>(entries_.size()), [&](int j) {
    const Entry& e = entries_[static_cast<std::size_t>(j)];
    const long i = e.pixel;
    // At count 0 the entry has no computed iterate to test. The comparisons of k below likewise
    // require that the state belongs to the count shown.
    if (!px.active[i] || px.pixIter[i] == 0) return;
    const int x = static_cast<int>(i % px.width), y = static_cast<int>(i / px.width);
    bool escaped = false;
    switch (e.rung) {
      case Rung::kLongDouble:
        escaped = e.ld.k == px.pixIter[i] && !ld.orbit.Empty() &&
                  ld.EscapesNow(ld.orbit.View(), e.ld, x, y);
        break;
      case Rung::kDoubleDouble:
        escaped = e.dd.k == px.pixIter[i] && !dd.orbit.Empty() &&
                  dd.EscapesNow(dd.orbit.View(), e.dd, x, y);
        break;
      case Rung::kDirect:
        escaped = e.mpfr && e.mpfr->Escaped();
        break;
    }
    if (escaped) px.active[i] = 0;
  });
}

PixelState Escalation::StateOf(std::int32_t slot, const PixelArrays& px) const {
  const Entry& e = entries_[static_cast<std::size_t>(slot)];
  PixelState st{};
  FullIterate(slot, st.wr, st.wi);
  const int x = static_cast<int>(e.pixel % px.width), y = static_cast<int>(e.pixel / px.width);
  switch (e.rung) {
    case Rung::kDirect:
      if (e.mpfr) {
        const CFx<long double> d = e.mpfr->Derivative();
        st = {st.wr, st.wi, d.re, d.im, d.e};
      }
      break;
    case Rung::kLongDouble:
      st.dr = e.ld.dr;
      st.di = e.ld.di;
      // The stored derivative takes w's exponent less that of the pixel's offset: scale -100 with
      // offset exponent -140 gives 2^40.
      st.dExp = e.ld.scale - ld.OffsetOf(x, y).e;
      break;
    case Rung::kDoubleDouble:
      st.dr = static_cast<long double>(e.dd.dr);
      st.di = static_cast<long double>(e.dd.di);
      st.dExp = e.dd.scale - dd.OffsetOf(x, y).e;
      break;
  }
  return st;
}

// The sum is formed in double-double, so Retire keeps the full significand; FullIterate narrows it
// only afterwards.
CFx<DoubleDouble> Escalation::DoubleDoubleIterate(const Entry& e) const {
  const bool orbit = !dd.orbit.Empty();
  const int k = static_cast<int>(e.dd.scale);
  const DoubleDouble zr = orbit ? dd.orbit.re[e.dd.m] : DoubleDouble(0.0);
  const DoubleDouble zi = orbit ? dd.orbit.im[e.dd.m] : DoubleDouble(0.0);
  return CFx<DoubleDouble>::Of(zr + Ldexp(e.dd.wr, k), zi + Ldexp(e.dd.wi, k));
}

// Renumbers in pixel order: slots -1, 3, -1, 0 become -1, 0, -1, 1. No two pixels may name the
// same slot, as the second would take an entry already moved away.
void Escalation::Compact(const PixelArrays& px) {
  std::vector<Entry> kept;
  const long n = px.Count();
  for (long i = 0; i < n; ++i) {
    if (px.slot[i] < 0) continue;
    Entry& e = entries_[static_cast<std::size_t>(px.slot[i])];
    e.pixel = i;
    px.slot[i] = static_cast<std::int32_t>(kept.size());
    kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
}

// Needs the old orbits still in place, because the full iterates are read from them. Direct
// entries need no rewriting, as they hold their iterate without a reference.
void Escalation::Retire(const PixelArrays& px) {
  for (Entry& e : entries_) {
    if (px.active[e.pixel]) {
      // With no slot naming it, the entry is dropped by Compact at the end.
      px.slot[e.pixel] = -1;
      continue;
    }
    // An escaped pixel's iterate against Z_0 = 0, in its own rung's type.
    if (e.rung == Rung::kLongDouble) {
      long double re, im;
      FullIterate(px.slot[e.pixel], re, im);
      const CFx<long double> w = CFx<long double>::Of(re, im);
      e.ld = {w.re, w.im, 0, w.e, 0, e.ld.k};
    } else if (e.rung == Rung::kDoubleDouble) {
      const CFx<DoubleDouble> w = DoubleDoubleIterate(e);
      e.dd = {w.re, w.im, DoubleDouble(0.0), w.e, 0, e.dd.k};
    }
    px.refIndex[e.pixel] = 0;
  }
  Compact(px);
}

// DeepModel::Stats passes null arrays, so nothing but the pixel count may be read from px. 480000
// pixels with 12 entries leave 479988 to the primary tier.
TierShares Escalation::Shares(const PixelArrays& px) const {
  TierShares s;
  s.primary = px.Count() - static_cast<long>(entries_.size());
  for (const Entry& e : entries_)
    (e.rung == Rung::kDirect         ? s.direct
     : e.rung == Rung::kDoubleDouble ? s.doubleDouble
                                     : s.longDouble) += 1;
  return s;
}

// The slot must name an entry; DeepModel::TierOf answers for negative slots itself.
DeepTier Escalation::TierOf(std::int32_t slot) const {
  switch (entries_[static_cast<std::size_t>(slot)].rung) {
    case Rung::kLongDouble:
      return DeepTier::kLongDouble;
    case Rung::kDoubleDouble:
      return DeepTier::kDoubleDouble;
    case Rung::kDirect:
      break;
  }
  return DeepTier::kDirect;
}

}  // namespace deep
