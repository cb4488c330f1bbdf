// MandelModel<T>: the per-pixel escape-time state of one view, its iteration, the
// visible-iteration query, pan, zoom and painting. Knows SDL only as the paint target.
#pragma once

#include <SDL.h>

#include <memory>

#include "palette/palette.h"

template <typename T>
class MandelModel final {
 public:
  // A cleared model of width x height pixels (both at least 1) for the given view.
  MandelModel(int width, int height, long double centerRe, long double centerIm,
              long double spanRe, long double spanIm);
  ~MandelModel();
  MandelModel(const MandelModel&) = delete;
  MandelModel& operator=(const MandelModel&) = delete;

  // Brings every active pixel to the absolute count n (or to its escape); curIter = n.
  virtual void Jump(int n);
  // One pass: every due pixel moves on by one iteration. Returns curIter before the pass.
  virtual int Step();
  // Marks every pixel for painting, then ReDraw.
  virtual void Draw(SDL_Surface*& surface);
  // Paints the pixels that are due, clears repaintAll and updates the whole window.
  virtual void ReDraw(SDL_Surface*& surface);

  // Restarts every pixel at count 0 for the current view.
  void Clear();
  // Moves the view by fractions of its size, carrying the pixels that stay in view.
  void Pan(float dx, float dy);
  // Scales both spans by f about the centre; carries work only for exactly 2 and 0.5.
  void Zoom(float f);
  // Smallest escape count known or found on the border below limit; 0 for none.
  // Runs on the calling thread and changes nothing.
  int GetVisIter(int limit);

  int width;
  int height;
  int curIter;
  int catchUpIter;
  long double centerRe;
  long double centerIm;
  long double spanRe;
  long double spanIm;
  std::unique_ptr<T[]> zRe;
  std::unique_ptr<T[]> zIm;
  std::unique_ptr<T[]> colRe;
  std::unique_ptr<T[]> rowIm;
  std::unique_ptr<unsigned char[]> active;
  std::unique_ptr<unsigned char[]> needsPaint;
  bool repaintAll;
  std::unique_ptr<int[]> pixIter;
  T radius;
  T radiusSq;
  std::unique_ptr<PaletteFunc[]> palettes;
  PaletteFunc colorFunc;
  int colorID;
  int paletteCount;

 private:
  int PixelCount() const { return width * height; }
  void ComputeCoordinates();
  void ResetPixels(int begin, int count);
  // Marks every pixel for the next ReDraw.
  void MarkAllForPaint();
  template <typename Kernel>
  void SweepRows(Kernel&& kernel);
  // The painting loop over a plain span of words.
  void PaintInto(Uint32* pixels, int pitchWords, SDL_PixelFormat* format);
};

extern template class MandelModel<float>;
extern template class MandelModel<double>;
extern template class MandelModel<long double>;
