// The certified double tier on SIMD lanes: L pixels of a row step together through the
// exact perturbation steps of CertStep with their bounds. Whatever is rare (a rebase, a
// special index, a BLA lookup, an escape test near the radius or with a large bound, a
// renormalisation, a finished pixel) is a move of the scalar kernel for that lane at that
// step, so every lane's results are CertJump's bit for bit. No OpenMP, no MPFR.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "deep/cert_kernels.h"

namespace deep {

template <int L>
using DoubleLanes [[gnu::vector_size(sizeof(double) * L)]] = double;
template <int L>
using MaskLanes [[gnu::vector_size(sizeof(double) * L)]] = long long;

// One pixel a lane works on, and where it goes back to.
struct LaneTask {
  long index;  // -1: an idle lane
  CertPixel<double> p;
  PixelOffset<double> d;
  Scaled<double> s;
  FloatExp sigma;
};

// The source and sink of a lane set: pixels to take and what to do with each finished
// one. Next(task) fills task with the next pixel due, false when there is none;
// Done(task, verdict) stores it. Ops::Sqrt(v) takes the correctly rounded square root of
// every lane in place (as std::sqrt gives it), in the instruction set of the caller.
// kDerivative: dW/dc moves along, as CertMove<double, true> moves it.
template <int L, bool kDerivative, typename Source, typename Ops>
[[gnu::always_inline]] inline void CertLanes(const CertRef<double>& ref,
                                             const CertBla<double>* bla, int target,
                                             Source& source, const Ops& ops) {
  using V = DoubleLanes<L>;
  using M = MaskLanes<L>;
  constexpr double u = Unit<double>::u;
  // |x| lane by lane, written out where it is used: a helper returning a vector would
  // cross a call built without the vector unit's registers.
  constexpr long long kMagnitude = std::numeric_limits<long long>::max();
#define MANDEL_ABS(x) ((V)((M)(x) & kMagnitude))
  // The lanes' state stays in vectors from step to step; a lane's scalar move takes its
  // values out and puts them back.
  LaneTask lanes[L];
  V wr{}, wi{}, e{}, sd{}, dr{}, di{};
  V gr{}, gi{}, one{};  // the derivative and its unit
  const auto put = [&](int l) {
    const LaneTask& t = lanes[l];
    wr[l] = t.p.wr;
    wi[l] = t.p.wi;
    e[l] = t.p.bound;
    sd[l] = t.s.sd;
    dr[l] = t.s.dr;
    di[l] = t.s.di;
    if constexpr (kDerivative) {
      gr[l] = t.p.dr;
      gi[l] = t.p.di;
      one[l] = t.s.one;
    }
  };
  const auto take = [&](int l) {
    LaneTask& t = lanes[l];
    t.p.wr = wr[l];
    t.p.wi = wi[l];
    t.p.bound = e[l];
    if constexpr (kDerivative) {
      t.p.dr = gr[l];
      t.p.di = gi[l];
    }
  };
  int live = 0;
  const auto refill = [&](int l) {
    lanes[l].index = -1;
    if (source.Next(lanes[l])) {
      ++live;
      put(l);
    } else {
      // An idle lane computes on zeros: a fixed point, never rare.
      lanes[l].p = {};
      lanes[l].s = {0, 0, 0, 0};
      put(l);
    }
  };
  for (int l = 0; l < L; ++l) refill(l);
  while (live > 0) {
    M rare{};
    V zr, zi, ep;
    for (int l = 0; l < L; ++l) {
      const LaneTask& t = lanes[l];
      const int m = t.p.m;
      const bool due = t.index >= 0 && (t.p.k >= target || m == ref.length || ref.eps[m] < 0 ||
                                        (bla != nullptr && BlaDue(m)));
      rare[l] = due ? -1 : 0;  // a mask lane: all bits or none
      zr[l] = ref.re[m];
      zi[l] = ref.im[m];
      ep[l] = ref.eps[m] < 0 ? 0 : ref.eps[m];
    }
    const V sr = sd * wr, si = sd * wi;
    const V Wr = zr + sr, Wi = zi + si;
    const V mq = Wr * Wr + Wi * Wi;
    const V aW = MANDEL_ABS(Wr) + MANDEL_ABS(Wi);
    const V aS = MANDEL_ABS(sr) + MANDEL_ABS(si);
    // Plain where the test is certainly "going" and no rebase is due: the bound keeps rho
    // below 0.12 (4 rho + rho^2 < 0.5) and m~ stays below 3.5.
    const M plain = (mq <= 3.5) & (sd * e <= 0.05) & (ep <= 0.01) & (aW >= aS) & ~rare;
    const V tr = (zr + zr) + sr;
    const V ti = (zi + zi) + si;
    const V nwr = (tr * wr - ti * wi) + dr;
    const V nwi = (tr * wi + ti * wr) + di;
    const V aw = MANDEL_ABS(wr) + MANDEL_ABS(wi);
    const V at = MANDEL_ABS(tr) + MANDEL_ABS(ti);
    const V ad = MANDEL_ABS(dr) + MANDEL_ABS(di);
    V root = mq;
    ops.Sqrt(root);
    // TinyOf, and CertStep's loss term, written out.
    const V ones = V{} + 1.0;
    const V carry = 2 * root * Unit<double>::sqrtSlack + 2 * ep + sd * e +
                    Unit<double>::tinyRel * (e > 1.0 ? e : ones);
    const V wide = aw > 1.0 ? aw : ones;
    const V lost = 2 * Unit<double>::tinyRel * wide * wide;
    const V bound =
        (e * carry + 2 * ep * aw + 5 * u * at * aw + 3 * u * ad + lost) * Unit<double>::slack;
    if constexpr (kDerivative) {
      const V ga = Wr * gr - Wi * gi;
      const V gb = Wr * gi + Wi * gr;
      gr = plain ? (ga + ga) + one : gr;
      gi = plain ? gb + gb : gi;
    }
    wr = plain ? nwr : wr;
    wi = plain ? nwi : wi;
    e = plain ? bound : e;
    const V anr = MANDEL_ABS(wr), ani = MANDEL_ABS(wi);
    const V big = anr > ani ? anr : ani;
    const M outside = plain & ((big > 0x1p60) | ((big < 0x1p-60) & (big != 0)));
    for (int l = 0; l < L; ++l) {
      LaneTask& t = lanes[l];
      if (t.index < 0) continue;
      if (plain[l] != 0) {
        ++t.p.m;
        ++t.p.k;
        if (outside[l] == 0) continue;
        take(l);
        if (Renormalize(t.p)) t.s = ScaledOf(t.p.scale, t.d);
        put(l);
        continue;
      }
      take(l);
      const Verdict v =
          t.p.k >= target ? Verdict::kGoing
                          : CertMove<double, kDerivative>(t.p, ref, t.d, t.s, bla, t.sigma, target);
      if (v != Verdict::kGoing || t.p.k >= target) {
        source.Done(t, v);
        --live;
        refill(l);
        continue;
      }
      put(l);
    }
  }
#undef MANDEL_ABS
}

}  // namespace deep
