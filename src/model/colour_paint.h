// Painting of a row in one of the colourings: pixels still inside black, escaped ones by
// their colour data, the words of a batch in one call. The same pixels and flags as the
// palettes' painting. No OpenMP, no SDL surface.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "colour/shade.h"
#include "model/paint_kernels.h"

namespace kernels {

// The escaped pixels gathered before their words are formed.
struct EscapedBatch {
  int count[kPaintBatch];
  float nuFrac[kPaintBatch];
  float log2Distance[kPaintBatch];
  std::uint32_t words[kPaintBatch];
  int column[kPaintBatch];
};

// Paints the due pixels of a row as PaintRow decides which are due and which have escaped
// (a pixel whose single-precision |z|^2 lies above radiusSq is escaped from now on), in the
// colouring of `params`. Every pixel that painting can find escaped has its colour data
// (the model gives them to any pixel whose iterate lies outside the radius); one that had
// none would be painted as if its escape time were its count and its distance unknown.
template <typename T>
inline void PaintColouredRow(const T* zRe, const T* zIm, const int* pixIter, unsigned char* active,
                             unsigned char* needsPaint, const float* nuFrac,
                             const float* log2Distance, int width, int curIter, bool repaintAll,
                             T radiusSq, const colour::PaintParams& params, std::uint32_t* out) {
  EscapedBatch b;
  int n = 0;
  auto flush = [&] {
    if (n == 0) return;
    colour::EscapedWords(params, n, b.count, b.nuFrac, b.log2Distance, b.words);
    for (int j = 0; j < n; ++j) out[b.column[j]] = b.words[j];
    n = 0;
  };
  for (int g = 0; g < width; g += 4) {
    const int end = g + 4 <= width ? g + 4 : width;
    std::uint32_t flags = 0;
    std::memcpy(&flags, needsPaint + g, static_cast<std::size_t>(end - g));
    if (flags == 0) continue;
    for (int x = g; x < end; ++x) {
      if (!((needsPaint[x] && pixIter[x] <= curIter) || repaintAll)) continue;
      if (active[x]) {
        const float m = static_cast<float>(zRe[x] * zRe[x] + zIm[x] * zIm[x]);
        if (!(m > radiusSq)) {
          out[x] = colour::kInsideWord;
          continue;
        }
        active[x] = 0;
      }
      needsPaint[x] = 0;
      const bool ready = !std::isnan(nuFrac[x]);
      b.count[n] = pixIter[x];
      b.nuFrac[n] = ready ? nuFrac[x] : 0.0f;
      b.log2Distance[n] = ready ? log2Distance[x] : NAN;
      b.column[n++] = x;
    }
    if (n > kPaintBatch - 4) flush();
  }
  flush();
}

}  // namespace kernels
