// Tiles: a long double tile model with the whole picture's coordinate tables, and a deep one
// moved by whole tiles from where it picked its reference.
#include "app/tiles.h"

#include <algorithm>
#include <string>

#include "app/colour_choice.h"

#include "app/explorer.h"
#include "app/place.h"
#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "model/bookkeeping.h"
#include "model/mandel_model.h"
#include "model/view_geometry.h"

namespace {

// The long double model's coordinates are whole pixels from the centre pixel, scaled in long
// double: the formula of MandelModel's own tables, taken at the whole picture's pixel.
long double Coordinate(long double centre, long double span, int pixel, int size) {
  return centre +
         span * static_cast<long double>(pixel - size / 2) / static_cast<long double>(size);
}

// The model's long work for count, its progress on watch's line, ended by a quit request;
// false when one stopped it.
template <typename Model>
bool PrepareShown(Model& model, int count, Watch& watch) {
  return RunWatched(
      watch, [&](LongWork* work) { return model.Prepare(count, work); },
      [](const LongWork& work, double elapsed) {
        return Printed("mandel: preparing the reference, %lld of %lld, %.1f s",
                       static_cast<long long>(work.done), static_cast<long long>(work.total),
                       elapsed);
      });
}

class LongDoubleTiles final : public Tiles {
 public:
  LongDoubleTiles(const Settings& whole, int tileWidth, int tileHeight)
      : v_(InitialView(whole)),
        width_(whole.winWidth),
        height_(whole.winHeight),
        // The tile's own spans, for the pixel width that the distance is measured in; the
        // coordinates are the whole picture's (Render).
        model_(tileWidth, tileHeight, v_.centerRe, v_.centerIm,
               tileWidth == width_ ? v_.spanRe : v_.spanRe * tileWidth / width_,
               tileHeight == height_ ? v_.spanIm : v_.spanIm * tileHeight / height_) {
    bookkeeping::SelectPalette(model_, whole.startPalette);
    model_.SetColouring(whole.colouring, StartGradient(whole));
  }
  bool Prepare(int, Watch& watch) override { return !watch.QuitRequested(); }
  void Render(int tx, int ty, int count, SDL_Surface*& surface) override {
    model_.Clear();
    for (int x = 0; x < model_.width; ++x)
      model_.colRe[x] = Coordinate(v_.centerRe, v_.spanRe, tx * model_.width + x, width_);
    for (int y = 0; y < model_.height; ++y)
      model_.rowIm[y] = Coordinate(v_.centerIm, v_.spanIm, ty * model_.height + y, height_);
    model_.Jump(count);
    model_.Draw(surface);
  }
  void SetBandBase(int base) override { model_.bandBaseGiven = base; }

 private:
  View v_;
  int width_, height_;
  MandelModel<long double> model_;
};

// x + span * pixels / size, formed exactly and rounded once at x's precision.
void AddPixels(deep::BigReal& x, deep::Fx<long double> span, long pixels, long size) {
  deep::BigReal t(x.Precision() + 64);
  mpfr_set_ld(t.get(), span.m, MPFR_RNDN);
  mpfr_mul_2si(t.get(), t.get(), static_cast<long>(span.e), MPFR_RNDN);
  mpfr_mul_si(t.get(), t.get(), pixels, MPFR_RNDN);
  mpfr_div_si(t.get(), t.get(), size, MPFR_RNDN);
  mpfr_add(x.get(), x.get(), t.get(), MPFR_RNDN);
}

class DeepTiles final : public Tiles {
 public:
  DeepTiles(const Settings& whole, int tileWidth, int tileHeight) {
    using R = deep::Fx<long double>;
    const View v = InitialView(whole);
    const int w = whole.winWidth, h = whole.winHeight;
    // The centre as the explorer holds it (imaginary part down the window).
    const mpfr_prec_t bits = deep::PrecisionFor(SpacingOf(w, h, v.spanReX, v.spanImX));
    deep::BigReal re(bits), im(bits);
    StartCentre(whole, v, re, im);
    // The model starts on the tile that holds the centre, so that its reference is picked
    // there, and every later move is by whole tiles, which keep it.
    tx_ = (w / 2) / tileWidth;
    ty_ = (h / 2) / tileHeight;
    AddPixels(re, v.spanReX, tx_ * tileWidth + tileWidth / 2 - w / 2, w);
    AddPixels(im, v.spanImX, ty_ * tileHeight + tileHeight / 2 - h / 2, h);
    const R spanRe = tileWidth == w ? v.spanReX : v.spanReX * R::Of(tileWidth) / R::Of(w);
    const R spanIm = tileHeight == h ? v.spanImX : v.spanImX * R::Of(tileHeight) / R::Of(h);
    model_ = std::make_unique<DeepModel>(tileWidth, tileHeight, re, im, spanRe, spanIm);
    bookkeeping::SelectPalette(*model_, whole.startPalette);
    model_->SetColouring(whole.colouring, StartGradient(whole));
  }
  bool Prepare(int count, Watch& watch) override { return PrepareShown(*model_, count, watch); }
  void Render(int tx, int ty, int count, SDL_Surface*& surface) override {
    if (tx != tx_ || ty != ty_)
      model_->Pan(static_cast<float>(tx - tx_), static_cast<float>(ty - ty_));
    tx_ = tx;
    ty_ = ty;
    model_->Jump(count);
    model_->Draw(surface);
  }
  void SetBandBase(int base) override { model_->bandBaseGiven = base; }

 private:
  std::unique_ptr<DeepModel> model_;
  int tx_ = 0, ty_ = 0;  // the tile the model shows
};

}  // namespace

std::unique_ptr<Tiles> MakeTiles(const Settings& whole, int tileWidth, int tileHeight) {
  const View v = InitialView(whole);
  if (LongDoubleResolves(whole.winWidth, whole.winHeight, v.centerRe, v.centerIm, v.spanRe,
                         v.spanIm, kLongDoubleMargin))
    return std::make_unique<LongDoubleTiles>(whole, tileWidth, tileHeight);
  return std::make_unique<DeepTiles>(whole, tileWidth, tileHeight);
}

// Outside the set the escape time has no minimum inside a region (the potential that it
// follows is harmonic there), so the lowest count of a view lies on its border: the
// border sample of a smaller picture of the same view finds it, up to the pixels between
// its samples.
bool BandBaseOf(const Settings& whole, int count, Watch& watch, int& base) {
  base = 0;
  if (whole.colouring == colour::Colouring::kPalette) return true;
  constexpr int kSide = 1024;
  const int longer = std::max(whole.winWidth, whole.winHeight);
  const int shrink = (longer + kSide - 1) / kSide;
  Settings small = whole;
  small.winWidth = std::max(1, whole.winWidth / shrink);
  small.winHeight = std::max(1, whole.winHeight / shrink);
  const std::unique_ptr<Explorer> model = MakeViewModel(small, true);
  if (model->HasLongWork() && !PrepareShown(*model, count, watch)) return false;
  base = model->GetVisIter(count);
  return true;
}
