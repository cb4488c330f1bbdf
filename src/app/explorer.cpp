// The Explorer: the switch between the two models and the precise centre.
#include "app/explorer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/options.h"
#include "colour/ggr.h"
#include "model/view_geometry.h"

// A text that does not read as a gradient has been refused before: -g and -l check theirs.
std::shared_ptr<const colour::GradientSet> GradientsOf(const Settings& s) {
  colour::Gradient first;
  colour::GgrError error;
  if (!s.gradientText.empty() && colour::ReadGgr(s.gradientText, first, error))
    return std::make_shared<const colour::GradientSet>(first);
  return std::make_shared<const colour::GradientSet>();
}

Explorer::Explorer(const Settings& s, bool switching)
    : width_(s.winWidth), height_(s.winHeight), switching_(switching), gradients_(GradientsOf(s)) {
  const View v = InitialView(s);
  const mpfr_prec_t bits = deep::PrecisionFor(SpacingOf(width_, height_, v.spanReX, v.spanImX));
  re_.Widen(bits);
  im_.Widen(bits);
  StartCentre(s, v, re_, im_);
  // Spans that long double cannot hold go deep even without switching: no long double
  // model could draw them at all.
  const bool holds = std::isnormal(geometry::Spacing(width_, height_, v.spanRe, v.spanIm));
  if (holds && (!switching_ || LongDoubleResolves(width_, height_, v.centerRe, v.centerIm, v.spanRe,
                                                  v.spanIm, kLongDoubleMargin)))
    // The start-up values as the options give them (atof's double for -r and -i), so
    // the long double picture is today's bit for bit; the precise centre keeps the text.
    UseLongDouble(v.centerRe, v.centerIm, v.spanRe, v.spanIm);
  else
    UseDeep(v.spanReX, v.spanImX);
}

void Explorer::Use(std::unique_ptr<ViewModel> view) {
  if (cur_) {
    view->SetColorID(cur_->ColorID());
    view->SetGradientID(cur_->GradientID());
    view->SetColouring(cur_->GetColouring());
  }
  cur_ = std::move(view);
}

void Explorer::UseLongDouble(long double centerRe, long double centerIm, long double spanRe,
                             long double spanIm) {
  auto view =
      std::make_unique<LongDoubleView>(std::make_unique<MandelModel<long double>>(
                                           width_, height_, centerRe, centerIm, spanRe, spanIm),
                                       gradients_);
  longDouble_ = view.get();
  deep_ = nullptr;
  Use(std::move(view));
}

void Explorer::UseDeep(deep::Fx<long double> spanRe, deep::Fx<long double> spanIm) {
  auto view = std::make_unique<DeepView>(
      std::make_unique<DeepModel>(width_, height_, re_, im_, spanRe, spanIm), gradients_);
  deep_ = view.get();
  longDouble_ = nullptr;
  Use(std::move(view));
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
      UseDeep(deep::Fx<long double>::Of(m.spanRe), deep::Fx<long double>::Of(m.spanIm));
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
  return PlaceOf(re_.Fixed(decimals), Negated(im_.Fixed(decimals)),
                 deep::Fx<long double>::Of(m.spanIm));
}

bool LongDoubleResolves(int width, int height, long double centerRe, long double centerIm,
                        long double spanRe, long double spanIm, long double margin) {
  const long double s = geometry::Spacing(width, height, spanRe, spanIm);
  // A subnormal spacing has lost bits already, and the next zoom loses more.
  if (!std::isnormal(s)) return false;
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
  model->SetColouring(settings.colouring);
  return model;
}

void StartCentre(const Settings& s, const View& v, deep::BigReal& re, deep::BigReal& im) {
  if (s.startReText.empty())
    re.Set(v.centerRe);
  else
    re.SetDecimal(s.startReText);
  if (s.startImText.empty()) {
    im.Set(v.centerIm);
  } else {
    im.SetDecimal(s.startImText);
    im.Negate();
  }
}

ViewPlace StartPlace(const Settings& s) {
  const View v = InitialView(s);
  const deep::Fx<long double> spacing = SpacingOf(s.winWidth, s.winHeight, v.spanReX, v.spanImX);
  const long decimals = DecimalsFor(spacing);
  deep::BigReal re(deep::PrecisionFor(spacing)), im(deep::PrecisionFor(spacing));
  re.Set(v.centerRe);
  im.Set(v.centerIm);
  return PlaceOf(s.startReText.empty() ? re.Fixed(decimals) : s.startReText,
                 s.startImText.empty() ? Negated(im.Fixed(decimals)) : s.startImText, v.spanImX);
}
