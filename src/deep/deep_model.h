// DeepModel: the escape-time model of MandelModel below the resolution of long double.
// Every pixel is a small delta from one reference orbit kept in MPFR (perturbation), with
// rebasing instead of glitch detection and bivariate linear approximation in Jump.
// Knows SDL only as the paint target; knows nothing of the program or of MandelModel.
#pragma once

#include <SDL.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string>

#include "colour/colouring.h"
#include "colour/gradient.h"
#include "deep/floatexp.h"
#include "model/long_work.h"
#include "palette/palette.h"

namespace deep {
class BigReal;
struct DirectView;
struct PixelArrays;
struct Progress;
}  // namespace deep

// Progress of the long preparation work (nucleus search, reference orbit, BLA table),
// read by another thread while it runs. Setting cancel makes that work stop early; the
// model is then left unprepared and prepares again on its next Prepare, Step or Jump.
using DeepWork = LongWork;

// What the model built for its view, for tests, benchmarks and the window title.
struct DeepStats {
  enum class Reference { kNone, kCentre, kNucleus };
  Reference reference = Reference::kNone;  // kNone until the first preparation
  long long referenceLength = 0;           // highest stored orbit index L
  int period = 0;                          // of a nucleus reference; 0 otherwise
  bool referenceEscaped = false;           // the centre's orbit left the radius at L
  long precisionBits = 0;                  // MPFR bits of the reference orbit
  bool longDoubleDeltas = false;           // the primary deltas: false, double
  // The pixels each tier holds: the primary (deltas of the view's type), long double (those
  // the primary left in doubt), double-double, direct MPFR (those still in doubt).
  long pixelsPrimary = 0;
  long pixelsLongDouble = 0;
  long pixelsDoubleDouble = 0;  // those long double left in doubt, in 106 bits
  long pixelsDirect = 0;
  long long blaNodes = 0;                  // stored BLA nodes (level 1 and up)
  std::size_t referenceBytes = 0;          // the stored orbit in the delta type
  std::size_t blaBytes = 0;                // the BLA table
  std::size_t pixelBytes = 0;              // per-pixel state of the whole picture
};

// The arithmetic that decided a pixel: the primary tier's deltas, or the tier a pixel in
// doubt was recomputed in.
enum class DeepTier : unsigned char { kPrimary, kLongDouble, kDoubleDouble, kDirect };

class DeepModel final {
 public:
  // centerRe / centerIm: decimal strings of any length ("-0.7436438870382335961499...");
  // throws std::invalid_argument (naming the bad text) for anything else, for a span that
  // is not finite and above 0, and for a size outside 1 ... 16384.
  DeepModel(int width, int height, const std::string& centerRe, const std::string& centerIm,
            long double spanRe, long double spanIm);
  // The same view with a centre held in MPFR, taken whole (its value and its bits).
  DeepModel(int width, int height, const deep::BigReal& centerRe, const deep::BigReal& centerIm,
            long double spanRe, long double spanIm);
  // The same with spans at any depth, down to MPFR's exponents: below long double's range
  // the pixels' deltas are rescaled, or carry an exponent of their own.
  DeepModel(int width, int height, const std::string& centerRe, const std::string& centerIm,
            deep::Fx<long double> spanRe, deep::Fx<long double> spanIm);
  DeepModel(int width, int height, const deep::BigReal& centerRe, const deep::BigReal& centerIm,
            deep::Fx<long double> spanRe, deep::Fx<long double> spanIm);
  ~DeepModel();
  DeepModel(const DeepModel&) = delete;
  DeepModel& operator=(const DeepModel&) = delete;

  // Brings every active pixel to the absolute count n (or to its escape); curIter = n.
  void Jump(int n);
  // One pass: every due pixel moves on by one iteration. Returns curIter before the pass.
  int Step();
  // Smallest escape count known or found on the border below limit (up to 2^30); 0 for none.
  int GetVisIter(int limit);
  // Marks every pixel for painting, then ReDraw.
  void Draw(SDL_Surface*& surface);
  // Paints the pixels that are due, clears repaintAll and updates the whole window.
  void ReDraw(SDL_Surface*& surface);
  // Restarts every pixel at count 0 for the current view.
  void Clear();
  // Paints in colouring c from the next repaint on, with the gradient's table for any but
  // the palettes (null: the first built-in gradient). Escape data come for the pixels as
  // they stand. A colouring that needs dW/dc where none is carried brings every pixel back
  // to the current count with it, from count 0: since every count is certified, they come
  // back the same.
  void SetColouring(colour::Colouring c, std::shared_ptr<const colour::GradientTable> table);
  // Moves the view by fractions of its size, carrying the pixels that stay in view.
  void Pan(float dx, float dy);
  // Scales both spans by f about the centre; carries work only for exactly 2 and 0.5.
  void Zoom(float f);
  // The centre as decimal strings with enough digits to come back to this view.
  std::string CenterRe() const;
  std::string CenterIm() const;
  // The centre itself, every bit of it.
  const deep::BigReal& CentreRe() const;
  const deep::BigReal& CentreIm() const;
  // The spans at any depth; spanRe and spanIm hold them rounded to long double.
  deep::Fx<long double> SpanRe() const { return spanReX_; }
  deep::Fx<long double> SpanIm() const { return spanImX_; }

  // Does the long work that Step and Jump up to count n need (reference orbit, BLA table)
  // and reports it through work. May run on another thread while no other member is
  // called. Returns false when work->cancel stopped it. Step and Jump prepare by
  // themselves when this was not called.
  bool Prepare(int n, DeepWork* work);

  // What the current view uses; valid after a preparation.
  DeepStats Stats() const;
  // The tier that holds pixel (x, y) of the current view: the one that decided its count
  // once it escaped, or is carrying it on while it is active.
  DeepTier TierOf(int x, int y) const;
  // A look-ahead limit for GetVisIter that fits the view: the counts of deep views run far
  // past the long double model's 10 000.
  int VisIterLimit() const;

  // Off: Jump makes exact perturbation steps only, so that it equals repeated Steps.
  bool blaEnabled = true;
  // Largest relative size of the dropped square term in a BLA step; read when the table
  // is built. The dropped terms enter every pixel's bound, so a larger value skips more and
  // leaves more pixels in doubt (recomputed in long double, then in MPFR); counts stay
  // certified at any value. 2^-48 was the fastest of 2^-24 ... 2^-53 beside minibrots at
  // 1e-30 (docs/performance.md).
  double blaEpsilon = 0x1p-48;
  // On: deltas in double, rescaled so that no depth leaves their range, with pixels in
  // doubt recomputed in long double. Off: long double deltas for every pixel. Read when a
  // view changes (Clear, Pan, Zoom).
  bool allowDoubleDeltas = true;
  // On: the reference is the view centre, without a nucleus search. Read when a
  // reference is picked (construction, Clear, or a view change that needs a new one).
  bool forceCentreReference = false;

  int width;
  int height;
  int curIter = 0;
  int catchUpIter = 0;
  // The spans in long double, for reading: 0 (or subnormal) below its range, where SpanRe()
  // and SpanIm() hold them. Pan and Zoom keep them in step.
  long double spanRe;
  long double spanIm;
  // Per pixel, row-major, with the meaning they have in MandelModel.
  std::unique_ptr<int[]> pixIter;
  std::unique_ptr<unsigned char[]> active;
  std::unique_ptr<unsigned char[]> needsPaint;
  bool repaintAll = false;
  std::unique_ptr<PaletteFunc[]> palettes;
  PaletteFunc colorFunc;
  int colorID;
  int paletteCount;
  colour::Colouring colouring = colour::Colouring::kPalette;
  std::shared_ptr<const colour::GradientTable> gradient;  // null while the palettes paint
  // Per pixel, while the colouring needs them (else null): the escape data of every
  // escaped pixel (colour/escape.h), NaN for the others.
  std::unique_ptr<float[]> nuFrac;
  std::unique_ptr<float[]> log2Distance;
  // The lowest count of a pixel with escape data (INT_MAX for none): where the bands start.
  int bandBase = INT_MAX;
  // Above 0: the bands start at this count instead, whatever the pixels' counts, so that
  // the tiles of one picture paint alike.
  int bandBaseGiven = 0;

 private:
  struct State;
  // Throws std::invalid_argument for a size or span the model cannot take.
  void CheckView() const;
  // The spans, and their long double copies.
  void SetSpans(deep::Fx<long double> re, deep::Fx<long double> im);
  // Allocates the pixels and clears them for this centre.
  void Start(const deep::BigReal& centerRe, const deep::BigReal& centerIm);
  deep::PixelArrays Pixels();
  deep::Fx<long double> Spacing() const;
  // Count pixels from begin back to the start: z = 0, m = 0, count 0, active.
  void ResetPixels(long begin, long count);
  // After any change of the view: the centre keeps enough bits, the offsets are due, and
  // the reference goes when the delta type changes or the view has left its reach.
  void ViewChanged();
  // Escaped pixels keep their counts; the reference, the orbit and the table go, and the
  // deltas move to long double (or double).
  void DropReference(bool longDouble);
  // Everything a sweep up to count target needs: a reference, its precision, the offsets,
  // the orbit to min(end, target) and, when asked, a table that fits all three.
  bool Ensure(long long target, bool withBla, const deep::Progress& progress);
  // The same C at more bits: every pixel's delta and index stay meaningful.
  bool RaisePrecision(const deep::Progress& progress);
  // What the direct tier needs to form a pixel's parameter.
  deep::DirectView Direct() const;
  // After a sweep: every active pixel's present iterate tested, certified, so that a pixel
  // outside the radius is marked escaped by the model and never by painting; then the
  // escape data of the pixels that escaped.
  void Settle();
  void FinishEscapes();
  int LowestWithData() const;
  // Painting in the palettes and in the colourings.
  void PaintPalettes(Uint32* pixels, int pitchWords, SDL_PixelFormat* format);
  void PaintColoured(Uint32* pixels, int pitchWords);
  int paintedBase_ = INT_MAX;  // the bandBase the picture was last painted with
  deep::Fx<long double> spanReX_;
  deep::Fx<long double> spanImX_;
  std::unique_ptr<State> state_;
};
