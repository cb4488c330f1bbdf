// The escalation of pixels in doubt: each is recomputed from its start with long double
// deltas and their bound (when the primary tier is double), one still in doubt with
// double-double deltas (106 bits, in double's range), and one in doubt even there directly
// in MPFR at the oracle's precision. So every count shown is certified: the tier changes
// which arithmetic decided a count, never the count. Entries are few; they live in a list
// that the pixels' slots point into.
#pragma once

#include <memory>
#include <vector>

#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "deep/mpfr_pixel.h"
#include "deep/tier.h"

namespace deep {

// Where the direct tier takes a pixel's parameter from: c = centre + span (offset / size).
struct DirectView {
  const BigReal& centreRe;
  const BigReal& centreIm;
  Fx<long double> spanRe;
  Fx<long double> spanIm;
  mpfr_prec_t bits;
};

// How many pixels each tier decided, for the benchmarks and the tests.
struct TierShares {
  long primary = 0;
  long longDouble = 0;
  long doubleDouble = 0;
  long direct = 0;
};

class Escalation {
 public:
  // The wider tiers' data (orbit copies, tables, offsets), grown beside the primary's.
  TypeData<long double> ld;
  TypeData<DoubleDouble> dd;
  // Whether entries admitted from now on carry dW/dc.
  void CarryDerivative(bool on) { withDerivative_ = on; }

  // Takes the pixels a sweep left pending: an entry each, from count 0, to be brought to
  // `target` (Step: one past the count the pixel had; Jump: n). withLongDouble: the long
  // double rung comes first (the primary is double).
  void Admit(const PixelArrays& px, int stepTarget, int jumpTarget, bool withLongDouble);
  // Step's pass over the entries: each due one (active, count <= curIter) is to move on by
  // one (Advance makes the move).
  void DueOneMore(const PixelArrays& px, int curIter);
  // Brings every active entry to its target: long double entries first (those in doubt
  // move to the direct tier), then the direct ones.
  void Advance(const PixelArrays& px, bool useBla, const DirectView& view);
  void Jump(const PixelArrays& px, int n, bool useBla, const DirectView& view);
  // The escape test of every active entry at its present iterate, without a step (as
  // Tier::Settle).
  void Settle(const PixelArrays& px) const;

  // The full iterate of the pixel an entry holds, for painting.
  void FullIterate(std::int32_t slot, long double& re, long double& im) const;
  // Its iterate and derivative, for colouring; px names the entry's pixel's offset.
  PixelState StateOf(std::int32_t slot, const PixelArrays& px) const;
  // After pixels moved (a pan or zoom): entries no slot names go, the others are renumbered.
  void Compact(const PixelArrays& px);
  // Before the reference changes: escaped entries keep their iterate against Z_0 = 0;
  // active ones leave, their pixels start again in the primary tier.
  void Retire(const PixelArrays& px);
  void Clear() { entries_.clear(); }

  TierShares Shares(const PixelArrays& px) const;
  // The tier of the entry in this slot.
  DeepTier TierOf(std::int32_t slot) const;
  std::size_t Count() const { return entries_.size(); }

 private:
  enum class Rung : unsigned char { kLongDouble, kDoubleDouble, kDirect };
  struct Entry {
    long pixel;
    int target;
    Rung rung;
    CertPixel<long double> ld;
    CertPixel<DoubleDouble> dd;
    std::unique_ptr<MpfrPixel> mpfr;
    bool derivative;  // the entry carries dW/dc
  };
  // One wider rung's sweep: its entries that are due, to their targets; those in doubt
  // climb to the next rung, from their start.
  template <typename T>
  void AdvanceRung(const PixelArrays& px, Rung rung, TypeData<T>& data, bool useBla);
  void AdvanceDirect(const PixelArrays& px, const DirectView& view);
  std::unique_ptr<MpfrPixel> DirectPixel(const PixelArrays& px, long pixel,
                                         const DirectView& view) const;
  // A double-double entry's full iterate Z_m + z.
  CFx<DoubleDouble> DoubleDoubleIterate(const Entry& e) const;

  bool withDerivative_ = false;
  std::vector<Entry> entries_;
};

}  // namespace deep
