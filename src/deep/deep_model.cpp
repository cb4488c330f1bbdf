// DeepModel: the bookkeeping of the perturbation model (the view in MPFR, the reference and
// its growth, pan, zoom, the paint target). The per-type work is the active tier's; the
// reference choice is reference_policy's. Knows nothing of the program.
#include "deep/deep_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "deep/big_real.h"
#include "deep/model_state.h"
#include "model/bookkeeping.h"
#include "model/carry.h"
#include "model/row_partition.h"
#include "model/view_geometry.h"

namespace {

// At this limit a view has 16384 * 16384 = 2^28 pixels, so a pixel offset fits even where long has
// 32 bits. The products static_cast<long>(width) * height rely on that.
constexpr int kMaxSide = 16384;

// T must be the bare tier type. A visitor's auto& parameter deduces a reference from decltype, so
// callers strip it with std::decay_t first; otherwise this would be false for both tiers.
template <typename T>
constexpr bool kIsLongDouble = std::is_same_v<T, deep::Tier<long double>>;

}  // namespace

DeepModel::DeepModel(int width_, int height_, const std::string& centerRe,
                     const std::string& centerIm, long double spanRe_, long double spanIm_)
    : DeepModel(width_, height_, centerRe, centerIm, deep::Fx<long double>::Of(spanRe_),
                deep::Fx<long double>::Of(spanIm_)) {}

DeepModel::DeepModel(int width_, int height_, const deep::BigReal& centerRe,
                     const deep::BigReal& centerIm, long double spanRe_, long double spanIm_)
    : DeepModel(width_, height_, centerRe, centerIm, deep::Fx<long double>::Of(spanRe_),
                deep::Fx<long double>::Of(spanIm_)) {}

DeepModel::DeepModel(int width_, int height_, const std::string& centerRe,
                     const std::string& centerIm, deep::Fx<long double> spanRe_,
                     deep::Fx<long double> spanIm_)
    : width(width_), height(height_) {
  // The order matters: CheckView reads the spans that SetSpans stores, and Spacing below divides
  // by the width and height that CheckView has just found to be at least 1.
  SetSpans(spanRe_, spanIm_);
  CheckView();
  // The text is tested before any MPFR number is made from it. "-.5", "5." and "1e-30" pass; an
  // empty string, ".", "1e" and "nan" throw.
  for (const std::string* s : {&centerRe, &centerIm})
    if (!deep::IsDecimal(*s))
      throw std::invalid_argument("DeepModel: centre `" + *s + "' is not a decimal number");
  // Both parts at one precision: enough for the view, and for the longer text whole.
  const mpfr_prec_t prec =
      std::max(deep::PrecisionFor(Spacing()),
               deep::BitsForDigits(std::max(centerRe.size(), centerIm.size())));
  Start(deep::BigReal::FromDecimal(centerRe, prec), deep::BigReal::FromDecimal(centerIm, prec));
}

DeepModel::DeepModel(int width_, int height_, const deep::BigReal& centerRe,
                     const deep::BigReal& centerIm, deep::Fx<long double> spanRe_,
                     deep::Fx<long double> spanIm_)
    : width(width_), height(height_) {
  SetSpans(spanRe_, spanIm_);
  CheckView();
  Start(centerRe, centerIm);
}

// Defined here because destroying state_ needs the complete State, which the header only declares.
DeepModel::~DeepModel() = default;

void DeepModel::CheckView() const {
  if (width < 1 || width > kMaxSide)
    throw std::invalid_argument("DeepModel: width must be 1 ... 16384, not " +
                                std::to_string(width));
  if (height < 1 || height > kMaxSide)
    throw std::invalid_argument("DeepModel: height must be 1 ... 16384, not " +
                                std::to_string(height));
  // The test is on the mantissa, not on the long double value. A span of 1 * 2^-20000 is therefore
  // accepted although it may round to 0 as a long double.
  auto spanCheck = [](const char* name, deep::Fx<long double> v) {
    if (!std::isfinite(v.m) || !(v.m > 0)) {
      char text[80];
      // A value that long double can show is printed plainly, such as -0.5. Zero, NaN and anything
      // out of range are printed as mantissa and exponent, so that a tiny negative span doesn't
      // read as a bare 0.
      if (std::isfinite(v.To()) && v.To() != 0)
        std::snprintf(text, sizeof text, "%Lg", v.To());
      else
        std::snprintf(text, sizeof text, "%Lg * 2^%lld", v.m, static_cast<long long>(v.e));
      throw std::invalid_argument(std::string("DeepModel: ") + name +
                                  " must be finite and above 0, not " + text);
    }
  };
  spanCheck("spanRe", spanReX_);
  spanCheck("spanIm", spanImX_);
}

// Both forms of the spans are written together, so one can't lag behind the other. Change a span
// through here, not by assigning spanRe or spanIm.
void DeepModel::SetSpans(deep::Fx<long double> re, deep::Fx<long double> im) {
  spanReX_ = re;
  spanImX_ = im;
  spanRe = re.To();
  spanIm = im.To();
}

// Both parts at one precision, at least the view's.
void DeepModel::Start(const deep::BigReal& centerRe, const deep::BigReal& centerIm) {
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // The precision is also at least that of each given centre, so copying them into re and im
  // rounds nothing away.
  const mpfr_prec_t prec = std::max({deep::PrecisionFor(Spacing()), centerRe.Precision(),
                                     centerIm.Precision()});
  deep::BigReal re(prec), im(prec);
  re.Set(centerRe);
  im.Set(centerIm);
  // These arrays start uninitialised. Clear, at the end, fills them, and it must come after state_
  // is made because ResetPixels writes to the tier and the slots held there.
  pixIter.reset(new int[n]);
  active.reset(new unsigned char[n]);
  needsPaint.reset(new unsigned char[n]);
  bookkeeping::InstallPalettes(*this);
  state_ = std::make_unique<State>(std::move(re), std::move(im), n, width, height,
                                   deep::LongDoubleDeltasFor(allowDoubleDeltas));
  Clear();
}

// Bare pointers into arrays owned by the model and its State, plus the size. None of them points
// into the tier, so a set taken before DropReference swaps the tier is still good afterwards.
deep::PixelArrays DeepModel::Pixels() {
  return {state_->refIndex.get(), active.get(), pixIter.get(), needsPaint.get(),
          state_->slot.get(),     width,        height};
}

// geometry::Spacing's rule, with its roundings, at any depth.
deep::Fx<long double> DeepModel::Spacing() const {
  using R = deep::Fx<long double>;
  // The finer axis decides. Spans 4 and 3 over 800 by 400 pixels give 0.005 and 0.0075, so the
  // spacing is 0.005, and the precision is chosen to resolve that.
  const R re = spanReX_ / R::Of(width), im = spanImX_ / R::Of(height);
  return im < re ? im : re;
}

void DeepModel::ResetPixels(long begin, long count) {
  std::visit([&](auto& t) { t.ResetDeltas(begin, count); }, state_->tier);
  std::fill_n(state_->refIndex.get() + begin, count, 0);
  // A slot of -1 means that the primary tier holds the pixel; 0 or above is its place in the
  // escalation. The escalation's own entries are not touched here, so callers follow with its
  // Clear or Compact.
  std::fill_n(state_->slot.get() + begin, count, -1);
  std::fill_n(active.get() + begin, count, static_cast<unsigned char>(1));
  std::fill_n(pixIter.get() + begin, count, 0);
  // The two escape arrays are allocated and freed together, so one test covers both. NaN marks
  // data still to come: FinishEscapes fills in an inactive pixel only while its nuFrac is NaN.
  if (nuFrac) {
    std::fill_n(nuFrac.get() + begin, count, NAN);
    std::fill_n(log2Distance.get() + begin, count, NAN);
  }
}

void DeepModel::DropReference(bool longDouble) {
  State& s = *state_;
  const deep::PixelArrays px = Pixels();
  const long n = px.Count();
  s.escalation.Retire(px);
  // A tier of the other type is built aside and moved in after the visit. Assigning to s.tier
  // inside the visitor would destroy the tier that from refers to.
  std::optional<deep::AnyTier> next;
  std::visit(
      [&](auto& from) {
        // When the type stays the same, the tier retires its pixels into itself and keeps its
        // arrays. Retire runs before the orbit is emptied, here and in the branches below.
        if (kIsLongDouble<std::decay_t<decltype(from)>> == longDouble) {
          from.Retire(from, px);
          from.data.UseOrbit({});
        } else if (longDouble) {
          deep::Tier<long double> to(static_cast<std::size_t>(n), width, height);
          // The new tier must carry the derivative if the old one did, because SetColouring asks
          // the tier whether a recount from 0 is needed.
          to.CarryDerivative(from.CarriesDerivative());
          from.Retire(to, px);
          next = std::move(to);
        } else {
          deep::Tier<double> to(static_cast<std::size_t>(n), width, height);
          to.CarryDerivative(from.CarriesDerivative());
          from.Retire(to, px);
          next = std::move(to);
        }
      },
      s.tier);
  if (next) s.tier = std::move(*next);
  s.escalation.ld.UseOrbit({});
  s.escalation.dd.UseOrbit({});
  // With no reference, the next Ensure picks a new one for the view as it then stands.
  s.ref.reset();
  s.offsetsValid = false;
  std::fill_n(needsPaint.get(), n, static_cast<unsigned char>(1));
}

void DeepModel::ViewChanged() {
  State& s = *state_;
  const deep::Fx<long double> spacing = Spacing();
  const mpfr_prec_t prec = deep::PrecisionFor(spacing);
  s.centreRe.Widen(prec);
  s.centreIm.Widen(prec);
  s.offsetsValid = false;
  const bool longDouble = deep::LongDoubleDeltasFor(allowDoubleDeltas);
  const bool isLongDouble = std::holds_alternative<deep::Tier<long double>>(s.tier);
  const deep::Frame view{s.centreRe, s.centreIm, spanReX_, spanImX_, spacing};
  // A change of delta type swaps the tier even when there is no reference yet. The reach test
  // needs a reference, hence the order inside the parentheses.
  if (longDouble != isLongDouble || (s.ref && deep::LeftReach(*s.ref, view)))
    DropReference(longDouble);
}

bool DeepModel::RaisePrecision(const deep::Progress& progress) {
  State& s = *state_;
  deep::Reference& ref = *s.ref;
  const mpfr_prec_t prec = deep::PrecisionFor(Spacing());
  // Precision is only ever raised here: after zooming out, the longer orbit is kept and this
  // returns at once.
  if (ref.orbit->Precision() >= prec) return true;
  ref.re.Widen(prec);
  ref.im.Widen(prec);
  const long long length = ref.orbit->Length();
  // The orbit is computed again from its start, to the length it had, into local copies. They
  // replace the live ones only once GrowTo has finished, so a cancelled run leaves the old orbit
  // and its copies matched, and the next Ensure tries again.
  auto orbit = std::make_unique<deep::ReferenceOrbit>(ref.re, ref.im, prec, ref.period);
  return std::visit(
      [&](auto& t) {
        std::decay_t<decltype(t.data.orbit)> fresh;
        deep::OrbitCopy<long double> freshLd;
        deep::OrbitCopy<deep::DoubleDouble> freshDd;
        // The long double copy is fed and installed only when that rung is in use; the
        // double-double copy always is.
        const bool ld = s.LongDoubleRung();
        deep::OrbitFanOut all(ld ? std::vector<deep::OrbitSink*>{&fresh, &freshLd, &freshDd}
                                 : std::vector<deep::OrbitSink*>{&fresh, &freshDd});
        if (!orbit->GrowTo(length, all, progress)) return false;
        t.data.UseOrbit(std::move(fresh));
        if (ld) s.escalation.ld.UseOrbit(std::move(freshLd));
        s.escalation.dd.UseOrbit(std::move(freshDd));
        ref.orbit = std::move(orbit);
        return true;
      },
      s.tier);
}

// The steps build on each other: reference, precision, offsets, orbit, table. False means that the
// work was cancelled, and a later call takes up whatever is still due.
bool DeepModel::Ensure(long long target, bool withBla, const deep::Progress& progress) {
  State& s = *state_;
  if (!s.ref) {
    const deep::Frame view{s.centreRe, s.centreIm, spanReX_, spanImX_, Spacing()};
    s.ref = deep::PickReference(view, forceCentreReference, progress);
    if (!s.ref) return false;
    std::visit([](auto& t) { t.data.UseOrbit({}); }, s.tier);
    s.escalation.ld.UseOrbit({});
    s.escalation.dd.UseOrbit({});
    s.offsetsValid = false;
  }
  // This comes before the offsets and the growth, since both depend on the precision of the orbit
  // that it may replace.
  if (!RaisePrecision(progress)) return false;
  deep::Reference& ref = *s.ref;
  const bool ld = s.LongDoubleRung();
  return std::visit(
      [&](auto& t) {
        // Offsets are formed once per view and reference. ViewChanged, DropReference and the
        // picking of a new reference clear the flag.
        if (!s.offsetsValid) {
          // (centre - C) per axis in MPFR; the grid's offsets are added to it there.
          const mpfr_prec_t prec = std::max(s.centreRe.Precision(), ref.orbit->Precision()) + 64;
          deep::BigReal offRe(prec), offIm(prec);
          mpfr_sub(offRe.get(), s.centreRe.get(), ref.re.get(), MPFR_RNDN);
          mpfr_sub(offIm.get(), s.centreIm.get(), ref.im.get(), MPFR_RNDN);
          const deep::OffsetGrid grid{offRe, offIm, spanReX_, spanImX_, width, height, prec};
          t.data.FormOffsets(grid);
          if (ld) s.escalation.ld.FormOffsets(grid);
          s.escalation.dd.FormOffsets(grid);
          s.offsetsValid = true;
        }
        deep::OrbitFanOut all(
            ld ? std::vector<deep::OrbitSink*>{&t.data.orbit, &s.escalation.ld.orbit,
                                               &s.escalation.dd.orbit}
               : std::vector<deep::OrbitSink*>{&t.data.orbit, &s.escalation.dd.orbit});
        if (!ref.orbit->GrowTo(target, all, progress)) return false;
        // The table comes last because it is built from the grown orbit and the offsets. Step
        // passes withBla as false, so single passes never pay for it; a changed blaEpsilon is
        // noticed here.
        if (withBla && blaEnabled && !t.data.BlaFits(blaEpsilon)) t.data.BuildBla(blaEpsilon);
        return true;
      },
      s.tier);
}

deep::DirectView DeepModel::Direct() const {
  const State& s = *state_;
  return {s.centreRe, s.centreIm, spanReX_, spanImX_, deep::DirectBits(Spacing())};
}

void DeepModel::Clear() {
  catchUpIter = 0;
  curIter = 0;
  bandBase = INT_MAX;
  ResetPixels(0, static_cast<long>(width) * height);
  state_->escalation.Clear();
  std::fill_n(needsPaint.get(), static_cast<long>(width) * height, static_cast<unsigned char>(1));
  // Last, because it may drop the reference and retire the pixels, which by now are all back at
  // count 0.
  ViewChanged();
}

bool DeepModel::Prepare(int n, DeepWork* work) {
  // The total starts from what is already done: with done at 500 and n = 2000 it becomes 2500.
  // Relaxed order is enough, as the counters only report progress and publish no other data.
  if (work)
    work->total.store(work->done.load(std::memory_order_relaxed) + std::max(n, 1),
                      std::memory_order_relaxed);
  return Ensure(std::max(n, 1), true, deep::Progress{work});
}

int DeepModel::Step() {
  State& s = *state_;
  const int cur = curIter;
  const long long target = s.ref ? deep::StepTarget(s.ref->orbit->Length(), cur) : cur + 1LL;
  // The result can be ignored: without a DeepWork nothing can cancel the preparation.
  Ensure(target, false, deep::Progress{});
  const deep::PixelArrays px = Pixels();
  const long doubts = std::visit([&](auto& t) { return t.Step(px, cur); }, s.tier);
  // This runs before Admit, so it concerns the pixels held from earlier passes and not those that
  // this pass put in doubt. Advance then moves the escalation's pixels on.
  s.escalation.DueOneMore(px, cur);
  if (doubts > 0) s.escalation.Admit(px, 0, 0, s.LongDoubleRung());
  s.escalation.Advance(px, false, Direct());
  Settle();
  // With catchUpIter at 100, the passes that start at counts 0 to 99 keep it and the one that
  // starts at 100 clears it.
  if (!(catchUpIter > curIter)) catchUpIter = 0;
  return curIter++;
}

void DeepModel::Jump(int n) {
  State& s = *state_;
  Ensure(std::max(n, 1), true, deep::Progress{});
  const deep::PixelArrays px = Pixels();
  const long doubts = std::visit([&](auto& t) { return t.Jump(px, n, blaEnabled); }, s.tier);
  if (doubts > 0) s.escalation.Admit(px, 0, n, s.LongDoubleRung());
  // Called even without new doubts, because pixels admitted by earlier sweeps must reach n as
  // well.
  s.escalation.Jump(px, n, blaEnabled, Direct());
  Settle();
  curIter = n;
}

// Whole-pixel moves as the long double model makes them; the MPFR centre moves by the same
// float fraction of the span, exactly.
void DeepModel::Pan(float dx, float dy) {
  State& s = *state_;
  const geometry::PanStep step = geometry::PanStepOf(width, height, dx, dy);
  s.centreRe.AddProduct(spanReX_, step.fx);
  s.centreIm.AddProduct(spanImX_, step.fy);
  std::visit(
      [&](auto& t) {
        // The slots and reference indices travel with their pixels, and the callback resets the
        // runs that come into view. The escape arrays are null when the colouring needs none.
        carry::Pan(width, height, step, [&](long begin, long count) { ResetPixels(begin, count); },
                   t.wRe.get(), t.wIm.get(), t.bound.get(), t.scale.get(), t.dzRe.get(),
                   t.dzIm.get(), nuFrac.get(), log2Distance.get(), s.refIndex.get(),
                   s.slot.get(), active.get(), pixIter.get());
      },
      s.tier);
  // Compact must follow the carry, since it goes by the slots in their new places.
  s.escalation.Compact(Pixels());
  // The pixel with the lowest count may have left the view. FinishEscapes can only lower bandBase,
  // so a full scan is needed to let it rise.
  if (nuFrac) bandBase = LowestWithData();
  bookkeeping::RestartAfterPan(*this, static_cast<long>(width) * height);
  ViewChanged();
}

void DeepModel::Zoom(float f) {
  State& s = *state_;
  // A factor that is not finite and above 0 has no view to go to.
  if (!std::isfinite(f) || !(f > 0)) return;
  const deep::Fx<long double> factor = deep::Fx<long double>::Of(f);
  SetSpans(spanReX_ * factor, spanImX_ * factor);
  // The spans are already the new ones here, so Clear restarts the pixels for the new view and
  // calls ViewChanged itself.
  if (!carry::ZoomCarries(width, height, f)) {
    Clear();
    return;
  }
  bookkeeping::RestartAfterZoom(*this);
  std::visit(
      [&](auto& t) {
        // Only 2 and 0.5 get this far, so f == 2.0f tells zooming out from zooming in.
        carry::Zoom(width, height, f == 2.0f, active.get(),
                    [&](long begin, long count) { ResetPixels(begin, count); }, t.wRe.get(),
                    t.wIm.get(), t.bound.get(), t.scale.get(), t.dzRe.get(), t.dzIm.get(),
                    nuFrac.get(), log2Distance.get(), s.refIndex.get(), s.slot.get(),
                    active.get(), pixIter.get());
      },
      s.tier);
  s.escalation.Compact(Pixels());
  if (nuFrac) bandBase = LowestWithData();
  std::fill_n(needsPaint.get(), static_cast<long>(width) * height, static_cast<unsigned char>(1));
  // As in Pan, this waits until the pixels are in their new places, because dropping the reference
  // works on them through Pixels.
  ViewChanged();
}

std::string DeepModel::CenterRe() const { return state_->centreRe.Decimal(); }
std::string DeepModel::CenterIm() const { return state_->centreIm.Decimal(); }
// This refers to the live centre, which Pan moves in place. Copy it to remember a view.
const deep::BigReal& DeepModel::CentreRe() const { return state_->centreRe; }
const deep::BigReal& DeepModel::CentreIm() const { return state_->centreIm; }
