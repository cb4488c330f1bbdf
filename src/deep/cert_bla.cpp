// Building the certified BLA table: single steps from the orbit, merged pairwise level by
// level, each merge carrying the dropped terms' bound and a radius inside which the bound's
// own assumption (the first half's dropped terms small beside what it keeps) holds.
#include "deep/cert_bla.h"

#include <algorithm>
#include <cmath>

namespace deep {

Bound32 Bound32::Up(FloatExp x) {
  if (x.m == 0) return {};
  // The float mantissa rounded up: at least x, and back in [0.5, 1) when it rounded to 1.
  float f = static_cast<float>(std::fabs(x.m));
  if (static_cast<double>(f) < std::fabs(x.m)) f = std::nextafter(f, 2.0f);
  std::int64_t e = x.e;
  if (f >= 1.0f) {
    f = 0.5f;
    ++e;
  }
  return {f, static_cast<std::int32_t>(std::clamp<std::int64_t>(e, -(1 << 30), 1 << 30))};
}

Bound32 Bound32::Down(FloatExp x) {
  if (!(x.m > 0) || x.e < -(1 << 30)) return {};
  float f = static_cast<float>(x.m);
  if (static_cast<double>(f) > x.m) f = std::nextafter(f, 0.0f);
  if (f < 0.5f) return {std::nextafter(1.0f, 0.0f), static_cast<std::int32_t>(x.e - 1)};
  return {f, static_cast<std::int32_t>(std::min<std::int64_t>(x.e, 1 << 30))};
}

FloatExp DropBound::At(FloatExp rho, FloatExp sigma) const {
  return RoundedUp(lz.Get() * rho + ld.Get() * sigma + qzz.Get() * rho * rho +
                   qzd.Get() * rho * sigma + qdd.Get() * sigma * sigma);
}

namespace {

FloatExp Up(FloatExp x) { return RoundedUp(x, 4); }

// A node under construction: the stored node, its radius and its coefficients' moduli.
template <typename M>
struct Building {
  CertNode<M> node;
  FloatExp r;
  FloatExp aAbs, bAbs;
};

// The single step from m: A = 2 Zs_m, B = 1, dropping delta^2; Zs_m's own error is a
// term linear in delta. A step whose exact iterate could reach the escape radius is never
// skipped over, and a special index (Z_m below the type's range) never either.
template <typename M>
Building<M> Single(const CertRef<M>& ref, long long m, double epsilon) {
  Building<M> s;
  const double eps = ref.eps[m];
  const M zr = ref.re[m], zi = ref.im[m];
  s.node.a = CFx<M>::Of(zr + zr, zi + zi);
  s.node.b = CFx<M>::Of(1, 0);
  s.aAbs = FloatExp::From(s.node.a.Abs());
  s.bAbs = FloatExp::Of(1.0);
  if (eps < 0) return s;  // special: r = 0
  s.node.drop.lz = Bound32::Up(FloatExp::Of(2 * eps));
  s.node.drop.qzz = Bound32::Up(FloatExp::Of(1.0));
  const double zAbs = static_cast<double>(Hypot(zr, zi));
  if ((zAbs * (1 + 0x1p-50) + eps) * (1 + 2 * epsilon) > 2) return s;
  s.r = FloatExp::Of(2 * epsilon * zAbs * (1 - 0x1p-50));
  return s;
}

// Node x followed by node y. The bound composes as D = |A_y| D_x + D_y(|delta_mid|) with
// |delta_mid| <= (1 + eta)(|A_x| rho + |B_x| sigma), which holds where the radius keeps
// D_x below eta / 2 of that; y must be valid at delta_mid for every |d| <= dMax.
template <typename M>
Building<M> Merge(const Building<M>& x, const Building<M>& y, FloatExp dMax, FloatExp eta) {
  const double u = static_cast<double>(Unit<M>::u);
  const FloatExp one = FloatExp::Of(1.0), e1 = Up(one + eta), e2 = Up(e1 * e1);
  const FloatExp ax = x.aAbs, bx = x.bAbs, ay = y.aAbs, by = y.bAbs;
  const DropBound& dx = x.node.drop;
  const DropBound& dy = y.node.drop;
  Building<M> n;
  n.node.a = y.node.a * x.node.a;
  n.node.b = y.node.a * x.node.b + y.node.b;
  n.aAbs = FloatExp::From(n.node.a.Abs());
  n.bAbs = FloatExp::From(n.node.b.Abs());
  DropBound& d = n.node.drop;
  d.lz = Bound32::Up(Up(ay * dx.lz.Get() + e1 * ax * dy.lz.Get() + FloatExp::Of(4 * u) * ay * ax));
  d.ld = Bound32::Up(Up(ay * dx.ld.Get() + e1 * bx * dy.lz.Get() + dy.ld.Get() +
                        FloatExp::Of(6 * u) * (ay * bx + by)));
  d.qzz = Bound32::Up(Up(ay * dx.qzz.Get() + e2 * ax * ax * dy.qzz.Get()));
  d.qzd = Bound32::Up(Up(ay * dx.qzd.Get() + e2 * FloatExp::Of(2.0) * ax * bx * dy.qzz.Get() +
                         e1 * ax * dy.qzd.Get()));
  d.qdd = Bound32::Up(Up(ay * dx.qdd.Get() + e2 * bx * bx * dy.qzz.Get() + e1 * bx * dy.qzd.Get() +
                         dy.qdd.Get()));
  const auto finite = [](const CFx<M>& v) { return IsFinite(v.re) && IsFinite(v.im); };
  if (!finite(n.node.a) || !finite(n.node.b) || x.r.IsZero() || y.r.IsZero()) return n;
  const FloatExp halfEta = eta.Ldexp(-1);
  // The first half's dropped terms small: the d part for every |d| <= dMax ...
  if (dx.ld.Get() + dx.qdd.Get() * dMax > halfEta * bx) return n;
  // ... and the delta part up to the radius.
  FloatExp r = x.r;
  const FloatExp room = halfEta * ax - dx.lz.Get() - dx.qzd.Get() * dMax;
  if (!(room > FloatExp{})) return n;
  if (!dx.qzz.Get().IsZero()) r = std::min(r, room / dx.qzz.Get());
  // y valid at delta_mid.
  const FloatExp yRoom = y.r / e1 - bx * dMax;
  if (!(yRoom > FloatExp{})) return n;
  if (!ax.IsZero()) r = std::min(r, yRoom / ax);
  n.r = r.Ldexp(0);
  return n;
}

}  // namespace

template <typename M>
void CertBla<M>::Build(const CertRef<M>& ref, double epsilon, FloatExp dMax) {
  Reset();
  const long long length = ref.length;
  length_ = length;
  if (length < 3) return;
  // The room the bound leaves the first half of a merge: far above every tolerance and
  // rounding term, and small enough that its (1 + eta) factors cost nothing.
  const FloatExp eta = FloatExp::Of(std::clamp(8 * epsilon, 0x1p-16, 0.25));
  std::vector<Building<M>> below;
  const long long n1 = (length - 1) / 2;
  below.reserve(static_cast<std::size_t>(n1));
  for (long long i = 0; i < n1; ++i) {
    const long long m = 1 + 2 * i;
    below.push_back(Merge(Single(ref, m, epsilon), Single(ref, m + 1, epsilon), dMax, eta));
  }
  while (!below.empty()) {
    std::vector<CertNode<M>> nodes;
    std::vector<Bound32> radii;
    nodes.reserve(below.size());
    radii.reserve(below.size());
    for (const Building<M>& b : below) {
      nodes.push_back(b.node);
      radii.push_back(Bound32::Down(b.r));
    }
    levels_.push_back(std::move(nodes));
    radii_.push_back(std::move(radii));
    if (below.size() < 2) break;
    std::vector<Building<M>> next;
    next.reserve(below.size() / 2);
    for (std::size_t i = 0; i + 1 < below.size(); i += 2)
      next.push_back(Merge(below[i], below[i + 1], dMax, eta));
    below = std::move(next);
  }
}

template <typename M>
long long CertBla<M>::NodeCount() const {
  long long n = 0;
  for (const auto& level : levels_) n += static_cast<long long>(level.size());
  return n;
}

template <typename M>
std::size_t CertBla<M>::Bytes() const {
  std::size_t n = 0;
  for (const auto& level : levels_) n += level.capacity() * sizeof(CertNode<M>);
  for (const auto& r : radii_) n += r.capacity() * sizeof(Bound32);
  return n;
}

template class CertBla<double>;
template class CertBla<long double>;
template class CertBla<DoubleDouble>;

}  // namespace deep
