// Period guess and Newton's method for nuclei, in MPFR; magnitudes are compared through
// binary exponents so that no depth underflows. No OpenMP, no SDL.
#include "deep/nucleus.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace deep {

namespace {

// A binary exponent bound of |re + i im| (within one of log2 of the modulus), or a huge
// negative value for zero.
long ExpOf(mpfr_srcptr re, mpfr_srcptr im) {
  const long kZero = -(1L << 40);
  const long a = mpfr_zero_p(re) ? kZero : static_cast<long>(mpfr_get_exp(re));
  const long b = mpfr_zero_p(im) ? kZero : static_cast<long>(mpfr_get_exp(im));
  return std::max(a, b);
}

// A complex MPFR value with the few operations Newton needs.
struct Complex {
  explicit Complex(mpfr_prec_t prec) : re(prec), im(prec) {}
  BigReal re, im;
};

// A complex value (re + i im) * 2^e with long double parts, kept so that the larger part
// lies in [0.5, 1): the range of MPFR's exponents at the cost of a few long double
// operations. Enough for Newton's derivative, which only sets the size of the step.
struct Scaled {
  long double re = 0, im = 0;
  long e = 0;

  void Normalize() {
    const long double big = std::max(std::fabs(re), std::fabs(im));
    if (big == 0) {
      e = 0;
      return;
    }
    const int k = std::ilogb(big) + 1;
    re = std::scalbn(re, -k);
    im = std::scalbn(im, -k);
    e += k;
  }
  static Scaled Of(mpfr_srcptr vr, mpfr_srcptr vi) {
    long er = 0, ei = 0;
    const long double mr = mpfr_zero_p(vr) ? 0.0L : mpfr_get_ld_2exp(&er, vr, MPFR_RNDN);
    const long double mi = mpfr_zero_p(vi) ? 0.0L : mpfr_get_ld_2exp(&ei, vi, MPFR_RNDN);
    Scaled v;
    if (mr == 0 && mi == 0) return v;
    v.e = mr == 0 ? ei : mi == 0 ? er : std::max(er, ei);
    v.re = mr == 0 ? 0.0L : std::scalbn(mr, static_cast<int>(std::max(er - v.e, -20000L)));
    v.im = mi == 0 ? 0.0L : std::scalbn(mi, static_cast<int>(std::max(ei - v.e, -20000L)));
    return v;
  }
  // this <- 2 z this + 1.
  void TwiceTimesPlusOne(const Scaled& z) {
    const long double r = z.re * re - z.im * im;
    const long double i = z.re * im + z.im * re;
    re = r;
    im = i;
    e += z.e + 1;
    Normalize();
    if (e > 0) {
      re += std::scalbn(1.0L, static_cast<int>(std::max(-e, -20000L)));
    } else {
      re = std::scalbn(re, static_cast<int>(std::max(e, -20000L))) + 1;
      im = std::scalbn(im, static_cast<int>(std::max(e, -20000L)));
      e = 0;
    }
    Normalize();
  }
  long Exp() const { return re == 0 && im == 0 ? -(1L << 40) : e; }
};

}  // namespace

namespace {

// |re + i im| of an MPFR pair, with the range of MPFR's exponents.
Fx<long double> AbsOf(mpfr_srcptr re, mpfr_srcptr im) {
  long er = 0, ei = 0;
  const long double mr = mpfr_zero_p(re) ? 0.0L : mpfr_get_ld_2exp(&er, re, MPFR_RNDN);
  const long double mi = mpfr_zero_p(im) ? 0.0L : mpfr_get_ld_2exp(&ei, im, MPFR_RNDN);
  return CFx<long double>::Of(Fx<long double>::Of(mr, er), Fx<long double>::Of(mi, ei)).Abs();
}

}  // namespace

bool BallPeriods(mpfr_srcptr cRe, mpfr_srcptr cIm, mpfr_prec_t prec, const Fx<long double>* radii,
                 int count, int maxPeriod, int* periods, const Progress& progress,
                 std::vector<long double>* orbitRe, std::vector<long double>* orbitIm) {
  using R = Fx<long double>;
  Complex z(prec), sq(prec);
  if (orbitRe && orbitIm) {
    orbitRe->assign(1, 0.0L);
    orbitIm->assign(1, 0.0L);
  } else {
    orbitRe = orbitIm = nullptr;
  }
  BigReal cross(prec);
  std::vector<R> e(static_cast<std::size_t>(count));
  std::vector<unsigned char> settled(static_cast<std::size_t>(count), 0);
  const R two = R::Of(2.0L), four = R::Of(4.0L);
  int open = count;
  for (int i = 0; i < count; ++i) periods[i] = 0;
  for (int k = 1; k <= maxPeriod && open > 0; ++k) {
    const R zAbs = AbsOf(z.re.get(), z.im.get());
    mpfr_mul(cross.get(), z.re.get(), z.im.get(), MPFR_RNDN);
    mpfr_sqr(sq.re.get(), z.re.get(), MPFR_RNDN);
    mpfr_sqr(sq.im.get(), z.im.get(), MPFR_RNDN);
    mpfr_sub(z.re.get(), sq.re.get(), sq.im.get(), MPFR_RNDN);
    mpfr_add(z.re.get(), z.re.get(), cRe, MPFR_RNDN);
    mpfr_mul_2ui(z.im.get(), cross.get(), 1, MPFR_RNDN);
    mpfr_add(z.im.get(), z.im.get(), cIm, MPFR_RNDN);
    const R abs = AbsOf(z.re.get(), z.im.get());
    if (!(abs <= two)) break;
    if (orbitRe) {
      orbitRe->push_back(mpfr_get_ld(z.re.get(), MPFR_RNDN));
      orbitIm->push_back(mpfr_get_ld(z.im.get(), MPFR_RNDN));
    }
    for (int i = 0; i < count; ++i) {
      if (settled[static_cast<std::size_t>(i)]) continue;
      R& ei = e[static_cast<std::size_t>(i)];
      // Bound of the disc at k from the one at k - 1 and |Z_{k-1}|.
      ei = two * zAbs * ei + ei * ei + radii[i];
      if (abs <= ei || !(ei <= four)) {
        if (abs <= ei) periods[i] = k;
        settled[static_cast<std::size_t>(i)] = 1;
        --open;
      }
    }
    if (k % kMpfrChunk == 0) {
      progress.Add(kMpfrChunk);
      if (progress.Cancelled()) return false;
    }
  }
  return true;
}

bool BallPeriods(mpfr_srcptr cRe, mpfr_srcptr cIm, mpfr_prec_t prec, const long double* radii,
                 int count, int maxPeriod, int* periods, const Progress& progress,
                 std::vector<long double>* orbitRe, std::vector<long double>* orbitIm) {
  std::vector<Fx<long double>> r;
  for (int i = 0; i < count; ++i) r.push_back(Fx<long double>::Of(radii[i]));
  return BallPeriods(cRe, cIm, prec, r.data(), count, maxPeriod, periods, progress, orbitRe,
                     orbitIm);
}

namespace {

// One Newton run on Z_period(c) = 0: the point c, the orbit's passes with their derivative,
// and the step.
class NewtonRun {
 public:
  NewtonRun(mpfr_srcptr cRe, mpfr_srcptr cIm, int period, mpfr_prec_t prec,
            Fx<long double> spacing, const Progress& progress)
      : c(prec),
        z_(prec),
        t_(prec),
        step_(prec),
        dz_(prec),
        a_(prec),
        b_(prec),
        den_(prec),
        period_(period),
        spacingExp_(static_cast<long>(spacing.Exponent() - 1)),
        progress_(progress) {
    mpfr_set(c.re.get(), cRe, MPFR_RNDN);
    mpfr_set(c.im.get(), cIm, MPFR_RNDN);
  }

  // One pass of the orbit from 0 with its derivative by c; when stopAtRoot, ends at the
  // first k whose |Z_k| is far below what a pixel would move it (the orbit's own period).
  // Z needs every bit, but the derivative only scales the step: with 64 bits it costs no
  // MPFR products, and Newton still gains about 60 bits a step near the root. Notes the
  // first k of the pass that passed that test, with the exponents of Z_k and dZ_k there
  // (k = period and its values when none did). Returns the k it ended at, -1 if cancelled.
  int Pass(bool stopAtRoot) {
    rootK = 0;
    mpfr_set_zero(z_.re.get(), 1);
    mpfr_set_zero(z_.im.get(), 1);
    d_ = Scaled{};
    mpfr_set_zero(t_.re.get(), 1);  // the squares of Z
    mpfr_set_zero(t_.im.get(), 1);
    for (int k = 1; k <= period_; ++k) {
      // dz <- 2 z dz + 1 with the old z.
      d_.TwiceTimesPlusOne(Scaled::Of(z_.re.get(), z_.im.get()));
      // z <- z^2 + c, with the squares from the last pass.
      mpfr_mul(a_.get(), z_.re.get(), z_.im.get(), MPFR_RNDN);
      mpfr_sub(z_.re.get(), t_.re.get(), t_.im.get(), MPFR_RNDN);
      mpfr_add(z_.re.get(), z_.re.get(), c.re.get(), MPFR_RNDN);
      mpfr_mul_2ui(z_.im.get(), a_.get(), 1, MPFR_RNDN);
      mpfr_add(z_.im.get(), z_.im.get(), c.im.get(), MPFR_RNDN);
      mpfr_sqr(t_.re.get(), z_.re.get(), MPFR_RNDN);
      mpfr_sqr(t_.im.get(), z_.im.get(), MPFR_RNDN);
      const long zExp = ExpOf(z_.re.get(), z_.im.get());
      if (zExp < d_.Exp() + spacingExp_ - 16) {
        if (stopAtRoot) return k;
        if (rootK == 0) {
          rootK = k;
          rootZExp = zExp;
          rootDExp = d_.Exp();
        }
      }
      if (++iterations_ % kMpfrChunk == 0) {
        progress_.Add(kMpfrChunk);
        if (progress_.Cancelled()) return -1;
      }
    }
    if (rootK == 0) {
      rootK = period_;
      rootZExp = ExpOf(z_.re.get(), z_.im.get());
      rootDExp = d_.Exp();
    }
    mpfr_set_ld(dz_.re.get(), d_.re, MPFR_RNDN);
    mpfr_mul_2si(dz_.re.get(), dz_.re.get(), d_.e, MPFR_RNDN);
    mpfr_set_ld(dz_.im.get(), d_.im, MPFR_RNDN);
    mpfr_mul_2si(dz_.im.get(), dz_.im.get(), d_.e, MPFR_RNDN);
    return period_;
  }

  // c <- c - z / dz after a full pass; false for a singular or non-finite step. size: the
  // step's binary exponent in pixels.
  bool TakeStep(long& size) {
    mpfr_sqr(a_.get(), dz_.re.get(), MPFR_RNDN);
    mpfr_sqr(b_.get(), dz_.im.get(), MPFR_RNDN);
    mpfr_add(den_.get(), a_.get(), b_.get(), MPFR_RNDN);
    if (mpfr_zero_p(den_.get()) || !mpfr_number_p(den_.get())) return false;
    mpfr_mul(a_.get(), z_.re.get(), dz_.re.get(), MPFR_RNDN);
    mpfr_mul(b_.get(), z_.im.get(), dz_.im.get(), MPFR_RNDN);
    mpfr_add(step_.re.get(), a_.get(), b_.get(), MPFR_RNDN);
    mpfr_div(step_.re.get(), step_.re.get(), den_.get(), MPFR_RNDN);
    mpfr_mul(a_.get(), z_.im.get(), dz_.re.get(), MPFR_RNDN);
    mpfr_mul(b_.get(), z_.re.get(), dz_.im.get(), MPFR_RNDN);
    mpfr_sub(step_.im.get(), a_.get(), b_.get(), MPFR_RNDN);
    mpfr_div(step_.im.get(), step_.im.get(), den_.get(), MPFR_RNDN);
    if (!mpfr_number_p(step_.re.get()) || !mpfr_number_p(step_.im.get())) return false;
    mpfr_sub(c.re.get(), c.re.get(), step_.re.get(), MPFR_RNDN);
    mpfr_sub(c.im.get(), c.im.get(), step_.im.get(), MPFR_RNDN);
    size = ExpOf(step_.re.get(), step_.im.get()) - spacingExp_;
    return true;
  }

  // Whether c lies within reach of (re, im) on both axes.
  bool Within(mpfr_srcptr re, mpfr_srcptr im, Fx<long double> reach) {
    mpfr_sub(a_.get(), c.re.get(), re, MPFR_RNDN);
    mpfr_sub(b_.get(), c.im.get(), im, MPFR_RNDN);
    const auto abs = [](mpfr_srcptr v) {
      long e = 0;
      const long double m = mpfr_zero_p(v) ? 0.0L : mpfr_get_ld_2exp(&e, v, MPFR_RNDN);
      return Fx<long double>::Of(std::fabs(m), e);
    };
    return abs(a_.get()) <= reach && abs(b_.get()) <= reach;
  }

  // The exponents of Z and dZ where the last pass ended.
  long ZExp() const { return ExpOf(z_.re.get(), z_.im.get()); }
  long DExp() const { return d_.Exp(); }
  long SpacingExp() const { return spacingExp_; }

  Complex c;
  int rootK = 0;
  long rootZExp = 0, rootDExp = 0;

 private:
  Complex z_, t_, step_, dz_;
  BigReal a_, b_, den_;
  Scaled d_;  // dZ/dc
  int period_;
  long spacingExp_;
  long iterations_ = 0;
  const Progress& progress_;
};

}  // namespace

int NewtonNucleus(mpfr_ptr cRe, mpfr_ptr cIm, int period, mpfr_prec_t prec, long double spacing,
                  long double reach, int maxSteps, const Progress& progress) {
  return NewtonNucleus(cRe, cIm, period, prec, Fx<long double>::Of(spacing),
                       Fx<long double>::Of(reach), maxSteps, progress);
}

int NewtonNucleus(mpfr_ptr cRe, mpfr_ptr cIm, int period, mpfr_prec_t prec,
                  Fx<long double> spacing, Fx<long double> reach, int maxSteps,
                  const Progress& progress) {
  if (period < 1) return 0;
  NewtonRun run(cRe, cIm, period, prec, spacing, progress);
  bool converged = false;
  long previous = 1L << 40, size = previous;
  int stalled = 0;
  for (int s = 0; s < maxSteps && !converged; ++s) {
    if (run.Pass(false) < 0 || !run.TakeStep(size)) return 0;
    // Quadratic convergence ends at the precision of the orbit; a step that stops
    // shrinking far below a pixel has found the root as well as these bits can say.
    // One that stops shrinking elsewhere is wandering.
    converged = size < -32 || (size >= previous && size < -8);
    stalled = size >= previous ? stalled + 1 : 0;
    if (stalled >= 3) return 0;
    previous = size;
  }
  // Not converged, or far from the start: the root of another region of the plane.
  if (!converged || !run.Within(cRe, cIm, reach)) return 0;
  // The orbit's own period, which a root of Z_period also has when it is a lower one; a
  // final |Z_period| that is not tiny means Newton stopped on something else. After a
  // last step below 2^-32 pixel the pass before it, one step away, tells the same as a
  // pass at the root itself (both tests allow far more than that), so it is not repeated.
  int own = run.rootK;
  long zExp = run.rootZExp, dExp = run.rootDExp;
  if (size >= -32) {
    own = run.Pass(true);
    if (own < 0) return 0;
    zExp = run.ZExp();
    dExp = run.DExp();
  }
  if (zExp >= dExp + run.SpacingExp() - 8) return 0;
  mpfr_set(cRe, run.c.re.get(), MPFR_RNDN);
  mpfr_set(cIm, run.c.im.get(), MPFR_RNDN);
  return own;
}

}  // namespace deep
