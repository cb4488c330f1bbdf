// MandelModel<T>: Pan and Zoom, which move the view and carry finished pixels along.
// Only bookkeeping and block moves here: no pixel is iterated.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/mandel_model.h"
#include "model/view_geometry.h"

namespace {

// Moves count elements of one array from src to dst; the blocks may overlap. A move of
// no pixels (src == dst) costs nothing.
template <typename E>
void MoveBlock(E* array, long src, long dst, long count) {
  if (count > 0 && src != dst)
    std::memmove(array + dst, array + src, static_cast<std::size_t>(count) * sizeof(E));
}

// The four carried arrays of one half-size picture, alive for one Zoom call.
template <typename T>
struct HalfPicture {
  explicit HalfPicture(std::size_t n)
      : zRe(new T[n]), zIm(new T[n]), active(new unsigned char[n]), pixIter(new int[n]) {}
  std::unique_ptr<T[]> zRe, zIm;
  std::unique_ptr<unsigned char[]> active;
  std::unique_ptr<int[]> pixIter;
};

}  // namespace

// A move of a whole width or height or more leaves nothing in view: every pixel is
// reset and the centre still moves by the whole-pixel amounts. A non-finite fraction
// does not move the view at all.
template <typename T>
void MandelModel<T>::Pan(float dx, float dy) {
  const geometry::PanStep step = geometry::PanStepOf(width, height, dx, dy);
  centerRe += spanRe * step.fx;
  centerIm += spanIm * step.fy;
  ComputeCoordinates();

  if (step.ClearsAll(width, height)) {
    ResetPixels(0, PixelCount());
  } else {
    const int sx = static_cast<int>(step.sx);
    const int sy = static_cast<int>(step.sy);
    const geometry::PanMove move = geometry::PanMoveOf(width, height, sx, sy);
    MoveBlock(zRe.get(), move.src, move.dst, move.count);
    MoveBlock(zIm.get(), move.src, move.dst, move.count);
    MoveBlock(active.get(), move.src, move.dst, move.count);
    MoveBlock(pixIter.get(), move.src, move.dst, move.count);
    geometry::ForEachExposedRun(width, height, sx, sy,
                                [&](int begin, int count) { ResetPixels(begin, count); });
  }

  catchUpIter = std::max(curIter, catchUpIter);
  curIter = 0;
  repaintAll = true;
  MarkAllForPaint();
}

template <typename T>
void MandelModel<T>::Zoom(float f) {
  spanRe *= f;
  spanIm *= f;
  if ((f != 2.0f && f != 0.5f) || width % 4 != 0 || height % 4 != 0) {
    Clear();
    return;
  }
  ComputeCoordinates();
  catchUpIter = curIter;
  curIter = 0;
  repaintAll = true;

  const int w = width, h = height, halfW = width / 2, halfH = height / 2;
  HalfPicture<T> half(static_cast<std::size_t>(halfW) * static_cast<std::size_t>(halfH));
  if (f == 2.0f) {
    // Gather the even grid of the old picture, then place it in the new centre.
    for (int a = 0; a < halfH; ++a)
      for (int b = 0; b < halfW; ++b) {
        const int from = 2 * a * w + 2 * b, to = a * halfW + b;
        half.zRe[to] = zRe[from];
        half.zIm[to] = zIm[from];
        half.active[to] = active[from];
        half.pixIter[to] = pixIter[from];
      }
    ResetPixels(0, PixelCount());
    for (int a = 0; a < halfH; ++a) {
      const int from = a * halfW, to = (h / 4 + a) * w + w / 4;
      std::copy_n(half.zRe.get() + from, halfW, zRe.get() + to);
      std::copy_n(half.zIm.get() + from, halfW, zIm.get() + to);
      std::copy_n(half.active.get() + from, halfW, active.get() + to);
      std::copy_n(half.pixIter.get() + from, halfW, pixIter.get() + to);
    }
  } else {
    // Gather the centre half, then spread its escaped pixels over the even grid.
    for (int a = 0; a < halfH; ++a) {
      const int from = (h / 4 + a) * w + w / 4, to = a * halfW;
      std::copy_n(zRe.get() + from, halfW, half.zRe.get() + to);
      std::copy_n(zIm.get() + from, halfW, half.zIm.get() + to);
      std::copy_n(active.get() + from, halfW, half.active.get() + to);
      std::copy_n(pixIter.get() + from, halfW, half.pixIter.get() + to);
    }
    ResetPixels(0, PixelCount());
    for (int a = 0; a < halfH; ++a)
      for (int b = 0; b < halfW; ++b) {
        const int from = a * halfW + b, to = 2 * a * w + 2 * b;
        if (half.active[from]) continue;
        zRe[to] = half.zRe[from];
        zIm[to] = half.zIm[from];
        active[to] = 0;
        pixIter[to] = half.pixIter[from];
      }
  }
  MarkAllForPaint();
}

template void MandelModel<float>::Pan(float, float);
template void MandelModel<double>::Pan(float, float);
template void MandelModel<long double>::Pan(float, float);
template void MandelModel<float>::Zoom(float);
template void MandelModel<double>::Zoom(float);
template void MandelModel<long double>::Zoom(float);
