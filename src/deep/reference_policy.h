// When the deep model picks, keeps or replaces its reference: C for a view (a nucleus found
// from its centre, else the centre itself), when a changed view has left a reference's
// reach, and how far the orbit grows ahead of Step. Nothing here touches a pixel.
#pragma once

#include <memory>
#include <optional>

#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "deep/nucleus.h"
#include "deep/reference.h"

namespace deep {

// A reference point C, its MPFR orbit and how it was found.
struct Reference {
  BigReal re, im;
  std::unique_ptr<ReferenceOrbit> orbit;
  DeepStats::Reference kind = DeepStats::Reference::kCentre;
  int period = 0;             // of a nucleus; 0 for the centre
  Fx<long double> pickedAt{};  // the pixel spacing of the view it was picked for
};

// C for the view at PrecisionFor(spacing) bits: a nucleus found from the centre unless
// centreOnly, else the centre. Empty only when progress was cancelled.
std::optional<Reference> PickReference(const Frame& view, bool centreOnly,
                                       const Progress& progress);

// Whether a view that changed (pan, zoom) has left the reference's reach: C lies farther
// than about 65 536 pixel widths beyond the view, or C is a nucleus and the view is far
// finer than the spacing it was found at (its Z_p is then no longer small beside the
// pixels' deltas, and the rebase at the period would lose them).
bool LeftReach(const Reference& ref, const Frame& view);

// The orbit length Step wants before the pass from curIter: one past it, and when the
// orbit must grow, at least double its length or 4096 more, so that it grows rarely.
long long StepTarget(long long length, int curIter);

}  // namespace deep
