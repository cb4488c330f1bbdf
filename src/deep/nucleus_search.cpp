// FindNucleus: the candidates of one view's search, tried side by side in a fixed order
// of preference. Bookkeeping only; the MPFR and perturbation work is nucleus.cpp's.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "deep/nucleus.h"
#include "model/row_partition.h"

namespace deep {

namespace {

// Largest period the search tries, Newton's step cap and a typical run's length.
constexpr int kMaxPeriod = 1 << 20;
constexpr int kNewtonSteps = 32;
constexpr int kTypicalNewtonSteps = 12;
// Discs of the period guess, as halvings of the view's half-diagonal, in the order tried.
constexpr int kBallShifts[] = {4, 5, 6, 2, 1, 0};

// The view, and the bits the search works at.
struct Search {
  const Frame& frame;
  mpfr_prec_t prec;
};

// One period guess and what became of it.
struct Candidate {
  int period;
  bool started = false;        // perturbation Newton gave a start near the view
  Fx<long double> startRe;     // that start, as an offset from the centre
  Fx<long double> startIm;
  int found = 0;               // the period MPFR Newton confirmed; 0 for none
  BigReal re, im;              // where MPFR Newton ended
};

// sqrt(a^2 + b^2) for spans at any depth; std::hypot's own result wherever long double
// holds both.
Fx<long double> Hypot(Fx<long double> a, Fx<long double> b) {
  constexpr std::int64_t kRoom = std::numeric_limits<long double>::min_exponent + 64;
  if (a.Exponent() > kRoom && b.Exponent() > kRoom)
    return Fx<long double>::Of(std::hypot(a.To(), b.To()));
  const CFx<long double> c = CFx<long double>::Of(a, b);
  return Fx<long double>::Of(std::hypot(c.re, c.im), c.e);
}

// The distinct guesses of the discs about the centre, in order, within the budget. The
// ball bound is conservative: over the whole view it can name a period whose nucleus lies
// outside, and Newton then lands far away. Small discs about the centre name later
// periods with nuclei nearer it, so they go first.
bool GuessPeriods(const Search& v, long long budget, const Progress& progress,
                  std::vector<Candidate>& candidates, std::vector<long double>& orbitRe,
                  std::vector<long double>& orbitIm) {
  constexpr int kDiscs = static_cast<int>(std::size(kBallShifts));
  const Fx<long double> halfDiagonal = Hypot(v.frame.spanRe, v.frame.spanIm).Ldexp(-1);
  Fx<long double> radii[kDiscs];
  int guesses[kDiscs];
  for (int j = 0; j < kDiscs; ++j) radii[j] = halfDiagonal.Ldexp(-kBallShifts[j]);
  if (!BallPeriods(v.frame.centreRe.get(), v.frame.centreIm.get(), v.prec, radii, kDiscs, kMaxPeriod, guesses, progress,
                   &orbitRe, &orbitIm))
    return false;
  long long spent = 0;
  for (int j = 0; j < kDiscs && spent < budget; ++j) {
    const int guess = guesses[j];
    const bool seen = std::any_of(candidates.begin(), candidates.end(),
                                  [guess](const Candidate& c) { return c.period == guess; });
    if (guess <= 0 || seen) continue;
    candidates.push_back({guess, false, {}, {}, 0, BigReal(v.prec), BigReal(v.prec)});
    spent += static_cast<long long>(guess) * kTypicalNewtonSteps;
  }
  return true;
}

// MPFR Newton for the candidates in order (from their perturbation starts, or from the
// centre), in groups as large as the team, stopping after the first group with a root:
// the first candidate in order that converges wins, as if they had run one by one.
std::optional<Nucleus> Confirm(const Search& v, Fx<long double> newtonReach, bool fromStarts,
                               std::vector<Candidate>& candidates, const Progress& progress) {
  std::vector<Candidate*> order;
  for (Candidate& c : candidates)
    if (!fromStarts || c.started) order.push_back(&c);
  const int group = std::max(1, omp_get_max_threads());
  const int total = static_cast<int>(order.size());
  for (int first = 0; first < total; first += group) {
    const int size = std::min(group, total - first);
    ForEachRow(size, [&](int i) {
      Candidate& c = *order[first + i];
      c.re.Set(v.frame.centreRe);
      c.im.Set(v.frame.centreIm);
      if (fromStarts) {
        BigReal t(v.prec);
        t.Set(c.startRe);
        mpfr_add(c.re.get(), c.re.get(), t.get(), MPFR_RNDN);
        t.Set(c.startIm);
        mpfr_add(c.im.get(), c.im.get(), t.get(), MPFR_RNDN);
      }
      c.found = NewtonNucleus(c.re.get(), c.im.get(), c.period, v.prec, v.frame.spacing, newtonReach,
                              kNewtonSteps, progress);
    });
    if (progress.Cancelled()) return std::nullopt;
    for (int i = first; i < first + size; ++i)
      if (order[i]->found > 0) return Nucleus{order[i]->re, order[i]->im, order[i]->found};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Nucleus> FindNucleus(const Frame& view, mpfr_prec_t prec, long long budget,
                                   const Progress& progress) {
  const Search v{view, prec};
  std::vector<Candidate> candidates;
  std::vector<long double> orbitRe, orbitIm;
  if (!GuessPeriods(v, budget, progress, candidates, orbitRe, orbitIm)) return std::nullopt;
  // Newton may land this far from the centre and still serve the view.
  const Fx<long double> newtonReach = Max(v.frame.spanRe, v.frame.spanIm).Ldexp(2);
  // First every candidate by perturbation against the centre's orbit, without MPFR; MPFR
  // Newton from the starts that gives then needs a step or two instead of a dozen. Only
  // when it confirms none does MPFR Newton start from the centre.
  ForEachRow(static_cast<int>(candidates.size()), [&](int j) {
    Candidate& c = candidates[static_cast<std::size_t>(j)];
    Fx<long double> dRe, dIm;
    c.started = PerturbedNewton(orbitRe, orbitIm, c.period, v.frame.spacing, kNewtonSteps, dRe, dIm,
                                progress) &&
                dRe.Abs() <= newtonReach && dIm.Abs() <= newtonReach;
    c.startRe = dRe;
    c.startIm = dIm;
  });
  if (progress.Cancelled()) return std::nullopt;
  if (auto n = Confirm(v, newtonReach, true, candidates, progress)) return n;
  if (progress.Cancelled()) return std::nullopt;
  return Confirm(v, newtonReach, false, candidates, progress);
}

}  // namespace deep
