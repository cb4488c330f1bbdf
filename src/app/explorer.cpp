// The Explorer: the switch between the two models and the precise centre.
#include "app/explorer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/options.h"
#include "model/view_geometry.h"

Explorer::Explorer(const Settings& s, bool switching)
    : width_(s.winWidth), height_(s.winHeight), switching_(switching) {
  const View v = InitialView(s);
  const mpfr_prec_t bits =
      deep::PrecisionFor(geometry::Spacing(width_, height_, v.spanRe, v.spanIm));
  re_.Widen(bits);
  im_.Widen(bits);
  if (s.startReText.empty())
    re_.Set(v.centerRe);
  else
    re_.SetDecimal(s.startReText);
  if (s.startImText.empty()) {
    im_.Set(v.centerIm);
  } else {
    im_.SetDecimal(s.startImText);
    im_.Negate();
  }
  if (!switching_ || LongDoubleResolves(width_, height_, v.centerRe, v.centerIm, v.spanRe, v.spanIm,
                                        kLongDoubleMargin))
    // The start-up values as the options give them (atof's double for -r and -i), so
    // the long double picture is today's bit for bit; the precise centre keeps the text.
    UseLongDouble(v.centerRe, v.centerIm, v.spanRe, v.spanIm);
  else
    UseDeep(v.spanRe, v.spanIm);
}

void Explorer::UseLongDouble(long double centerRe, long double centerIm, long double spanRe,
                             long double spanIm) {
  const int palette = cur_ ? cur_->ColorID() : 0;
  auto view = std::make_unique<LongDoubleView>(std::make_unique<MandelModel<long double>>(
      width_, height_, centerRe, centerIm, spanRe, spanIm));
  longDouble_ = view.get();
  deep_ = nullptr;
  cur_ = std::move(view);
  cur_->SetColorID(palette);
}

void Explorer::UseDeep(long double spanRe, long double spanIm) {
  const int palette = cur_ ? cur_->ColorID() : 0;
  auto view = std::make_unique<DeepView>(
      std::make_unique<DeepModel>(width_, height_, re_, im_, spanRe, spanIm));
  deep_ = view.get();
  longDouble_ = nullptr;
  cur_ = std::move(view);
  cur_->SetColorID(palette);
}

void Explorer::Pan(float dx, float dy) {
  if (longDouble_) {
    // The model's own whole-pixel fractions, added without its rounding.
    const MandelModel<long double>& m = longDouble_->Bare();
    const geometry::PanStep step = geometry::PanStepOf(width_, height_, dx, dy);
    re_.AddProduct(m.spanRe, step.fx);
    im_.AddProduct(m.spanIm, step.fy);
  }
  cur_->Pan(dx, dy);
  Switch();
}

void Explorer::Zoom(float f) {
  cur_->Zoom(f);
  Switch();
}

void Explorer::Switch() {
  if (!switching_) return;
  if (longDouble_) {
    const MandelModel<long double>& m = longDouble_->Bare();
    const mpfr_prec_t bits =
        deep::PrecisionFor(geometry::Spacing(width_, height_, m.spanRe, m.spanIm));
    re_.Widen(bits);
    im_.Widen(bits);
    if (!LongDoubleResolves(width_, height_, m.centerRe, m.centerIm, m.spanRe, m.spanIm,
                            kLongDoubleMargin))
      UseDeep(m.spanRe, m.spanIm);
    return;
  }
  const DeepModel& d = deep_->Bare();
  if (LongDoubleResolves(width_, height_, d.CentreRe().ToLongDouble(), d.CentreIm().ToLongDouble(),
                         d.spanRe, d.spanIm, kLongDoubleMargin * kSwitchBackFactor)) {
    re_ = d.CentreRe();
    im_ = d.CentreIm();
    UseLongDouble(re_.ToLongDouble(), im_.ToLongDouble(), d.spanRe, d.spanIm);
  }
}

ViewPlace Explorer::Place() const {
  if (!longDouble_) return cur_->Place();
  const MandelModel<long double>& m = longDouble_->Bare();
  const long decimals = DecimalsFor(geometry::Spacing(width_, height_, m.spanRe, m.spanIm));
  return {re_.Fixed(decimals), Negated(im_.Fixed(decimals)), ScaleOf(m.spanIm)};
}

bool LongDoubleResolves(int width, int height, long double centerRe, long double centerIm,
                        long double spanRe, long double spanIm, long double margin) {
  const long double s = geometry::Spacing(width, height, spanRe, spanIm);
  if (!(s > 0) || !std::isfinite(s)) return false;
  const long double largest =
      std::max(std::fabs(centerRe) + spanRe / 2, std::fabs(centerIm) + spanIm / 2);
  // The spacing of long double at that magnitude; never below the smallest subnormal.
  const long double ulp =
      std::max(std::ldexp(1.0L, std::ilogb(largest) - (LDBL_MANT_DIG - 1)), LDBL_TRUE_MIN);
  return s >= margin * ulp;
}

std::unique_ptr<Explorer> MakeViewModel(const Settings& settings, bool switching) {
  auto model = std::make_unique<Explorer>(settings, switching);
  model->SetColorID(settings.startPalette);
  return model;
}

ViewPlace StartPlace(const Settings& s) {
  const View v = InitialView(s);
  const long double spacing = geometry::Spacing(s.winWidth, s.winHeight, v.spanRe, v.spanIm);
  const long decimals = DecimalsFor(spacing);
  deep::BigReal re(deep::PrecisionFor(spacing)), im(deep::PrecisionFor(spacing));
  re.Set(v.centerRe);
  im.Set(v.centerIm);
  return {s.startReText.empty() ? re.Fixed(decimals) : s.startReText,
          s.startImText.empty() ? Negated(im.Fixed(decimals)) : s.startImText, ScaleOf(v.spanIm)};
}
