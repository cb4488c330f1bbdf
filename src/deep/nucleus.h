// The search for a periodic reference point: a period guess from the view (ball method) and
// Newton's method for the nucleus of that period, both in MPFR. No OpenMP, no SDL.
#pragma once

#include <mpfr.h>

#include <vector>

#include "deep/reference.h"

namespace deep {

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

// Newton's method on Z_period(c + d) = 0 for the offset d (dRe, dIm) from a point c whose
// orbit is given in long double, by perturbation with rebasing: no MPFR at all, so it is
// only a start for NewtonNucleus, which then needs a step or two at full precision. True
// when the last step was below spacing * 2^-8 and every value stayed finite; d is then the
// offset of the nucleus.
bool PerturbedNewton(const std::vector<long double>& orbitRe,
                     const std::vector<long double>& orbitIm, int period, long double spacing,
                     int maxSteps, long double& dRe, long double& dIm, const Progress& progress);

// Newton's method on Z_period(c) = 0 from (cRe, cIm), at most maxSteps steps, stopping once
// a step is below spacing * 2^-32, or stops shrinking below spacing * 2^-8. On success the point is
// replaced by the nucleus and the return value is its period, which may be a divisor-like lower one
// that the orbit shows; 0 on failure (no convergence, steps that stop shrinking above that, a
// singular derivative, a point more than `reach` from the start, cancelled), leaving the point
// unchanged.
int NewtonNucleus(mpfr_ptr cRe, mpfr_ptr cIm, int period, mpfr_prec_t prec, long double spacing,
                  long double reach, int maxSteps, const Progress& progress);

}  // namespace deep
