// The reference choice of the deep model: picking C, its reach, growth ahead of Step.
#include "deep/reference_policy.h"

#include <algorithm>
#include <cmath>


namespace deep {

namespace {

// A reference farther than this many pixel widths beyond the view is replaced.
constexpr long double kFarPixels = 65536;
// A bound on the nucleus search's Newton work, in MPFR iterations.
constexpr long long kSearchBudget = 1LL << 23;
// Growth of the orbit ahead of Step, so that it does not run every frame.
constexpr long long kStepGrowth = 4096;
// Halvings of the spacing below the one a nucleus was found at before it is searched again:
// a nucleus is known to 2^-32 of that spacing.
constexpr int kNucleusDepth = 16;

// |a - b|, formed in MPFR first.
Fx<long double> Distance(const BigReal& a, const BigReal& b) {
  BigReal diff(std::max(a.Precision(), b.Precision()) + 64);
  mpfr_sub(diff.get(), a.get(), b.get(), MPFR_RNDN);
  return diff.ToFx().Abs();
}

}  // namespace

std::optional<Reference> PickReference(const Frame& view, bool centreOnly,
                                       const Progress& progress) {
  const mpfr_prec_t prec = PrecisionFor(view.spacing);
  Reference ref{BigReal(prec), BigReal(prec), nullptr};
  ref.re.Set(view.centreRe);
  ref.im.Set(view.centreIm);
  if (!centreOnly) {
    // The search starts from the centre rounded to the reference's bits.
    const Frame from{ref.re, ref.im, view.spanRe, view.spanIm, view.spacing};
    std::optional<Nucleus> nucleus = FindNucleus(from, prec, kSearchBudget, progress);
    if (progress.Cancelled()) return std::nullopt;
    if (nucleus) {
      ref.re = std::move(nucleus->re);
      ref.im = std::move(nucleus->im);
      ref.period = nucleus->period;
    }
  }
  ref.orbit = std::make_unique<ReferenceOrbit>(ref.re, ref.im, prec, ref.period);
  ref.kind = ref.period > 0 ? DeepStats::Reference::kNucleus : DeepStats::Reference::kCentre;
  ref.pickedAt = view.spacing;
  return ref;
}

bool LeftReach(const Reference& ref, const Frame& view) {
  using R = Fx<long double>;
  const R far = Max(view.spanRe, view.spanIm).Ldexp(-1) + R::Of(kFarPixels) * view.spacing;
  if (Distance(view.centreRe, ref.re) > far || Distance(view.centreIm, ref.im) > far) return true;
  return ref.period > 0 && view.spacing < ref.pickedAt.Ldexp(-kNucleusDepth);
}

long long StepTarget(long long length, int curIter) {
  long long target = static_cast<long long>(curIter) + 1;
  if (length < target) target = std::max(target, std::max(2 * length, length + kStepGrowth));
  return target;
}

}  // namespace deep
