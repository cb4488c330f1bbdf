// The Explorer: the ViewModel that switches between a long double model (while it resolves
// the view) and a deep model (below), through one adapter at a time, and keeps the precise
// centre that survives the long double model's rounding. No keys, no loop.
#pragma once

#include <memory>

#include "app/model_view.h"
#include "deep/big_real.h"

struct Settings;
struct View;

// The switch rule. Long double draws a view while its pixel spacing (the smaller of
// spanRe / width and spanIm / height) is at least kLongDoubleMargin ulps of long double
// at the view's largest coordinate (and a normal number); a deep view goes back to long
// double only once the spacing is kSwitchBackFactor times that.
inline constexpr long double kLongDoubleMargin = 1024.0L;
inline constexpr long double kSwitchBackFactor = 4.0L;
// Whether long double resolves the view with `margin` ulps per pixel.
bool LongDoubleResolves(int width, int height, long double centerRe, long double centerIm,
                        long double spanRe, long double spanIm, long double margin);

class Explorer final : public ViewModel {
 public:
  // The start-up view of the settings (size, centre, scale; the gradients, the first of
  // them the settings' own): long double where it resolves the view, deep below. With
  // `switching` it changes model as zooms cross the long double floor; without it (the
  // benchmark modes) it stays long double, unless the spans are beyond long double's range
  // from the start.
  Explorer(const Settings& settings, bool switching);

  int Step() override { return cur_->Step(); }
  void Jump(int n) override { cur_->Jump(n); }
  int GetVisIter(int limit) override { return cur_->GetVisIter(limit); }
  void Draw(SDL_Surface*& surface) override { cur_->Draw(surface); }
  void ReDraw(SDL_Surface*& surface) override { cur_->ReDraw(surface); }
  void Clear() override { cur_->Clear(); }
  void Pan(float dx, float dy) override;
  void Zoom(float f) override;
  int CurIter() const override { return cur_->CurIter(); }
  int CatchUpIter() const override { return cur_->CatchUpIter(); }
  int ColorID() const override { return cur_->ColorID(); }
  long long ActivePixels() const override { return cur_->ActivePixels(); }
  void SetColorID(int id) override { cur_->SetColorID(id); }
  colour::Colouring GetColouring() const override { return cur_->GetColouring(); }
  void SetColouring(colour::Colouring c) override { cur_->SetColouring(c); }
  int GradientID() const override { return cur_->GradientID(); }
  void SetGradientID(int id) override { cur_->SetGradientID(id); }
  const colour::GradientSet* Gradients() const override { return gradients_.get(); }
  int VisIterLimit() const override { return cur_->VisIterLimit(); }
  ModelKind Kind() const override { return cur_->Kind(); }
  ViewPlace Place() const override;
  bool HasLongWork() const override { return cur_->HasLongWork(); }
  bool Prepare(int n, LongWork* work) override { return cur_->Prepare(n, work); }

  // The long double or the deep model while it draws the view, else null: for tests and
  // tools that compare with a bare model.
  MandelModel<long double>* LongDouble() { return longDouble_ ? &longDouble_->Bare() : nullptr; }
  DeepModel* Deep() { return deep_ ? &deep_->Bare() : nullptr; }

 private:
  // The new model in place of the current one, with its palette and colouring.
  void Use(std::unique_ptr<ViewModel> view);
  // The long double model at the given centre; the precise centre stays as it is.
  void UseLongDouble(long double centerRe, long double centerIm, long double spanRe,
                     long double spanIm);
  // The deep model at the precise centre, with spans at any depth.
  void UseDeep(deep::Fx<long double> spanRe, deep::Fx<long double> spanIm);
  // Changes model when the view has crossed the floor (with hysteresis coming back).
  void Switch();

  int width_;
  int height_;
  bool switching_;
  // The centre as the model stores it (imaginary part down the window). While long double
  // draws, it moves with every pan by the model's own amounts; while deep draws, the deep
  // model keeps it and it is read back at the switch.
  deep::BigReal re_;
  deep::BigReal im_;
  std::shared_ptr<const colour::GradientSet> gradients_;
  std::unique_ptr<ViewModel> cur_;
  LongDoubleView* longDouble_ = nullptr;  // cur_ while long double draws
  DeepView* deep_ = nullptr;              // cur_ while deep draws
};

// The built-in gradients, after the settings' own where they have one.
std::shared_ptr<const colour::GradientSet> GradientsOf(const Settings& settings);

// The centre of the start-up view v of the settings as the Explorer holds it (imaginary
// part down the window), at the precision re and im have: the texts whole where given.
void StartCentre(const Settings& settings, const View& v, deep::BigReal& re, deep::BigReal& im);

// The place of the start-up view of the settings as the Explorer's Place gives it, without a
// model, and with the centre texts as given, whole (a saved picture's -l must build the very
// same model again).
ViewPlace StartPlace(const Settings& settings);

// The Explorer for the settings, with their start palette, colouring and gradient.
std::unique_ptr<Explorer> MakeViewModel(const Settings& settings, bool switching);
