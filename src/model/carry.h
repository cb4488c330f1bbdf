// Carrying finished pixels across a whole-pixel pan or a zoom by 2 about the centre, for
// any model of a view: the same moves applied to each of its per-pixel arrays, then a
// reset of the pixels that are new. Plain arrays only; no model, no OpenMP.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "model/view_geometry.h"

namespace carry {

// Moves count elements of one array from src to dst; the blocks may overlap. A move of
// no pixels (src == dst) costs nothing, and so does a null array (one a model keeps only
// while it needs it).
template <typename E>
void MoveBlock(E* array, long src, long dst, long count) {
  if (array != nullptr && count > 0 && src != dst)
    std::memmove(array + dst, array + src, static_cast<std::size_t>(count) * sizeof(E));
}

// A pan by whole pixels: the carried block of every array moves in one overlapping move,
// and reset(begin, count) is called for each run of pixels that the pan exposes, or once
// for the whole picture when nothing stays in view.
template <typename Reset, typename... E>
void Pan(int width, int height, const geometry::PanStep& step, Reset&& reset, E*... arrays) {
  if (step.ClearsAll(width, height)) {
    reset(0, width * height);
    return;
  }
  const int sx = static_cast<int>(step.sx);
  const int sy = static_cast<int>(step.sy);
  const geometry::PanMove move = geometry::PanMoveOf(width, height, sx, sy);
  (MoveBlock(arrays, move.src, move.dst, move.count), ...);
  geometry::ForEachExposedRun(width, height, sx, sy, reset);
}

// Whether a zoom by f carries pixels: only by exactly 2 or 0.5, and only on sides that
// are multiples of 4, where old pixels land exactly on new ones.
inline bool ZoomCarries(int width, int height, float f) {
  return (f == 2.0f || f == 0.5f) && width % 4 == 0 && height % 4 == 0;
}

// A zoom by 2 (out) or 1/2 (in) about the centre, through a quarter-size scratch picture
// that lives for this call. Out, the even grid of the old picture goes to the middle half
// of the new one; in, the middle half spreads its escaped pixels (active 0) over the even
// grid. Every pixel is first reset by one call reset(0, width * height). `active` is one
// of the arrays; a null array is left out.
template <typename Reset, typename... E>
void Zoom(int width, int height, bool out, const unsigned char* active, Reset&& reset,
          E*... arrays) {
  const int w = width, halfW = width / 2, halfH = height / 2;
  const std::size_t n = static_cast<std::size_t>(halfW) * static_cast<std::size_t>(halfH);
  // Where row a of the scratch picture starts in the middle half, and where its pixel b
  // lies on the even grid.
  auto middle = [&](int a) { return static_cast<long>(height / 4 + a) * w + w / 4; };
  auto grid = [&](int a, int b) { return 2L * a * w + 2L * b; };
  std::unique_ptr<unsigned char[]> keep(new unsigned char[n]);
  std::tuple<std::pair<E*, std::unique_ptr<E[]>>...> halves{std::pair<E*, std::unique_ptr<E[]>>{
      arrays, std::unique_ptr<E[]>(arrays != nullptr ? new E[n] : nullptr)}...};
  for (int a = 0; a < halfH; ++a)
    for (int b = 0; b < halfW; ++b)
      keep[static_cast<std::size_t>(a) * halfW + b] = out || !active[middle(a) + b];
  auto gather = [&](auto* array, auto* half) {
    if (array == nullptr) return;
    for (int a = 0; a < halfH; ++a) {
      auto* row = half + static_cast<std::size_t>(a) * halfW;
      if (out) {
        for (int b = 0; b < halfW; ++b) row[b] = array[grid(a, b)];
      } else {
        std::copy_n(array + middle(a), halfW, row);
      }
    }
  };
  auto scatter = [&](auto* array, const auto* half) {
    if (array == nullptr) return;
    for (int a = 0; a < halfH; ++a) {
      const auto* row = half + static_cast<std::size_t>(a) * halfW;
      const unsigned char* kept = keep.get() + static_cast<std::size_t>(a) * halfW;
      if (out) {
        std::copy_n(row, halfW, array + middle(a));
      } else {
        for (int b = 0; b < halfW; ++b)
          if (kept[b]) array[grid(a, b)] = row[b];
      }
    }
  };
  std::apply([&](auto&... h) { (gather(h.first, h.second.get()), ...); }, halves);
  reset(0, width * height);
  std::apply([&](auto&... h) { (scatter(h.first, h.second.get()), ...); }, halves);
}

}  // namespace carry
