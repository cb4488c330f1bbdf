// AbstractModel: one MandelModel of the number type the view needs, replaced by a fresh
// one when the view moves into another precision band. Depends on the model only.
#pragma once

#include <SDL.h>

#include "model/mandel_model.h"

// A view: its centre and its width and height in the complex plane.
struct Position {
  long double centerRe;
  long double centerIm;
  long double spanRe;
  long double spanIm;
};

class AbstractModel {
 public:
  // Creates the first model, of the type the view requires. An allocation failure
  // propagates and leaves no facade.
  AbstractModel(int width, int height, Position pos);
  ~AbstractModel();
  // The facade owns its model through a raw slot; a copy would own it twice.
  AbstractModel(const AbstractModel&) = delete;
  AbstractModel& operator=(const AbstractModel&) = delete;

  // 'f', 'd' or 'l' for the given size and view; touches no model.
  char GetPrecisionRequirement(int width, int height, Position pos) const;
  // Switches to the model named by letter ('0': the required one) for the current view.
  // Another letter leaves no model. The size arguments are ignored: every model has the
  // stored size. If creating the model fails, the failure propagates, the facade is
  // left without a model and precision is '0', so the next re-check tries again.
  void SetPrecision(char letter, int width, int height);
  void SetPrecision(char letter);

  // Step and the queries never switch; every other operation first re-checks the
  // precision for the current view and works on the model current after that.

  // Returns curIter before the pass; 0 without a model.
  int Step();
  // Brings the pixels to the absolute count n.
  void Jump(int n);
  // Jumps to the catch-up level of the model current after the re-check.
  void CatchUp();
  void Draw(SDL_Surface*& surface);
  void ReDraw(SDL_Surface*& surface);
  void Pan(float dx, float dy);
  void Zoom(float factor);
  void Clear();
  // Selects palette n modulo the palette count, a negative n included; no repaint.
  void SetColors(int n);
  // Selects the next palette, wrapping round; no repaint.
  void ChangeColors();
  // The queries give 0 (GetPos: the stored pos) without a model.
  int GetCurIter() const;
  int GetColorID() const;
  Position GetPos() const;
  int GetVisIter(int limit);

  // Exactly the slot that precision names holds a model; the others are null.
  MandelModel<float>* floatModel = nullptr;
  MandelModel<double>* doubleModel = nullptr;
  MandelModel<long double>* longDoubleModel = nullptr;
  char precision;
  int floatBits;
  int doubleBits;
  int longDoubleBits;
  int width;
  int height;
  Position pos;

 private:
  // Applies fn to the current model, whatever its type; does nothing without one.
  template <typename Fn>
  void With(Fn&& fn) const;
  void DestroyModel();
};
