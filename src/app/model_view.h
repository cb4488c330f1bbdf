// ModelView<Model>: the ViewModel adapter over one model, MandelModel<long double> or
// DeepModel. Every call is the model's own, so whoever drives the adapter does bit for bit
// what driving the model does. Knows nothing of keys, the loop or the switch between models.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>

#include "app/view_model.h"
#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "model/bookkeeping.h"
#include "model/mandel_model.h"
#include "model/view_geometry.h"

template <typename Model>
class ModelView final : public ViewModel {
  static constexpr bool kDeep = std::is_same_v<Model, DeepModel>;

 public:
  // Drives a model owned elsewhere (the tests' models), with the built-in gradients unless
  // a set is given.
  explicit ModelView(Model& model, std::shared_ptr<const colour::GradientSet> gradients = nullptr)
      : m_(model), gradients_(OrBuiltIn(std::move(gradients))), gradient_(gradients_->Start()) {}
  // Owns the model.
  explicit ModelView(std::unique_ptr<Model> model,
                     std::shared_ptr<const colour::GradientSet> gradients = nullptr)
      : owned_(std::move(model)),
        m_(*owned_),
        gradients_(OrBuiltIn(std::move(gradients))),
        gradient_(gradients_->Start()) {}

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
  long long ActivePixels() const override {
    const long n = static_cast<long>(m_.width) * m_.height;
    return std::count(m_.active.get(), m_.active.get() + n, 1);
  }
  void SetColorID(int id) override { bookkeeping::SelectPalette(m_, id); }

  colour::Colouring GetColouring() const override { return colouring_; }
  void SetColouring(colour::Colouring c) override {
    colouring_ = c;
    Apply();
  }
  int GradientID() const override { return gradient_; }
  void SetGradientID(int id) override {
    gradient_ = gradients_->Wrap(id);
    Apply();
  }
  const colour::GradientSet* Gradients() const override { return gradients_.get(); }

  int VisIterLimit() const override {
    if constexpr (kDeep)
      return m_.VisIterLimit();
    else
      return 10000;
  }
  ModelKind Kind() const override { return kDeep ? ModelKind::Deep : ModelKind::LongDouble; }
  // Long double: the centre with the digits that give the same long double back. Deep: the
  // digits that put the centre within a thousandth of a pixel.
  ViewPlace Place() const override {
    if constexpr (kDeep) {
      const long decimals = DecimalsFor(SpacingOf(m_.width, m_.height, m_.SpanRe(), m_.SpanIm()));
      return PlaceOf(m_.CentreRe().Fixed(decimals), Negated(m_.CentreIm().Fixed(decimals)),
                     m_.SpanIm());
    } else {
      return PlaceOf(LongDoubleText(m_.centerRe), LongDoubleText(-m_.centerIm),
                     deep::Fx<long double>::Of(m_.spanIm));
    }
  }
  bool HasLongWork() const override { return kDeep; }
  bool Prepare(int n, LongWork* work) override {
    if constexpr (kDeep)
      return m_.Prepare(n, work);
    else
      return true;
  }

  Model& Bare() { return m_; }
  const Model& Bare() const { return m_; }

 private:
  static std::shared_ptr<const colour::GradientSet> OrBuiltIn(
      std::shared_ptr<const colour::GradientSet> set) {
    return set ? std::move(set) : std::make_shared<const colour::GradientSet>();
  }
  // The choice to the model, which paints it.
  void Apply() { m_.SetColouring(colouring_, gradients_->Table(gradient_)); }

  std::unique_ptr<Model> owned_;
  Model& m_;
  std::shared_ptr<const colour::GradientSet> gradients_;
  colour::Colouring colouring_ = colour::Colouring::kPalette;
  int gradient_;
};

using LongDoubleView = ModelView<MandelModel<long double>>;
using DeepView = ModelView<DeepModel>;
