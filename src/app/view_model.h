// ViewModel: the one small interface that the loop, the keys, the mouse and the offline
// renderer drive, whatever model draws the view. Knows no model's insides.
#pragma once

#include <SDL.h>

#include "app/place.h"
#include "colour/colouring.h"
#include "colour/gradient_set.h"
#include "model/long_work.h"

// Which model draws the view, for the title.
enum class ModelKind { LongDouble, Deep };

class ViewModel {
 public:
  virtual ~ViewModel() = default;

  // The model operations, with the meaning they have in MandelModel.
  virtual int Step() = 0;
  virtual void Jump(int n) = 0;
  virtual int GetVisIter(int limit) = 0;
  virtual void Draw(SDL_Surface*& surface) = 0;
  virtual void ReDraw(SDL_Surface*& surface) = 0;
  virtual void Clear() = 0;
  virtual void Pan(float dx, float dy) = 0;
  virtual void Zoom(float f) = 0;

  virtual int CurIter() const = 0;
  virtual int CatchUpIter() const = 0;
  virtual int ColorID() const = 0;
  // Pixels not escaped. Exact once the picture has been painted since the last iteration:
  // a repaint marks a pixel whose last iterate lies outside as escaped.
  virtual long long ActivePixels() const = 0;
  // Selects palette id (0 ... kPaletteCount - 1); no repaint.
  virtual void SetColorID(int id) = 0;

  // The colouring chosen, and the gradient it paints with (an index into Gradients()); no
  // repaint. The defaults are those of a model with the palettes alone.
  virtual colour::Colouring GetColouring() const { return colour::Colouring::kPalette; }
  virtual void SetColouring(colour::Colouring) {}
  virtual int GradientID() const { return 0; }
  // Selects gradient id modulo the count, a negative id included.
  virtual void SetGradientID(int) {}
  // The gradients to choose from; null for a model with the palettes alone.
  virtual const colour::GradientSet* Gradients() const { return nullptr; }

  // GetVisIter's search limit that fits this model's views: 10000 for long double.
  virtual int VisIterLimit() const = 0;
  virtual ModelKind Kind() const = 0;
  virtual ViewPlace Place() const = 0;

  // Whether the model has long work (preparation, long jumps) that the caller should run
  // off its thread or in slices. False for long double: everything there is synchronous.
  virtual bool HasLongWork() const { return false; }
  // The long work that Step and Jump up to count n need. May run on another thread while
  // no other member is called; false when work->cancel stopped it.
  virtual bool Prepare(int /*n*/, LongWork* /*work*/) { return true; }
};
