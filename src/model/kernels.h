// Per-pixel kernels of the model: escape test and iteration, the jump of one pixel, the
// look-ahead of one sample and the colour of one pixel. No OpenMP, no SDL, no state.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kernels {

// Pixel arrays of one row, as the sweeps hand them to a row kernel.
template <typename T>
struct RowState {
  T* zRe;
  T* zIm;
  unsigned char* active;
  int* pixIter;
  const T* colRe;  // c's real part per column
  T ci;            // c's imaginary part for the whole row
  int width;
};

// The escape test at the current iterate; a NaN never counts as escaped.
template <typename T>
inline bool Escaped(T zr, T zi, T radiusSq) {
  return zr * zr + zi * zi > radiusSq;
}

// One iteration z <- z^2 + c from the old values, in the one grouping every path uses.
template <typename T>
inline void Iterate(T& zr, T& zi, T cr, T ci) {
  const T zr2 = zr * zr;
  const T zi2 = zi * zi;
  zi = zi * (zr + zr) + ci;
  zr = (zr2 - zi2) + cr;
}

// One pass of Step over a row: every active pixel whose count is at most curIter is
// found escaped or moves on by one iteration.
template <typename T>
inline void StepRow(const RowState<T>& row, int curIter, T radiusSq) {
  for (int x = 0; x < row.width; ++x) {
    if (!row.active[x] || row.pixIter[x] > curIter) continue;
    T zr = row.zRe[x];
    T zi = row.zIm[x];
    const T zr2 = zr * zr;
    const T zi2 = zi * zi;
    if (zr2 + zi2 > radiusSq) {
      row.active[x] = 0;
      continue;
    }
    row.zIm[x] = zi * (zr + zr) + row.ci;
    row.zRe[x] = (zr2 - zi2) + row.colRe[x];
    row.pixIter[x] += 1;
  }
}

// Whether a block of 16 from count k stays below the bound b, without overflowing int
// near its end.
inline bool BlockFits(int k, int b) { return static_cast<long long>(k) + 16 < b; }

// Sixteen iterations without an escape test.
template <typename T>
inline void Block16(T& zr, T& zi, T cr, T ci) {
  for (int j = 0; j < 16; ++j) Iterate(zr, zi, cr, ci);
}

// Counts the iterations a kernel applies, undone ones included, for the benchmarks.
// NoTally is the default and compiles to nothing.
struct NoTally {
  void Add(long long) {}
};
struct Tally {
  long long applied = 0;
  void Add(long long iterations) { applied += iterations; }
};

// Brings one active pixel to count n or to its escape. Below the bound b it runs blocks
// of 16 without tests; a block whose end lies outside the radius (or is NaN) is undone
// and redone step by step, so the result is always that of single steps: an orbit that
// has left the radius never returns inside it.
// Returns false when the pixel escaped.
template <typename T, typename Counter = NoTally>
inline bool JumpPixel(T& zr, T& zi, int& k, T cr, T ci, int n, int b, T radiusSq,
                      Counter&& tally = Counter{}) {
  while (BlockFits(k, b)) {
    const T startRe = zr;
    const T startIm = zi;
    Block16(zr, zi, cr, ci);
    tally.Add(16);
    if (!(zr * zr + zi * zi <= radiusSq)) {
      zr = startRe;
      zi = startIm;
      break;
    }
    k += 16;
  }
  const int tested = k;
  while (k < n) {
    const T zr2 = zr * zr;
    const T zi2 = zi * zi;
    if (zr2 + zi2 > radiusSq) break;
    zi = zi * (zr + zr) + ci;
    zr = (zr2 - zi2) + cr;
    ++k;
  }
  tally.Add(k - tested);
  return k >= n;
}

// Jump's work on one row: every active pixel to count n or its escape.
template <typename T, typename Counter = NoTally>
inline void JumpRow(const RowState<T>& row, int n, int b, T radiusSq, Counter&& tally = Counter{}) {
  for (int x = 0; x < row.width; ++x) {
    if (!row.active[x]) continue;
    T zr = row.zRe[x];
    T zi = row.zIm[x];
    int k = row.pixIter[x];
    if (k >= n) continue;
    if (!JumpPixel(zr, zi, k, row.colRe[x], row.ci, n, b, radiusSq, tally)) row.active[x] = 0;
    row.zRe[x] = zr;
    row.zIm[x] = zi;
    row.pixIter[x] = k;
  }
}

// Look-ahead of one border sample on a local copy of its iterate: the count at which
// it escapes if that is below best, else best.
template <typename T>
inline int LookAhead(T zr, T zi, int k, T cr, T ci, int best, T radiusSq) {
  if (k >= best) return best;
  if (Escaped(zr, zi, radiusSq)) return k;
  for (;;) {
    if (++k >= best) return best;
    Iterate(zr, zi, cr, ci);
    if (Escaped(zr, zi, radiusSq)) return k;
  }
}

// Hue, saturation and value of one painted pixel, in single precision.
struct Hsv {
  float hue;
  float saturation;
  float value;
};

// Approximates 1/2 + atan2(ys, xs) / 2pi piecewise by a ratio, in units of pi/4.
inline float HueOf(float xs, float ys) {
  if (ys == 0.0f) return xs < 0.0f ? 0.0f : 0.5f;
  const float a = std::fabs(ys);
  float t = xs >= 0.0f ? 1.0f - (xs - a) / (xs + a) : 3.0f - (xs + a) / (a - xs);
  if (ys < 0.0f) t = -t;
  return t * 0.125f + 0.5f;
}

// Value of an escaped pixel: rises and falls with the square root of its count.
inline float EscapedValue(int pixIter) {
  const double s = std::sqrt(static_cast<double>(pixIter));
  return 0.5f * std::sin(std::sin(static_cast<float>(2.0 * s))) + 0.5f;
}

// EscapedValue for the counts below kValueTableSize, looked up instead of two sines.
constexpr int kValueTableSize = 1 << 14;

// Colour of one pixel; clears `active` when its iterate lies outside the radius, so the
// pixel is coloured as escaped in the same pass. `values` holds EscapedValue by count.
template <typename T>
inline Hsv PixelColour(T x, T y, int pixIter, unsigned char& active, T radius, T radiusSq,
                       const float* values) {
  const float m = static_cast<float>(x * x + y * y);
  const float hue = HueOf(static_cast<float>(x), static_cast<float>(y));
  if (m > radiusSq) active = 0;
  // The saturations take their single-precision m and sqrt(m) into T, where the radius
  // lives, and are rounded to single precision once at the end.
  if (active) return {hue, static_cast<float>(T(1) - m * radius), 1.0f - 0.5f * m};
  const float value = static_cast<unsigned>(pixIter) < static_cast<unsigned>(kValueTableSize)
                          ? values[pixIter]
                          : EscapedValue(pixIter);
  const float root = std::sqrt(m);
  return {hue, static_cast<float>(T(1) - (root - radius) / radius), value};
}

// Target of the painting kernel: a plain span of 32-bit words.
struct PixelSpan {
  std::uint32_t* pixels;
  int pitchWords;  // distance between rows, in words
};

// Painting of one row: groups of four whose needsPaint word is zero are skipped; the
// last width mod 4 pixels form a short group of their own.
template <typename T, typename Palette>
inline void PaintRow(const T* zRe, const T* zIm, const int* pixIter, unsigned char* active,
                     unsigned char* needsPaint, int width, int curIter, bool repaintAll, T radius,
                     T radiusSq, const float* values, Palette&& palette, std::uint32_t* out) {
  for (int g = 0; g < width; g += 4) {
    const int end = g + 4 <= width ? g + 4 : width;
    std::uint32_t flags = 0;
    std::memcpy(&flags, needsPaint + g, static_cast<std::size_t>(end - g));
    if (flags == 0) continue;
    for (int x = g; x < end; ++x) {
      if (!((needsPaint[x] && pixIter[x] <= curIter) || repaintAll)) continue;
      const Hsv c = PixelColour(zRe[x], zIm[x], pixIter[x], active[x], radius, radiusSq, values);
      if (!active[x]) needsPaint[x] = 0;
      out[x] = palette(c);
    }
  }
}

}  // namespace kernels
