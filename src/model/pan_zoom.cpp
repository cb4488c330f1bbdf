// MandelModel<T>: Pan and Zoom, which move the view and carry finished pixels along.
// Only bookkeeping and block moves here: no pixel is iterated.
#include "model/bookkeeping.h"
#include "model/carry.h"
#include "model/mandel_model.h"
#include "model/view_geometry.h"

// A move of a whole width or height or more leaves nothing in view: every pixel is
// reset and the centre still moves by the whole-pixel amounts. A non-finite fraction
// does not move the view at all.
template <typename T>
void MandelModel<T>::Pan(float dx, float dy) {
  const geometry::PanStep step = geometry::PanStepOf(width, height, dx, dy);
  centerRe += spanRe * step.fx;
  centerIm += spanIm * step.fy;
  ComputeCoordinates();

  auto reset = [&](int begin, int count) { ResetPixels(begin, count); };
  // The colour arrays, where the colouring keeps them (carry passes over null ones), move
  // with the rest.
  carry::Pan(width, height, step, reset, zRe.get(), zIm.get(), active.get(), pixIter.get(),
             nuFrac.get(), log2Distance.get(), dzRe.get(), dzIm.get());
  if (nuFrac) bandBase = LowestWithData();
  bookkeeping::RestartAfterPan(*this, PixelCount());
}

template <typename T>
void MandelModel<T>::Zoom(float f) {
  spanRe *= f;
  spanIm *= f;
  if (!carry::ZoomCarries(width, height, f)) {
    Clear();
    return;
  }
  ComputeCoordinates();
  bookkeeping::RestartAfterZoom(*this);
  auto reset = [&](int begin, int count) { ResetPixels(begin, count); };
  carry::Zoom(width, height, f == 2.0f, active.get(), reset, zRe.get(), zIm.get(), active.get(),
              pixIter.get(), nuFrac.get(), log2Distance.get(), dzRe.get(), dzIm.get());
  if (nuFrac) bandBase = LowestWithData();
  MarkAllForPaint();
}

template void MandelModel<float>::Pan(float, float);
template void MandelModel<double>::Pan(float, float);
template void MandelModel<long double>::Pan(float, float);
template void MandelModel<float>::Zoom(float);
template void MandelModel<double>::Zoom(float);
template void MandelModel<long double>::Zoom(float);
