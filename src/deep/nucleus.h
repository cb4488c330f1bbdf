// The search for a periodic reference point: period guesses from the view (ball method),
// Newton's method for the nucleus of each guess, and the one call that runs them for a
// view. In MPFR; the candidates' Newton runs go over the row partition's threads. No SDL.
#pragma once

#include <mpfr.h>

#include <optional>
#include <vector>

#include "deep/big_real.h"
#include "deep/floatexp.h"
#include "deep/reference.h"

namespace deep {

// A view as the reference choice and the nucleus search see it.
struct Frame {
  const BigReal& centreRe;
  const BigReal& centreIm;
  Fx<long double> spanRe;
  Fx<long double> spanIm;
  Fx<long double> spacing;
};

// A nucleus: Z_period(c) = 0 to the search's precision.
struct Nucleus {
  BigReal re, im;
  int period;
};

// The nucleus found from the view's centre, at prec bits: the ball method's period guesses for discs
// about it, smallest discs first, each tried by Newton (first by perturbation against the
// centre's orbit, then in MPFR) within `budget` MPFR iterations counted at a typical run;
// the first guess in that order whose Newton run converges within a few spans of the view
// wins, whatever the number of threads. Empty when none does, or when progress was
// cancelled (progress.Cancelled() tells which).
std::optional<Nucleus> FindNucleus(const Frame& view, mpfr_prec_t prec, long long budget,
                                   const Progress& progress);

// For each of count radii: the first k in 1 ... maxPeriod at which the disc of that radius
// about c, carried along c's orbit by a bound on its growth, may hold 0; 0 where the
// centre escapes first or the bound grows useless. One pass of c's orbit serves every
// radius. Returns false when progress was cancelled.
// When orbitRe / orbitIm are given, they receive c's orbit Z_0 ... Z_K in long double up
// to the last index the pass reached, for PerturbedNewton.
bool BallPeriods(mpfr_srcptr cRe, mpfr_srcptr cIm, mpfr_prec_t prec, const long double* radii,
                 int count, int maxPeriod, int* periods, const Progress& progress,
                 std::vector<long double>* orbitRe = nullptr,
                 std::vector<long double>* orbitIm = nullptr);
// The same with radii at any depth.
bool BallPeriods(mpfr_srcptr cRe, mpfr_srcptr cIm, mpfr_prec_t prec, const Fx<long double>* radii,
                 int count, int maxPeriod, int* periods, const Progress& progress,
                 std::vector<long double>* orbitRe, std::vector<long double>* orbitIm);

// Newton's method on Z_period(c + d) = 0 for the offset d (dRe, dIm) from a point c whose
// orbit is given in long double, by perturbation with rebasing: no MPFR at all, so it is
// only a start for NewtonNucleus, which then needs a step or two at full precision. True
// when the last step was below spacing * 2^-8 and every value stayed finite; d is then the
// offset of the nucleus.
bool PerturbedNewton(const std::vector<long double>& orbitRe,
                     const std::vector<long double>& orbitIm, int period, long double spacing,
                     int maxSteps, long double& dRe, long double& dIm, const Progress& progress);
// The same at any depth: the delta rescaled, the derivative with an exponent of its own.
bool PerturbedNewton(const std::vector<long double>& orbitRe,
                     const std::vector<long double>& orbitIm, int period, Fx<long double> spacing,
                     int maxSteps, Fx<long double>& dRe, Fx<long double>& dIm,
                     const Progress& progress);

// Newton's method on Z_period(c) = 0 from (cRe, cIm), at most maxSteps steps, stopping once
// a step is below spacing * 2^-32, or stops shrinking below spacing * 2^-8. On success the point is
// replaced by the nucleus and the return value is its period, which may be a divisor-like lower one
// that the orbit shows; 0 on failure (no convergence, steps that stop shrinking above that, a
// singular derivative, a point more than `reach` from the start, cancelled), leaving the point
// unchanged.
int NewtonNucleus(mpfr_ptr cRe, mpfr_ptr cIm, int period, mpfr_prec_t prec, long double spacing,
                  long double reach, int maxSteps, const Progress& progress);
int NewtonNucleus(mpfr_ptr cRe, mpfr_ptr cIm, int period, mpfr_prec_t prec,
                  Fx<long double> spacing, Fx<long double> reach, int maxSteps,
                  const Progress& progress);

}  // namespace deep
