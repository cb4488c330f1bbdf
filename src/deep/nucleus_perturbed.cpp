// Newton's method for a nucleus in perturbation form, from a stored reference orbit: a
// start that NewtonNucleus finishes at full precision, found in long double (with exponents
// of its own below its range) rather than MPFR. No OpenMP, no SDL.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "deep/nucleus.h"

namespace deep {

bool PerturbedNewton(const std::vector<long double>& orbitRe,
                     const std::vector<long double>& orbitIm, int period, long double spacing,
                     int maxSteps, long double& dRe, long double& dIm, const Progress& progress) {
  const long long last = static_cast<long long>(orbitRe.size()) - 1;
  if (period < 1 || last < 1) return false;
  long double cr = dRe, ci = dIm;
  long double previous = HUGE_VALL, size = HUGE_VALL;
  int stalled = 0;
  long iterations = 0;
  for (int s = 0; s < maxSteps; ++s) {
    // W = Z_m + z, dW/dc, with a rebase to Z_0 when W is smaller than z or the stored
    // orbit ends, as the pixels do.
    long double zr = 0, zi = 0, wr = 0, wi = 0, dr = 0, di = 0;
    long long m = 0;
    for (int k = 0; k < period; ++k) {
      wr = orbitRe[static_cast<std::size_t>(m)] + zr;
      wi = orbitIm[static_cast<std::size_t>(m)] + zi;
      if (m == last || std::fabs(wr) + std::fabs(wi) < std::fabs(zr) + std::fabs(zi)) {
        zr = wr;
        zi = wi;
        m = 0;
      }
      const long double nr = 2 * (wr * dr - wi * di) + 1;
      const long double ni = 2 * (wr * di + wi * dr);
      dr = nr;
      di = ni;
      const long double tr = 2 * orbitRe[static_cast<std::size_t>(m)] + zr;
      const long double ti = 2 * orbitIm[static_cast<std::size_t>(m)] + zi;
      const long double xr = (tr * zr - ti * zi) + cr;
      const long double xi = (tr * zi + ti * zr) + ci;
      zr = xr;
      zi = xi;
      ++m;
      if (++iterations % (16 * kMpfrChunk) == 0 && progress.Cancelled()) return false;
    }
    wr = orbitRe[static_cast<std::size_t>(m)] + zr;
    wi = orbitIm[static_cast<std::size_t>(m)] + zi;
    // step = W / dW, with dW scaled to about 1 so that its square cannot overflow.
    const long double big = std::max(std::fabs(dr), std::fabs(di));
    if (!(big > 0) || !std::isfinite(big)) return false;
    const long double ur = dr / big, ui = di / big;
    const long double den = (ur * ur + ui * ui) * big;
    const long double sr = (wr * ur + wi * ui) / den;
    const long double si = (wi * ur - wr * ui) / den;
    if (!std::isfinite(sr) || !std::isfinite(si)) return false;
    cr -= sr;
    ci -= si;
    size = std::hypot(sr, si) / spacing;
    if (size < 0x1p-40L) break;
    stalled = size >= previous ? stalled + 1 : 0;
    if (stalled >= 3) break;
    previous = size;
  }
  if (!(size < 0x1p-8L)) return false;
  dRe = cr;
  dIm = ci;
  return true;
}

bool PerturbedNewton(const std::vector<long double>& orbitRe,
                     const std::vector<long double>& orbitIm, int period, Fx<long double> spacing,
                     int maxSteps, Fx<long double>& dRe, Fx<long double>& dIm,
                     const Progress& progress) {
  using L = long double;
  using R = Fx<L>;
  // Offsets and spacings that long double holds take its own loop.
  constexpr std::int64_t kRoom = 16000;
  const auto holds = [](R x) { return x.IsZero() || x.Exponent() > -kRoom; };
  if (spacing.Exponent() > -kRoom && holds(dRe) && holds(dIm)) {
    L r = dRe.To<L>(), i = dIm.To<L>();
    if (!PerturbedNewton(orbitRe, orbitIm, period, spacing.To<L>(), maxSteps, r, i, progress))
      return false;
    dRe = R::Of(r);
    dIm = R::Of(i);
    return true;
  }
  const long long last = static_cast<long long>(orbitRe.size()) - 1;
  if (period < 1 || last < 1) return false;
  CFx<L> c = CFx<L>::Of(dRe, dIm);
  L previous = HUGE_VALL, size = HUGE_VALL;
  int stalled = 0;
  long iterations = 0;
  for (int s = 0; s < maxSteps; ++s) {
    // W = Z_m + z with z rescaled (z = w 2^e), dW/dc with an exponent of its own; the same
    // rebase as the pixels'.
    CFx<L> z, w, d;
    long long m = 0;
    for (int k = 0; k < period; ++k) {
      w = CFx<L>::Of(orbitRe[static_cast<std::size_t>(m)], orbitIm[static_cast<std::size_t>(m)]) + z;
      if (m == last || w.SumNorm() < z.SumNorm()) {
        z = w;
        m = 0;
      }
      d = CFx<L>::Of(2, 0) * w * d + CFx<L>::Of(1, 0);
      const CFx<L> t = CFx<L>::Of(2 * orbitRe[static_cast<std::size_t>(m)],
                                  2 * orbitIm[static_cast<std::size_t>(m)]) + z;
      z = t * z + c;
      ++m;
      if (++iterations % (16 * kMpfrChunk) == 0 && progress.Cancelled()) return false;
    }
    w = CFx<L>::Of(orbitRe[static_cast<std::size_t>(m)], orbitIm[static_cast<std::size_t>(m)]) + z;
    if (d.IsZero() || !IsFinite(d.re) || !IsFinite(d.im)) return false;
    // step = W / dW = W conj(dW) / |dW|^2, the parts of dW at their own scale.
    const L den = d.re * d.re + d.im * d.im;
    const CFx<L> step = CFx<L>::Of((w.re * d.re + w.im * d.im) / den,
                                   (w.im * d.re - w.re * d.im) / den, w.e - d.e);
    if (!IsFinite(step.re) || !IsFinite(step.im)) return false;
    c = c + CFx<L>::Of(-step.re, -step.im, step.e);
    size = (step.Abs() / spacing).To<L>();
    if (size < 0x1p-40L) break;
    stalled = size >= previous ? stalled + 1 : 0;
    if (stalled >= 3) break;
    previous = size;
  }
  if (!(size < 0x1p-8L)) return false;
  dRe = c.Re();
  dIm = c.Im();
  return true;
}

}  // namespace deep
