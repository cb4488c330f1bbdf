// Tiers of the deep model: what one delta type T (double or x87 long double) needs to
// compute a view (the orbit rounded into T, its certified BLA table, the grid's offsets),
// and the primary tier that holds every pixel of the view in that type with its bound.
// The model picks the primary type per view and visits it; pixels in doubt go on in the
// escalation's tiers (escalation.h). Nothing here picks.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "deep/big_real.h"
#include "deep/cert_bla.h"
#include "deep/certified.h"
#include "deep/floatexp.h"
#include "deep/orbit_copy.h"
#include "palette/palette.h"

namespace deep {

// What colouring needs of a pixel where it stopped: its full iterate W and dW/dc =
// (dr + i di) 2^dExp (zero where none is carried).
struct PixelState {
  long double wr, wi;
  long double dr, di;
  std::int64_t dExp;
};

// The per-pixel arrays that every tier shares, owned by the model (row-major).
struct PixelArrays {
  int* refIndex;  // m: steps since the pixel's last rebase
  unsigned char* active;
  int* pixIter;
  unsigned char* needsPaint;
  std::int32_t* slot;  // -1: the primary tier holds the pixel; else its escalation entry
  int width;
  int height;
  long Count() const { return static_cast<long>(width) * height; }
};

// A slot value: the pixel fell in doubt in the sweep now running and waits for its entry.
inline constexpr std::int32_t kPendingSlot = -2;

// Where a repaint goes, and what it paints.
struct PaintJob {
  Uint32* pixels;
  int pitchWords;
  SDL_PixelFormat* format;
  PaletteFunc palette;
  int curIter;
  bool repaintAll;
};

// The view's geometry as the offsets are formed from it: (centre - C) per axis in MPFR,
// the spans and the sizes.
struct OffsetGrid {
  const BigReal& offRe;
  const BigReal& offIm;
  Fx<long double> spanRe;
  Fx<long double> spanIm;
  int width;
  int height;
  mpfr_prec_t prec;
};

// What a type T needs to compute the view's pixels.
template <typename T>
struct TypeData {
  OrbitCopy<T> orbit;
  CertBla<T> bla;
  // d per column (real part) and per row (imaginary part): mantissa and exponent.
  std::vector<T> dRe, dIm;
  std::vector<std::int64_t> dReExp, dImExp;
  FloatExp dMax;  // largest |d| of the grid

  // d = (centre - C) + span * (offset / size) per column and row, formed at prec bits and
  // rounded once; sets dMax.
  void FormOffsets(const OffsetGrid& grid);
  PixelOffset<T> OffsetOf(int x, int y) const;
  // Whether pixel (x, y) in state p escapes, certainly, at its present iterate on ref (the
  // orbit's view); false in doubt and at a special index (whose own step tests it).
  bool EscapesNow(const CertRef<T>& ref, const CertPixel<T>& p, int x, int y) const;
  // Whether the table serves the current orbit, tolerance and offsets.
  bool BlaFits(double epsilon) const;
  // Builds the table for twice the offsets in use, so that small pans keep it.
  void BuildBla(double epsilon);
  // Takes the orbit of a new reference (or of the same at more bits); the table goes.
  void UseOrbit(OrbitCopy<T>&& fresh);

 private:
  bool blaBuilt_ = false;
  double blaEpsilon_ = 0;
  FloatExp blaDMax_;
};

// Whether a view's primary deltas are long double: only when double is not allowed (and
// where long double is wider than double). Rescaling makes double serve at every depth.
bool LongDoubleDeltasFor(bool allowDouble);

// Every pixel of the view in T: z = w 2^scale and the bound E.
template <typename T>
class Tier {
 public:
  Tier(std::size_t pixels, int width, int height);
  Tier(Tier&&) noexcept = default;
  Tier& operator=(Tier&&) noexcept = default;

  std::unique_ptr<T[]> wRe, wIm, bound;
  std::unique_ptr<std::int32_t[]> scale;
  // dW/dc per pixel as CertPixel holds it, while a colouring needs it (else null).
  std::unique_ptr<T[]> dzRe, dzIm;
  TypeData<T> data;

  // Pixels from begin back to z = 0 at count 0 (their scale follows their d).
  void ResetDeltas(long begin, long count);
  // Starts or stops carrying dW/dc (0 for every pixel when it starts).
  void CarryDerivative(bool on);
  bool CarriesDerivative() const { return dzRe != nullptr; }
  // One pass of Step / Jump's work for the primary pixels due; a pixel found in doubt gets
  // kPendingSlot and stays as it was. Returns how many fell in doubt.
  long Step(const PixelArrays& px, int curIter);
  long Jump(const PixelArrays& px, int n, bool useBla);
  // The escape test of every active primary pixel at its present iterate, without a step:
  // a certain escape is marked (at the pixel's count), anything else left for the next
  // sweep.
  void Settle(const PixelArrays& px) const;
  // found[j] = the count at which sample (xs[j], ys[j]) escapes below bound, else bound
  // (doubt counts as an escape there: the look-ahead only paces the loop).
  void LookAhead(const PixelArrays& px, const std::vector<int>& xs, const std::vector<int>& ys,
                 int bound, bool useBla, std::vector<int>& found) const;
  // The full iterate Z_m + z of primary pixel i, rounded to long double.
  void FullIterate(const PixelArrays& px, long i, long double& re, long double& im) const;
  // Its iterate and dW/dc = dz 2^(scale - d.e), for colouring.
  PixelState StateOf(const PixelArrays& px, long i) const;

  // Before the reference or the type changes: escaped pixels keep their count and final
  // iterate, re-expressed against Z_0 = 0 (valid for any reference), in `to` (which may be
  // this tier); active ones start again.
  template <typename To>
  void Retire(Tier<To>& to, const PixelArrays& px) const;

  CertPixel<T> Load(const PixelArrays& px, long i) const;
  void Store(const PixelArrays& px, long i, const CertPixel<T>& p);

 private:
  int width_;
  int height_;
};

// The primary tier in use: one per view.
using AnyTier = std::variant<Tier<double>, Tier<long double>>;

extern template struct TypeData<double>;
extern template struct TypeData<long double>;
extern template struct TypeData<DoubleDouble>;
extern template class Tier<double>;
extern template class Tier<long double>;

}  // namespace deep
