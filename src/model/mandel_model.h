// MandelModel<T>: the per-pixel escape-time state of one view, its iteration, the
// visible-iteration query, pan, zoom and painting. Knows SDL only as the paint target.
#pragma once

#include <SDL.h>

#include <memory>

#include "colour/colouring.h"
#include "colour/gradient.h"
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
  // Paints in colouring c from the next repaint on, with the gradient's table for any but
  // the palettes (null: the first built-in gradient). A colouring that needs escape data or
  // dz/dc gets them for the pixels as they stand (dz/dc by running each orbit again to its
  // count) and keeps them from then on; counts, iterates and flags do not change.
  void SetColouring(colour::Colouring c, std::shared_ptr<const colour::GradientTable> table);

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
  colour::Colouring colouring;
  std::shared_ptr<const colour::GradientTable> gradient;  // null while the palettes paint
  // Per pixel, while the colouring needs them (else null): dz/dc, and the escape data
  // (colour/escape.h), which every pixel whose iterate lies outside the radius has.
  std::unique_ptr<T[]> dzRe;
  std::unique_ptr<T[]> dzIm;
  std::unique_ptr<float[]> nuFrac;
  std::unique_ptr<float[]> log2Distance;
  // The lowest count of a pixel with escape data (INT_MAX for none): where the bands start.
  int bandBase;
  // Above 0: the bands start at this count instead, whatever the pixels' counts, so that
  // the tiles of one picture paint alike.
  int bandBaseGiven = 0;

 private:
  int PixelCount() const { return width * height; }
  void ComputeCoordinates();
  void ResetPixels(int begin, int count);
  // Marks every pixel for the next ReDraw.
  void MarkAllForPaint();
  template <typename Kernel>
  void SweepRows(Kernel&& kernel);
  // SweepRows with each row's colour arrays; lowers bandBase to the lowest count that a
  // row kernel reports.
  template <typename Kernel>
  void SweepColourRows(Kernel&& kernel);
  // The lowest count among the pixels with escape data.
  int LowestWithData() const;
  // The painting loop over a plain span of words.
  void PaintInto(Uint32* pixels, int pitchWords, SDL_PixelFormat* format);
  void PaintColoured(Uint32* pixels, int pitchWords);

  int paintedBase_;                   // the bandBase the picture was last painted with
  std::unique_ptr<int[]> rowLowest_;  // per row, while there are escape data
};

extern template class MandelModel<float>;
extern template class MandelModel<double>;
extern template class MandelModel<long double>;
