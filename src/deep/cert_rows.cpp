// The lane kernel instantiated per instruction set, with the row as its source of pixels.
#include "deep/cert_rows.h"

#include <immintrin.h>

#include <cstring>

#include "deep/cert_lanes.h"
#include "palette/cpu.h"

namespace deep {

namespace {

// The pixels of one row that Jump moves, handed to the lanes one by one.
struct RowSource {
  const PixelArrays& px;
  const TypeData<double>& data;
  const RowArrays& a;
  int y;
  int n;
  int next = 0;
  long doubts = 0;

  bool Next(LaneTask& t) {
    for (; next < px.width; ++next) {
      const long i = static_cast<long>(y) * px.width + next;
      if (!px.active[i] || px.slot[i] != -1 || px.pixIter[i] >= n) continue;
      t.index = i;
      t.d = data.OffsetOf(next, y);
      t.p = {a.wRe[i], a.wIm[i], a.bound[i], a.scale[i], px.refIndex[i], px.pixIter[i],
             a.dzRe ? a.dzRe[i] : 0.0, a.dzIm ? a.dzIm[i] : 0.0};
      if (t.p.k == 0 && t.p.m == 0 && t.p.wr == 0 && t.p.wi == 0) t.p.scale = StartScale(t.d);
      t.s = ScaledOf(t.p.scale, t.d);
      t.sigma = OffsetBound(t.d);
      ++next;
      return true;
    }
    return false;
  }

  void Done(const LaneTask& t, Verdict v) {
    const long i = t.index;
    if (v == Verdict::kDoubt) {
      px.slot[i] = kPendingSlot;
      ++doubts;
      return;
    }
    a.wRe[i] = t.p.wr;
    a.wIm[i] = t.p.wi;
    a.bound[i] = t.p.bound;
    a.scale[i] = static_cast<std::int32_t>(t.p.scale);
    if (a.dzRe) {
      a.dzRe[i] = t.p.dr;
      a.dzIm[i] = t.p.di;
    }
    px.refIndex[i] = t.p.m;
    px.pixIter[i] = t.p.k;
    if (v == Verdict::kEscaped) px.active[i] = 0;
  }
};

// The lanes' square roots in each instruction set. Not forced inline: they are inlined
// where the caller is built for the same set, which a forced inline would check too early.
struct Avx2Ops {
  [[gnu::target("avx2")]] void Sqrt(DoubleLanes<4>& x) const {
    __m256d v;
    std::memcpy(&v, &x, sizeof v);
    v = _mm256_sqrt_pd(v);
    std::memcpy(&x, &v, sizeof v);
  }
};
struct Sse2Ops {
  void Sqrt(DoubleLanes<2>& x) const {
    __m128d v;
    std::memcpy(&v, &x, sizeof v);
    v = _mm_sqrt_pd(v);
    std::memcpy(&x, &v, sizeof v);
  }
};

template <bool kDerivative>
[[gnu::target("avx2")]] void Avx2(RowSource& source, const CertRef<double>& ref,
                                  const CertBla<double>* bla, int n) {
  CertLanes<4, kDerivative>(ref, bla, n, source, Avx2Ops{});
}

template <bool kDerivative>
void Sse2(RowSource& source, const CertRef<double>& ref, const CertBla<double>* bla, int n) {
  CertLanes<2, kDerivative>(ref, bla, n, source, Sse2Ops{});
}

}  // namespace

long CertJumpRow(const PixelArrays& px, const TypeData<double>& data, const CertBla<double>* bla,
                 const RowArrays& row, int y, int n, bool allowAvx2) {
  RowSource source{px, data, row, y, n};
  const CertRef<double> ref = data.orbit.View();
  const bool avx2 = allowAvx2 && HasAvx2();
  if (row.dzRe)
    avx2 ? Avx2<true>(source, ref, bla, n) : Sse2<true>(source, ref, bla, n);
  else
    avx2 ? Avx2<false>(source, ref, bla, n) : Sse2<false>(source, ref, bla, n);
  return source.doubts;
}

}  // namespace deep
