// Tier<T>: everything of the deep model that lives in one delta type T (double or x87 long
// double): the pixels' deltas, the offsets of the grid, the reference orbit rounded into T
// and its BLA table, and the sweeps that step, jump, look ahead and paint in that type.
// The model picks one tier per view and visits it; nothing here picks.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "deep/big_real.h"
#include "deep/bla.h"
#include "deep/perturb_kernels.h"
#include "deep/reference.h"
#include "palette/palette.h"

namespace deep {

// The per-pixel arrays that every tier shares, owned by the model (row-major).
struct PixelArrays {
  int* refIndex;  // m: steps since the pixel's last rebase
  unsigned char* active;
  int* pixIter;
  unsigned char* needsPaint;
  int width;
  int height;
  long Count() const { return static_cast<long>(width) * height; }
};

// Where a repaint goes, and what it paints.
struct PaintJob {
  Uint32* pixels;
  int pitchWords;
  SDL_PixelFormat* format;
  PaletteFunc palette;
  int curIter;
  bool repaintAll;
};

// Whether the view's deltas need long double: below double's range, or always unless double
// is allowed (and only where long double is wider than double).
bool LongDoubleDeltasFor(long double spacing, bool allowDouble);

// The reference orbit rounded into T as it grows, Z_0 ... Z_L, in split parts for gathers.
template <typename T>
struct OrbitCopy final : OrbitSink {
  std::vector<T> re, im;
  void Reserve(std::size_t entries) override;
  void Append(mpfr_srcptr zr, mpfr_srcptr zi) override;
  RefView<T> View() const {
    return {re.data(), im.data(), static_cast<long long>(re.size()) - 1};
  }
  bool Empty() const { return re.empty(); }
  std::size_t Bytes() const { return (re.capacity() + im.capacity()) * sizeof(T); }
};

template <typename T>
class Tier {
 public:
  Tier(std::size_t pixels, int width, int height);
  Tier(Tier&&) noexcept = default;
  Tier& operator=(Tier&&) noexcept = default;

  // z per pixel; d per column (real part) and per row (imaginary part).
  std::unique_ptr<T[]> zRe, zIm, dRe, dIm;
  long double dMax = 0;  // largest |d| of the grid
  // The reference orbit rounded into T, and the BLA table over it.
  OrbitCopy<T> orbit;
  BlaTable<T> bla;

  // z = 0 for count pixels from begin.
  void ResetDeltas(long begin, long count);
  // Takes the orbit of a new reference (or of the same one at more bits); the table goes.
  void UseOrbit(OrbitCopy<T>&& fresh);

  // d = (centre - C) + span * (offset / size) per column and row, formed at prec bits and
  // rounded once; sets dMax.
  void FormOffsets(const BigReal& offRe, const BigReal& offIm, long double spanRe,
                   long double spanIm, mpfr_prec_t prec);
  // Whether the table serves the current orbit, tolerance and offsets.
  bool BlaFits(double epsilon) const;
  // Builds the table for twice the offsets in use, so that small pans keep it.
  void BuildBla(double epsilon);

  void Step(const PixelArrays& px, int curIter) const;
  void Jump(const PixelArrays& px, int n, bool useBla) const;
  // found[j] = the count at which sample (xs[j], ys[j]) escapes below bound, else bound.
  void LookAhead(const PixelArrays& px, const std::vector<int>& xs, const std::vector<int>& ys,
                 int bound, bool useBla, std::vector<int>& found) const;
  void Paint(const PixelArrays& px, const PaintJob& job) const;

  // Before the reference or the delta type changes: escaped pixels keep their count and
  // final iterate, re-expressed against Z_0 = 0 (valid for any reference), in `to` (which
  // may be this tier); active ones start again.
  template <typename To>
  void Retire(Tier<To>& to, const PixelArrays& px) const;

 private:
  DeepRow<T> RowOf(const PixelArrays& px, int y) const;
  int width_;
  int height_;
  bool blaBuilt_ = false;
  double blaEpsilon_ = 0;
  long double blaDMax_ = 0;
};

// The tier in use: one per view, chosen by LongDoubleDeltasFor.
using AnyTier = std::variant<Tier<double>, Tier<long double>>;

extern template class Tier<double>;
extern template class Tier<long double>;

}  // namespace deep
