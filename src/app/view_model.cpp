// The adapters over the two models, the Explorer that switches between them as the view
// crosses the long double floor, and the command line of a place. No keys, no loop.
#include "app/view_model.h"

#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/options.h"
#include "deep/reference.h"
#include "model/view_geometry.h"

namespace {

// One MPFR real with its own lifetime; the precise centre of a view.
class BigReal {
 public:
  // At least `bits` of precision, keeping the value.
  void Widen(mpfr_prec_t bits) {
    if (bits > mpfr_get_prec(v_.get())) mpfr_prec_round(v_.get(), bits, MPFR_RNDN);
  }
  void Set(long double x) { mpfr_set_ld(v_.get(), x, MPFR_RNDN); }
  // A decimal text, held whole: the precision grows with its length.
  void Set(const std::string& text) {
    Widen(static_cast<mpfr_prec_t>(text.size() * 3.33) + 64);
    mpfr_set_str(v_.get(), text.c_str(), 10, MPFR_RNDN);
  }
  void Negate() { mpfr_neg(v_.get(), v_.get(), MPFR_RNDN); }
  // Adds span x fraction, the product formed exactly (64 + 24 bits).
  void AddProduct(long double span, float fraction) {
    deep::Mpfr p(128);
    mpfr_set_ld(p.get(), span, MPFR_RNDN);
    mpfr_mul_d(p.get(), p.get(), fraction, MPFR_RNDN);
    mpfr_add(v_.get(), v_.get(), p.get(), MPFR_RNDN);
  }
  long double Get() const { return mpfr_get_ld(v_.get(), MPFR_RNDN); }
  // Fixed-point decimal with `decimals` digits after the point, trailing zeros dropped.
  std::string Fixed(long decimals) const {
    char* s = nullptr;
    mpfr_asprintf(&s, "%.*Rf", static_cast<int>(decimals), v_.get());
    std::string text(s);
    mpfr_free_str(s);
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
  }
  // Every digit the value holds, for a model that keeps the centre whole.
  std::string Whole() const {
    return Fixed(static_cast<long>(mpfr_get_prec(v_.get()) * 0.30103) + 2);
  }

 private:
  deep::Mpfr v_{128};
};

// Bits the precise centre keeps for a pixel spacing s: well below one pixel.
mpfr_prec_t BitsFor(long double s) {
  const long need = std::max(0L, static_cast<long>(-std::log2(s))) + 128;
  return static_cast<mpfr_prec_t>((need + 63) / 64 * 64);
}

long double Spacing(int width, int height, long double spanRe, long double spanIm) {
  return std::min(spanRe / width, spanIm / height);
}

// Decimals that place a centre to a thousandth of a pixel of spacing s.
long DecimalsFor(long double s) {
  return std::max(1L, static_cast<long>(std::ceil(-std::log10(s))) + 3);
}

// A decimal text with its sign turned: the model's imaginary axis points down the window,
// a command line's up.
std::string Negated(const std::string& text) {
  if (text.empty() || text == "0") return text;
  if (text[0] == '-') return text.substr(1);
  if (text[0] == '+') return "-" + text.substr(1);
  return "-" + text;
}

// The scale whose -z gives this spanIm back: spanIm / 2.5 rounded, or a neighbour of it
// when that rounding does not survive the multiplication by 2.5.
long double ScaleOf(long double spanIm) {
  const long double q = spanIm / 2.5L;
  long double down = q, up = q;
  for (int i = 0; i < 4; ++i) {
    if (down * 2.5L == spanIm) return down;
    if (up * 2.5L == spanIm) return up;
    down = std::nextafter(down, 0.0L);
    up = std::nextafter(up, LDBL_MAX);
  }
  return q;
}

// The Explorer: one adapter at a time, long double while it resolves the view and deep
// below, and the precise centre that survives the long double model's rounding.
class Explorer final : public ViewModel {
 public:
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
  int PaletteCount() const override { return cur_->PaletteCount(); }
  void SetColorID(int id) override { cur_->SetColorID(id); }
  int VisIterLimit() const override { return cur_->VisIterLimit(); }
  ModelKind Kind() const override { return cur_->Kind(); }
  ViewPlace Place() const override;
  bool HasLongWork() const override { return cur_->HasLongWork(); }
  bool Prepare(int n, DeepWork* work) override { return cur_->Prepare(n, work); }
  MandelModel<long double>* LongDouble() override { return cur_->LongDouble(); }

 private:
  // The long double model at the given centre; the precise centre stays as it is.
  void UseLongDouble(long double centerRe, long double centerIm, long double spanRe,
                     long double spanIm);
  void UseDeep(long double spanRe, long double spanIm);
  // Changes model when the view has crossed the floor (with hysteresis coming back).
  void Switch();

  int width_;
  int height_;
  bool switching_;
  // The centre as the model stores it (imaginary part down the window). While long double
  // draws, it moves with every pan by the model's own amounts; while deep draws, the deep
  // model keeps it and it is read back at the switch.
  BigReal re_;
  BigReal im_;
  std::unique_ptr<ViewModel> cur_;
  DeepModel* deep_ = nullptr;  // the model inside cur_ while deep draws
};

Explorer::Explorer(const Settings& s, bool switching)
    : width_(s.winWidth), height_(s.winHeight), switching_(switching) {
  const View v = InitialView(s);
  const mpfr_prec_t bits = BitsFor(Spacing(width_, height_, v.spanRe, v.spanIm));
  re_.Widen(bits);
  im_.Widen(bits);
  if (s.startReText.empty())
    re_.Set(v.centerRe);
  else
    re_.Set(s.startReText);
  if (s.startImText.empty()) {
    im_.Set(v.centerIm);
  } else {
    im_.Set(s.startImText);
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
  auto model = std::make_unique<MandelModel<long double>>(width_, height_, centerRe, centerIm,
                                                          spanRe, spanIm);
  cur_ = std::make_unique<LongDoubleView>(std::move(model));
  deep_ = nullptr;
  cur_->SetColorID(palette);
}

void Explorer::UseDeep(long double spanRe, long double spanIm) {
  const int palette = cur_ ? cur_->ColorID() : 0;
  auto model =
      std::make_unique<DeepModel>(width_, height_, re_.Whole(), im_.Whole(), spanRe, spanIm);
  DeepModel* raw = model.get();
  cur_ = std::make_unique<DeepView>(std::move(model));
  deep_ = raw;
  cur_->SetColorID(palette);
}

void Explorer::Pan(float dx, float dy) {
  if (MandelModel<long double>* m = cur_->LongDouble()) {
    // The model's own whole-pixel fractions, added without its rounding.
    const geometry::PanStep step = geometry::PanStepOf(width_, height_, dx, dy);
    re_.AddProduct(m->spanRe, step.fx);
    im_.AddProduct(m->spanIm, step.fy);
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
  if (MandelModel<long double>* m = cur_->LongDouble()) {
    const mpfr_prec_t bits = BitsFor(Spacing(width_, height_, m->spanRe, m->spanIm));
    re_.Widen(bits);
    im_.Widen(bits);
    if (!LongDoubleResolves(width_, height_, m->centerRe, m->centerIm, m->spanRe, m->spanIm,
                            kLongDoubleMargin))
      UseDeep(m->spanRe, m->spanIm);
    return;
  }
  const long double cRe = std::strtold(deep_->CenterRe().c_str(), nullptr);
  const long double cIm = std::strtold(deep_->CenterIm().c_str(), nullptr);
  if (LongDoubleResolves(width_, height_, cRe, cIm, deep_->spanRe, deep_->spanIm,
                         kLongDoubleMargin * kSwitchBackFactor)) {
    re_.Set(deep_->CenterRe());
    im_.Set(deep_->CenterIm());
    UseLongDouble(re_.Get(), im_.Get(), deep_->spanRe, deep_->spanIm);
  }
}

ViewPlace Explorer::Place() const {
  MandelModel<long double>* m = cur_->LongDouble();
  if (m == nullptr) return cur_->Place();
  const long decimals = DecimalsFor(Spacing(width_, height_, m->spanRe, m->spanIm));
  return {re_.Fixed(decimals), Negated(im_.Fixed(decimals)), ScaleOf(m->spanIm)};
}

// The long double centre as text that reads back to the same value.
std::string LongDoubleText(long double x) {
  char text[64];
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(text, sizeof text, "%.*Lg", digits, x);
    if (std::strtold(text, nullptr) == x) break;
  }
  return std::string(text) == "-0" ? "0" : text;
}

}  // namespace

int LongDoubleView::VisIterLimit() const { return 10000; }

ViewPlace LongDoubleView::Place() const {
  return {LongDoubleText(m_.centerRe), LongDoubleText(-m_.centerIm), ScaleOf(m_.spanIm)};
}

void DeepView::SetColorID(int id) {
  if (id < 0 || id >= m_->paletteCount) return;
  m_->colorID = id;
  m_->colorFunc = m_->palettes[id];
}

int DeepView::VisIterLimit() const { return m_->VisIterLimit(); }

ViewPlace DeepView::Place() const {
  // The model's centre holds every digit it computes with; the place needs those that
  // put the centre within a thousandth of a pixel.
  const long decimals = DecimalsFor(Spacing(m_->width, m_->height, m_->spanRe, m_->spanIm));
  BigReal re, im;
  re.Widen(BitsFor(Spacing(m_->width, m_->height, m_->spanRe, m_->spanIm)));
  im.Widen(BitsFor(Spacing(m_->width, m_->height, m_->spanRe, m_->spanIm)));
  re.Set(m_->CenterRe());
  im.Set(m_->CenterIm());
  return {re.Fixed(decimals), Negated(im.Fixed(decimals)), ScaleOf(m_->spanIm)};
}

bool LongDoubleResolves(int width, int height, long double centerRe, long double centerIm,
                        long double spanRe, long double spanIm, long double margin) {
  const long double s = Spacing(width, height, spanRe, spanIm);
  if (!(s > 0) || !std::isfinite(s)) return false;
  const long double largest =
      std::max(std::fabs(centerRe) + spanRe / 2, std::fabs(centerIm) + spanIm / 2);
  // The spacing of long double at that magnitude; never below the smallest subnormal.
  const long double ulp =
      std::max(std::ldexp(1.0L, std::ilogb(largest) - (LDBL_MANT_DIG - 1)), LDBL_TRUE_MIN);
  return s >= margin * ulp;
}

std::string ViewCommandLine(const ViewPlace& place) {
  // The fewest digits whose -z gives the same span (21 always read back the same scale).
  const long double span = place.scale * 2.5L;
  char scale[64];
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(scale, sizeof scale, "%.*Lg", digits, place.scale);
    if (std::strtold(scale, nullptr) * 2.5L == span) break;
  }
  return "mandel -r " + place.re + " -i " + place.im + " -z " + scale;
}

std::unique_ptr<ViewModel> MakeViewModel(const Settings& settings, bool switching) {
  auto model = std::make_unique<Explorer>(settings, switching);
  model->SetColorID(settings.startPalette);
  return model;
}
