// ViewModel: the one small interface that the loop, the keys, the mouse and the offline
// renderer drive, with an adapter per model and the Explorer that switches between a
// long double model (while it resolves the view) and a deep model (below).
// The models know nothing of this file; nothing here knows about keys or the loop.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "deep/deep_model.h"
#include "model/mandel_model.h"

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

  // Whether the model has long work (preparation, long jumps) that the loop should run
  // off its thread or in slices. False for long double: everything there is synchronous.
  virtual bool HasLongWork() const { return false; }
  // The long work that Step and Jump up to count n need. May run on another thread while
  // no other member is called; false when work->cancel stopped it.
  virtual bool Prepare(int /*n*/, DeepWork* /*work*/) { return true; }
  // The long double model underneath, or null while another draws the view (for -o
  // and for tests that compare with a bare model).
  virtual MandelModel<long double>* LongDouble() { return nullptr; }
};

// The adapter over a MandelModel<long double>: every call is the model's own, so a loop
// driving it does bit for bit what it does driving the model.
class LongDoubleView final : public ViewModel {
 public:
  // Drives a model owned elsewhere (the tests' models).
  explicit LongDoubleView(MandelModel<long double>& model) : m_(model) {}
  // Owns the model.
  explicit LongDoubleView(std::unique_ptr<MandelModel<long double>> model)
      : owned_(std::move(model)), m_(*owned_) {}

  int Step() override { return m_.Step(); }
  void Jump(int n) override { m_.Jump(n); }
  int GetVisIter(int limit) override { return m_.GetVisIter(limit); }
  void Draw(SDL_Surface*& surface) override { m_.Draw(surface); }
  void ReDraw(SDL_Surface*& surface) override { m_.ReDraw(surface); }
  void Clear() override { m_.Clear(); }
  void Pan(float dx, float dy) override { m_.Pan(dx, dy); }
  void Zoom(float f) override { m_.Zoom(f); }
  int CurIter() const override { return m_.curIter; }
  int CatchUpIter() const override { return m_.catchUpIter; }
  int ColorID() const override { return m_.colorID; }
  int PaletteCount() const override { return m_.paletteCount; }
  void SetColorID(int id) override {
    if (id < 0 || id >= m_.paletteCount) return;
    m_.colorID = id;
    m_.colorFunc = m_.palettes[id];
  }
  int VisIterLimit() const override;
  ModelKind Kind() const override { return ModelKind::LongDouble; }
  // The centre with 21 significant digits, enough to give the same long double back.
  ViewPlace Place() const override;
  MandelModel<long double>* LongDouble() override { return &m_; }

 private:
  std::unique_ptr<MandelModel<long double>> owned_;
  MandelModel<long double>& m_;
};

// The adapter over a DeepModel it owns.
class DeepView final : public ViewModel {
 public:
  explicit DeepView(std::unique_ptr<DeepModel> model) : m_(std::move(model)) {}

  int Step() override { return m_->Step(); }
  void Jump(int n) override { m_->Jump(n); }
  int GetVisIter(int limit) override { return m_->GetVisIter(limit); }
  void Draw(SDL_Surface*& surface) override { m_->Draw(surface); }
  void ReDraw(SDL_Surface*& surface) override { m_->ReDraw(surface); }
  void Clear() override { m_->Clear(); }
  void Pan(float dx, float dy) override { m_->Pan(dx, dy); }
  void Zoom(float f) override { m_->Zoom(f); }
  int CurIter() const override { return m_->curIter; }
  int CatchUpIter() const override { return m_->catchUpIter; }
  int ColorID() const override { return m_->colorID; }
  int PaletteCount() const override { return m_->paletteCount; }
  void SetColorID(int id) override;
  int VisIterLimit() const override;
  ModelKind Kind() const override { return ModelKind::Deep; }
  ViewPlace Place() const override;
  bool HasLongWork() const override { return true; }
  bool Prepare(int n, DeepWork* work) override { return m_->Prepare(n, work); }

  DeepModel& Model() { return *m_; }

 private:
  std::unique_ptr<DeepModel> m_;
};

// The switch rule. Long double draws a view while its pixel spacing (the smaller of
// spanRe / width and spanIm / height) is at least kLongDoubleMargin ulps of long double
// at the view's largest coordinate; a deep view goes back to long double only once the
// spacing is kSwitchBackFactor times that.
inline constexpr long double kLongDoubleMargin = 1024.0L;
inline constexpr long double kSwitchBackFactor = 4.0L;
// Whether long double resolves the view with `margin` ulps per pixel.
bool LongDoubleResolves(int width, int height, long double centerRe, long double centerIm,
                        long double spanRe, long double spanIm, long double margin);

// The command line that brings a person back to the place: "mandel -r RE -i IM -z SCALE",
// every digit the view needs. What `p` prints and what a saved picture carries.
std::string ViewCommandLine(const ViewPlace& place);

// The model for the start-up view of the settings (size, centre, scale, palette): long
// double where it resolves the view, deep below. With `switching` it changes model as
// zooms cross the long double floor; without it (the benchmark modes) it stays long double.
std::unique_ptr<ViewModel> MakeViewModel(const Settings& settings, bool switching);
