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
  // Drives a model owned elsewhere (the tests' models).
  explicit ModelView(Model& model) : m_(model) {}
  // Owns the model.
  explicit ModelView(std::unique_ptr<Model> model) : owned_(std::move(model)), m_(*owned_) {}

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
      const long decimals =
          DecimalsFor(geometry::Spacing(m_.width, m_.height, m_.spanRe, m_.spanIm));
      return {m_.CentreRe().Fixed(decimals), Negated(m_.CentreIm().Fixed(decimals)),
              ScaleOf(m_.spanIm)};
    } else {
      return {LongDoubleText(m_.centerRe), LongDoubleText(-m_.centerIm), ScaleOf(m_.spanIm)};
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
  std::unique_ptr<Model> owned_;
  Model& m_;
};

using LongDoubleView = ModelView<MandelModel<long double>>;
using DeepView = ModelView<DeepModel>;
