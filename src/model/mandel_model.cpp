// MandelModel<T>: lifecycle, iteration sweeps, the visible-iteration query and painting.
// The hot loops live in kernels.h; this file keeps the bookkeeping.
#include "model/mandel_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "colour/gradient_set.h"
#include "model/bookkeeping.h"
#include "model/colour_paint.h"
#include "model/derivative_row.h"
#include "model/escaped_values.h"
#include "model/kernels.h"
#include "model/lane_set.h"
#include "model/paint_kernels.h"
#include "model/row_partition.h"
#include "model/view_geometry.h"
#if !MANDEL_REFERENCE_KERNELS
#include "model/fast_kernels.h"
#endif

// Allocates the per-pixel arrays, one coordinate per column and one per row. The colouring arrays
// stay null, because the palettes paint until SetColouring asks for escape data, and ResetPixels
// and Step take that null as the sign to skip them. Width and height must be at least 1, since
// ComputeCoordinates divides by both.
template <typename T>
MandelModel<T>::MandelModel(int width_, int height_, long double centerRe_, long double centerIm_,
                            long double spanRe_, long double spanIm_)
    : width(width_), height(height_) {
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  zRe.reset(new T[n]);
  zIm.reset(new T[n]);
  colRe.reset(new T[static_cast<std::size_t>(width)]);
  rowIm.reset(new T[static_cast<std::size_t>(height)]);
  pixIter.reset(new int[n]);
  active.reset(new unsigned char[n]);
  needsPaint.reset(new unsigned char[n]);
  centerRe = centerRe_;
  centerIm = centerIm_;
  spanRe = spanRe_;
  spanIm = spanIm_;
  radius = 2;
  radiusSq = 4;
  bookkeeping::InstallPalettes(*this);
  colouring = colour::Colouring::kPalette;
  repaintAll = false;
  // Equal to the bandBase that Clear sets, so a first coloured paint sees no change of base until
  // some pixel has escape data.
  paintedBase_ = INT_MAX;
  // Last, because it computes coordinates from the centre and spans set above and fills the
  // arrays, which new T[n] leaves uninitialised.
  Clear();
}

template <typename T>
MandelModel<T>::~MandelModel() = default;

// Puts the pixels begin to begin + count - 1 back to z = 0 at count 0, active again. Paint flags
// are left to the caller.
template <typename T>
void MandelModel<T>::ResetPixels(int begin, int count) {
  std::fill_n(zRe.get() + begin, count, T(0));
  std::fill_n(zIm.get() + begin, count, T(0));
  std::fill_n(active.get() + begin, count, static_cast<unsigned char>(1));
  std::fill_n(pixIter.get() + begin, count, 0);
  if (nuFrac) {
    // NaN is the mark for "no escape data"; LowestWithData skips such pixels.
    std::fill_n(nuFrac.get() + begin, count, NAN);
    std::fill_n(log2Distance.get() + begin, count, NAN);
  }
  if (dzRe) {
    std::fill_n(dzRe.get() + begin, count, T(0));
    std::fill_n(dzIm.get() + begin, count, T(0));
  }
}

template <typename T>
void MandelModel<T>::MarkAllForPaint() {
  std::fill_n(needsPaint.get(), PixelCount(), static_cast<unsigned char>(1));
}

// Offsets are whole pixels from the centre pixel, scaled in long double, then rounded to T.
template <typename T>
void MandelModel<T>::ComputeCoordinates() {
  // The centre lies exactly on row height / 2, with integer division: a height of 4 gives offsets
  // -2, -1, 0, 1, and a height of 5 gives -2 to 2.
  for (int y = 0; y < height; ++y)
    rowIm[y] = static_cast<T>(centerIm + spanIm * static_cast<long double>(y - height / 2) /
                                             static_cast<long double>(height));
  for (int x = 0; x < width; ++x)
    colRe[x] = static_cast<T>(centerRe + spanRe * static_cast<long double>(x - width / 2) /
                                             static_cast<long double>(width));
}

// Starts the current view again from count 0. Colouring, palettes and allocated arrays are kept;
// coordinates are recomputed, so a changed centre or span takes effect here.
template <typename T>
void MandelModel<T>::Clear() {
  catchUpIter = 0;
  curIter = 0;
  bandBase = INT_MAX;
  ResetPixels(0, PixelCount());
  MarkAllForPaint();
  ComputeCoordinates();
}

// Hands the kernel one RowState per row. Its pointers lead straight into the model's arrays, so
// the kernel's writes are the result, and no two rows share a pixel.
template <typename T>
template <typename Kernel>
void MandelModel<T>::SweepRows(Kernel&& kernel) {
  ForEachRow(height, [&](int y) {
    const int i = y * width;
    kernel(kernels::RowState<T>{zRe.get() + i, zIm.get() + i, active.get() + i, pixIter.get() + i,
                                colRe.get(), rowIm[y], width});
  });
}

// Needs nuFrac, log2Distance and rowLowest_ allocated; dz/dc is optional and passed as null when
// absent.
template <typename T>
template <typename Kernel>
void MandelModel<T>::SweepColourRows(Kernel&& kernel) {
  const bool dz = dzRe != nullptr;
  ForEachRow(height, [&](int y) {
    const int i = y * width;
    int lowest = INT_MAX;
    kernel(kernels::RowState<T>{zRe.get() + i, zIm.get() + i, active.get() + i, pixIter.get() + i,
                                colRe.get(), rowIm[y], width},
           kernels::ColourRow<T>{dz ? dzRe.get() + i : nullptr, dz ? dzIm.get() + i : nullptr,
                                 nuFrac.get() + i, log2Distance.get() + i, dz},
           lowest);
    // Each row writes only its own slot, so rows need no shared minimum while the sweep runs.
    rowLowest_[y] = lowest;
  });
  // Can only lower bandBase: from 40, rows reporting 37, INT_MAX (nothing found) and 52 give 37.
  // Raising it takes LowestWithData or Clear.
  for (int y = 0; y < height; ++y) bandBase = std::min(bandBase, rowLowest_[y]);
}

template <typename T>
int MandelModel<T>::LowestWithData() const {
  int lowest = INT_MAX;
  const int n = PixelCount();
  for (int i = 0; i < n; ++i)
    if (!std::isnan(nuFrac[i])) lowest = std::min(lowest, pixIter[i]);
  return lowest;
}

template <typename T>
int MandelModel<T>::Step() {
  const int cur = curIter;
  const T rsq = radiusSq;
  if (nuFrac) {
    SweepColourRows([=](const kernels::RowState<T>& row, const kernels::ColourRow<T>& c,
                        int& lowest) { kernels::StepRowColour(row, c, cur, rsq, lowest); });
  } else {
    SweepRows([=](const kernels::RowState<T>& row) { kernels::StepRow(row, cur, rsq); });
  }
  // Compared before curIter moves on: with catchUpIter 10 the pass at curIter 9 keeps it, and the
  // pass at 10 resets it to 0.
  if (!(catchUpIter > curIter)) catchUpIter = 0;
  return curIter++;
}

// With dz/dc the one-chain kernel of derivative_row.h; otherwise the kernels of the
// palettes, followed (when escape data are kept) by the data of the pixels that escaped.
template <typename T>
void MandelModel<T>::Jump(int n) {
  const T rsq = radiusSq;
  if (dzRe) {
    SweepColourRows([=](const kernels::RowState<T>& row, const kernels::ColourRow<T>& c,
                        int& lowest) { kernels::JumpRowDz(row, c, n, rsq, lowest); });
    curIter = n;
    return;
  }
  // Test-free blocks may run only below the lowest escape count found. With n = 500 and a result
  // of 120, a pixel at count 0 runs seven blocks to 112, as an eighth would pass 120. A result of
  // 0 (no escape found below 10000) leaves no room for blocks. The query must precede the sweep,
  // as it reads the state the sweep changes.
  const int b = std::min(n, GetVisIter(10000));
  auto jump = [=](const kernels::RowState<T>& row) {
#if MANDEL_REFERENCE_KERNELS
    kernels::JumpRow(row, n, b, rsq);
#else
    kernels::FastJumpRow(row, n, b, rsq);
#endif
  };
  if (nuFrac) {
    SweepColourRows(
        [=](const kernels::RowState<T>& row, const kernels::ColourRow<T>& c, int& lowest) {
          // The row must reach n first: FinishRow derives the escape data from the iterates that
          // the jump leaves behind.
          jump(row);
          kernels::FinishRow(row, c, rsq, lowest);
        });
  } else {
    SweepRows(jump);
  }
  curIter = n;
}

template <typename T>
void MandelModel<T>::SetColouring(colour::Colouring c,
                                  std::shared_ptr<const colour::GradientTable> table) {
  colouring = c;
  if (!colour::NeedsEscapeData(c)) {
    gradient.reset();
    dzRe.reset();
    dzIm.reset();
    nuFrac.reset();
    log2Distance.reset();
    rowLowest_.reset();
    return;
  }
  gradient = table ? std::move(table) : colour::BuiltInTables()[0];
  const std::size_t n = static_cast<std::size_t>(PixelCount());
  // Taken before the allocation below, which would make the test false.
  const bool fresh = !nuFrac;
  if (fresh) {
    nuFrac.reset(new float[n]);
    log2Distance.reset(new float[n]);
    rowLowest_.reset(new int[static_cast<std::size_t>(height)]);
    std::fill_n(nuFrac.get(), n, NAN);
    std::fill_n(log2Distance.get(), n, NAN);
  }
  const T rsq = radiusSq;
  // dzRe has to be set before the sweep, since SweepColourRows decides from it whether to pass the
  // dz/dc arrays.
  if (colour::NeedsDerivative(c) && !dzRe) {
    // Every pixel's data afresh, with its distance.
    dzRe.reset(new T[n]);
    dzIm.reset(new T[n]);
    SweepColourRows([=](const kernels::RowState<T>& row, const kernels::ColourRow<T>& cr,
                        int& lowest) { kernels::DerivativesOfRow(row, cr, rsq, lowest); });
  } else {
    // Dropping dz/dc also sends later Jumps back to the block kernels. Escape data already held
    // stay valid and are not computed again.
    if (!colour::NeedsDerivative(c)) {
      dzRe.reset();
      dzIm.reset();
    }
    if (fresh)
      SweepColourRows([=](const kernels::RowState<T>& row, const kernels::ColourRow<T>& cr,
                          int& lowest) { kernels::FinishRow(row, cr, rsq, lowest); });
  }
  // A full scan, because the sweeps above only lower bandBase, and palette sweeps do not maintain
  // it at all.
  bandBase = LowestWithData();
}

// The border sample is gathered in small batches on the stack, so the query allocates
// nothing; the result is the minimum over the samples, whatever the batching.
template <typename T>
int MandelModel<T>::GetVisIter(int limit) {
  int best = limit;
  const int n = PixelCount();
  // Besides giving a first bound, this makes inactive border pixels harmless below: best is then
  // at most their count, and the look-ahead takes only samples with a count below best.
  for (int i = 0; i < n; ++i)
    if (!active[i] && pixIter[i] < best) best = pixIter[i];

  constexpr int kBatch = 64;
  lanes::Sample<T> batch[kBatch];
  int count = 0;
  auto flush = [&] {
#if MANDEL_REFERENCE_KERNELS
    for (int s = 0; s < count; ++s) {
      const lanes::Sample<T>& p = batch[s];
      best = kernels::LookAhead(p.zr, p.zi, p.k, p.cr, p.ci, best, radiusSq);
    }
#else
    // Each batch starts from the bound the last one reached, so later batches have fewer steps to
    // run.
    best = kernels::FastLookAhead(batch, count, best, radiusSq);
#endif
    count = 0;
  };
  geometry::ForEachBorderSample(width, height, [&](int x, int y) {
    const int i = y * width + x;
    batch[count++] = {zRe[i], zIm[i], colRe[x], rowIm[y], pixIter[i]};
    if (count == kBatch) flush();
  });
  // The remainder of fewer than 64 samples, possibly none.
  flush();
  // An unchanged bound means nothing was found. With limit 10000, a known escape at 730 and a
  // sample escaping at 412 give 412; with neither the answer is 0.
  return best == limit ? 0 : best;
}

template <typename T>
void MandelModel<T>::Draw(SDL_Surface*& surface) {
  MarkAllForPaint();
  ReDraw(surface);
}

// A repaint with a band base other than the last one's repaints every pixel: the escaped
// ones painted before have moved to other bands.
template <typename T>
void MandelModel<T>::PaintColoured(Uint32* pixels, int pitchWords) {
  bool all = repaintAll;
  if (bandBase != paintedBase_) {
    paintedBase_ = bandBase;
    MarkAllForPaint();
    all = true;
  }
  colour::PaintParams params;
  params.colouring = colouring;
  params.table = gradient.get();
  // A given base wins; otherwise the lowest count with data, or 0 while no pixel has any.
  params.bandBase = bandBaseGiven > 0 ? bandBaseGiven : bandBase == INT_MAX ? 0 : bandBase;
  params.log2Spacing =
      static_cast<float>(std::log2(geometry::Spacing(width, height, spanRe, spanIm)));
  const int cur = curIter;
  const T rsq = radiusSq;
  ForEachRow(height, [&](int y) {
    const int i = y * width;
    kernels::PaintColouredRow(
        zRe.get() + i, zIm.get() + i, pixIter.get() + i, active.get() + i, needsPaint.get() + i,
        nuFrac.get() + i, log2Distance.get() + i, width, cur, all, rsq, params,
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchWords));
  });
}

template <typename T>
void MandelModel<T>::PaintInto(Uint32* pixels, int pitchWords, SDL_PixelFormat* format) {
  // The gradient colourings write their words without the surface's format; only the palettes take
  // it.
  if (colouring != colour::Colouring::kPalette) return PaintColoured(pixels, pitchWords);
  const PaletteFunc palette = colorFunc;
  const int cur = curIter;
  const bool all = repaintAll;
  const T r = radius;
  const T rsq = radiusSq;
  const float* values = kernels::EscapedValueTable();
  ForEachRow(height, [&](int y) {
    const int i = y * width;
    kernels::PaintRowBatched(
        zRe.get() + i, zIm.get() + i, pixIter.get() + i, active.get() + i, needsPaint.get() + i,
        width, cur, all, r, rsq, values, palette, format,
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchWords));
  });
}

// A surface that cannot be locked is left alone with every flag intact, so the next
// ReDraw paints what this one could not.
template <typename T>
void MandelModel<T>::ReDraw(SDL_Surface*& surface) {
  if (SDL_LockSurface(surface) < 0) return;
  // The pitch is in bytes and the painters count 32-bit words, so the surface must have 4 bytes
  // per pixel. A padded row of 2576 bytes makes a step of 644 words, even if only 640 are visible.
  PaintInto(static_cast<Uint32*>(surface->pixels), surface->pitch / 4, surface->format);
  repaintAll = false;
  SDL_UnlockSurface(surface);
  // After the unlock, since SDL does not allow an update of a locked surface.
  SDL_UpdateRect(surface, 0, 0, 0, 0);
}

// These match the extern template declarations in the header. The member definitions are visible
// only here, so another scalar type needs a line in both places or it will not link.
template class MandelModel<float>;
template class MandelModel<double>;
template class MandelModel<long double>;
