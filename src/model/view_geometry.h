// Picture geometry that every model of a view shares: the pixel spacing, where the border
// sample of the visible-iteration query lies, and which pixels a whole-pixel pan carries.
// Plain numbers only; no model, no OpenMP.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace geometry {

// The pixel spacing of a view: the smaller of its pixels' width and height.
inline long double Spacing(int width, int height, long double spanRe, long double spanIm) {
  return std::min(spanRe / width, spanIm / height);
}

// Calls sample(x, y) for each pixel of the border sample, in this order: every eighth
// pixel of the top row and its last one, the first and last pixel of every eighth row
// in between, then the bottom row like the top (only when there are at least 9 rows).
template <typename Fn>
void ForEachBorderSample(int width, int height, Fn&& sample) {
  auto fullRow = [&](int y) {
    for (int x = 0; x < width; x += 8) sample(x, y);
    if ((width - 1) % 8 != 0) sample(width - 1, y);
  };
  fullRow(0);
  for (int y = 8; y < height - 1; y += 8) {
    sample(0, y);
    if (width > 1) sample(width - 1, y);
  }
  if (height >= 9) fullRow(height - 1);
}

// A pan by the fractions dx, dy of the view, in whole pixels: the pixel counts sx, sy
// and the fractions fx, fy by which the centre moves (span times fraction). A
// non-finite fraction does not move the view at all.
struct PanStep {
  long double sx;  // whole pixels, truncated toward zero; may exceed the picture
  long double sy;
  float fx;
  float fy;
  // Whether the move leaves nothing of the old picture in view.
  bool ClearsAll(int width, int height) const {
    return std::fabs(sx) >= width || std::fabs(sy) >= height;
  }
};

inline PanStep PanStepOf(int width, int height, float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) dx = dy = 0.0f;
  // Truncated toward zero; exact, as the widened float times an int fits long double.
  const long double sx = std::trunc(static_cast<long double>(dx) * width);
  const long double sy = std::trunc(static_cast<long double>(dy) * height);
  // Divided in long double and rounded once: for whole-pixel counts that fit a float this
  // is the single-precision quotient, and a huge move cannot overflow the float.
  return {sx, sy, static_cast<float>(sx / width), static_cast<float>(sy / height)};
}

// The carried part of a pan by sx, sy whole pixels (|sx| < width, |sy| < height): count
// pixels move from index src to index dst of every row-major array, in one overlapping
// move. What wraps across a row end lies on the exposed strips.
struct PanMove {
  long count;
  long src;
  long dst;
};

inline PanMove PanMoveOf(int width, int height, int sx, int sy) {
  const long w = width;
  return {(height - std::abs(sy)) * w - std::abs(sx), std::max(sx, 0) + std::max(sy, 0) * w,
          std::max(-sx, 0) + std::max(-sy, 0) * w};
}

// Calls reset(begin, count) for the runs of pixels that such a pan exposes: the columns
// it uncovers in every row, then the rows it uncovers.
template <typename Fn>
void ForEachExposedRun(int width, int height, int sx, int sy, Fn&& reset) {
  if (sx != 0) {
    const int firstCol = sx > 0 ? width - sx : 0;
    for (int y = 0; y < height; ++y) reset(y * width + firstCol, std::abs(sx));
  }
  if (sy != 0) {
    const int firstRow = sy > 0 ? height - sy : 0;
    reset(firstRow * width, std::abs(sy) * width);
  }
}

}  // namespace geometry
