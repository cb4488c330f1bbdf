// The deep model's state behind DeepModel's public members: the view's centre in MPFR, the
// reference, the primary tier, the escalation and the per-pixel bookkeeping they share.
// Internal to the deep model's own files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "deep/escalation.h"
#include "deep/reference_policy.h"
#include "deep/tier.h"

namespace deep {

inline AnyTier MakeTier(bool longDouble, std::size_t pixels, int width, int height) {
  if (longDouble) return Tier<long double>(pixels, width, height);
  return Tier<double>(pixels, width, height);
}

}  // namespace deep

struct DeepModel::State {
  State(deep::BigReal re, deep::BigReal im, std::size_t pixels, int width, int height,
        bool longDouble)
      : centreRe(std::move(re)),
        centreIm(std::move(im)),
        refIndex(new int[pixels]),
        slot(new std::int32_t[pixels]),
        tier(deep::MakeTier(longDouble, pixels, width, height)) {}

  // Whether pixels in doubt go to the long double rung first: where the primary is double.
  bool LongDoubleRung() const { return std::holds_alternative<deep::Tier<double>>(tier); }

  deep::BigReal centreRe, centreIm;
  std::optional<deep::Reference> ref;  // none until one is picked
  std::unique_ptr<int[]> refIndex;     // m per pixel
  std::unique_ptr<std::int32_t[]> slot;
  deep::AnyTier tier;  // the primary tier: every pixel not in doubt
  deep::Escalation escalation;
  bool offsetsValid = false;  // the tiers' offsets match the view and C
};
