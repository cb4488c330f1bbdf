// ViewModel: the one small interface that the loop, the keys, the mouse and the offline
// renderer drive, with an adapter per model and the Explorer that switches between a
// long double model (while it resolves the view) and a deep model (below).
// The models know nothing of this file; nothing here knows about keys or the loop.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

struct Settings;

// Where a view is: the centre in decimal (any length, as a command line takes it, the
// imaginary part pointing up the window) and the scale (the view's height is 2.5 x scale).
struct ViewPlace {
  std::string re;
  std::string im;
  long double scale;
};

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
  virtual int PaletteCount() const = 0;
  // Selects palette id (0 ... PaletteCount() - 1); no repaint.
  virtual void SetColorID(int id) = 0;

  // GetVisIter's search limit that fits this model's views: 10000 for long double.
  virtual int VisIterLimit() const = 0;
  virtual ModelKind Kind() const = 0;
  virtual ViewPlace Place() const = 0;
};

// The command line that brings a person back to the place: "mandel -r RE -i IM -z SCALE",
// every digit the view needs. What `p` prints and what a saved picture carries.
std::string ViewCommandLine(const ViewPlace& place);

// The model for the start-up view of the settings (size, centre, scale, palette): long
// double where it resolves the view, deep below. With `switching` it changes model as
// zooms cross the long double floor; without it (the benchmark modes) it stays long double.
std::unique_ptr<ViewModel> MakeViewModel(const Settings& settings, bool switching);
