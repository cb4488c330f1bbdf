// MandelModel<T>: lifecycle, iteration sweeps, the visible-iteration query and painting.
// The hot loops live in kernels.h; this file keeps the bookkeeping.
#include "model/mandel_model.h"

#include <algorithm>
#include <cstring>

#include "model/bookkeeping.h"
#include "model/escaped_values.h"
#include "model/kernels.h"
#include "model/lane_set.h"
#include "model/paint_kernels.h"
#include "model/row_partition.h"
#include "model/view_geometry.h"
#if !MANDEL_REFERENCE_KERNELS
#include "model/fast_kernels.h"
#endif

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
  repaintAll = false;
  Clear();
}

template <typename T>
MandelModel<T>::~MandelModel() = default;

template <typename T>
void MandelModel<T>::ResetPixels(int begin, int count) {
  std::fill_n(zRe.get() + begin, count, T(0));
  std::fill_n(zIm.get() + begin, count, T(0));
  std::fill_n(active.get() + begin, count, static_cast<unsigned char>(1));
  std::fill_n(pixIter.get() + begin, count, 0);
}

template <typename T>
void MandelModel<T>::MarkAllForPaint() {
  std::fill_n(needsPaint.get(), PixelCount(), static_cast<unsigned char>(1));
}

// Offsets are whole pixels from the centre pixel, scaled in long double, then rounded to T.
template <typename T>
void MandelModel<T>::ComputeCoordinates() {
  for (int y = 0; y < height; ++y)
    rowIm[y] = static_cast<T>(centerIm + spanIm * static_cast<long double>(y - height / 2) /
                                             static_cast<long double>(height));
  for (int x = 0; x < width; ++x)
    colRe[x] = static_cast<T>(centerRe + spanRe * static_cast<long double>(x - width / 2) /
                                             static_cast<long double>(width));
}

template <typename T>
void MandelModel<T>::Clear() {
  catchUpIter = 0;
  curIter = 0;
  ResetPixels(0, PixelCount());
  MarkAllForPaint();
  ComputeCoordinates();
}

template <typename T>
template <typename Kernel>
void MandelModel<T>::SweepRows(Kernel&& kernel) {
  ForEachRow(height, [&](int y) {
    const int i = y * width;
    kernel(kernels::RowState<T>{zRe.get() + i, zIm.get() + i, active.get() + i, pixIter.get() + i,
                                colRe.get(), rowIm[y], width});
  });
}

template <typename T>
int MandelModel<T>::Step() {
  const int cur = curIter;
  const T rsq = radiusSq;
  SweepRows([=](const kernels::RowState<T>& row) { kernels::StepRow(row, cur, rsq); });
  if (!(catchUpIter > curIter)) catchUpIter = 0;
  return curIter++;
}

template <typename T>
void MandelModel<T>::Jump(int n) {
  const int b = std::min(n, GetVisIter(10000));
  const T rsq = radiusSq;
  SweepRows([=](const kernels::RowState<T>& row) {
#if MANDEL_REFERENCE_KERNELS
    kernels::JumpRow(row, n, b, rsq);
#else
    kernels::FastJumpRow(row, n, b, rsq);
#endif
  });
  curIter = n;
}

// The border sample is gathered in small batches on the stack, so the query allocates
// nothing; the result is the minimum over the samples, whatever the batching.
template <typename T>
int MandelModel<T>::GetVisIter(int limit) {
  int best = limit;
  const int n = PixelCount();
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
    best = kernels::FastLookAhead(batch, count, best, radiusSq);
#endif
    count = 0;
  };
  geometry::ForEachBorderSample(width, height, [&](int x, int y) {
    const int i = y * width + x;
    batch[count++] = {zRe[i], zIm[i], colRe[x], rowIm[y], pixIter[i]};
    if (count == kBatch) flush();
  });
  flush();
  return best == limit ? 0 : best;
}

template <typename T>
void MandelModel<T>::Draw(SDL_Surface*& surface) {
  MarkAllForPaint();
  ReDraw(surface);
}

template <typename T>
void MandelModel<T>::PaintInto(Uint32* pixels, int pitchWords, SDL_PixelFormat* format) {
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
  PaintInto(static_cast<Uint32*>(surface->pixels), surface->pitch / 4, surface->format);
  repaintAll = false;
  SDL_UnlockSurface(surface);
  SDL_UpdateRect(surface, 0, 0, 0, 0);
}

template class MandelModel<float>;
template class MandelModel<double>;
template class MandelModel<long double>;
