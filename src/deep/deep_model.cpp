// DeepModel: the bookkeeping of the perturbation model (view in MPFR, reference choice,
// growth of the orbit and the BLA table, pan, zoom, painting). Hot loops live in
// perturb_kernels.h; the row sweeps go through ForEachRow. Knows nothing of the program.
#include "deep/deep_model.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "deep/bla.h"
#include "deep/nucleus.h"
#include "deep/perturb_kernels.h"
#include "deep/reference.h"
#include "model/escaped_values.h"
#include "model/kernels.h"
#include "model/paint_kernels.h"
#include "model/row_partition.h"
#include "model/view_geometry.h"

namespace {

constexpr int kMaxSide = 16384;
// Below this pixel spacing deltas and orbit move from double to long double.
constexpr long double kNarrowFloor = 1e-290L;
// A reference farther than this many pixel widths beyond the view is replaced.
constexpr long double kFarPixels = 65536;
// Largest period the nucleus search tries, and its step cap.
constexpr int kMaxPeriod = 1 << 20;
constexpr int kNewtonSteps = 32;
constexpr int kTypicalNewtonSteps = 12;
// Discs of the period guess, as halvings of the view's half-diagonal, in the order tried,
// and a bound on the Newton work in MPFR iterations, counting each run at a typical length
// (a run that wanders stops after three steps that do not shrink).
constexpr int kBallShifts[] = {4, 5, 6, 2, 1, 0};
constexpr long long kSearchBudget = 1LL << 23;
// Growth of the orbit ahead of Step, so that it does not run every frame.
constexpr long long kStepGrowth = 4096;
// Halvings of the spacing below the one a nucleus was found at before it is searched again.
constexpr int kNucleusDepth = 16;

// An optional sign, digits with at most one point (at least one digit), and an optional
// exponent of an optional sign and digits. Nothing else.
bool IsDecimal(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

// Bits for an orbit known well below one pixel: the pixel's binary exponent, two bits,
// and a 64-bit margin, in whole 64-bit words.
mpfr_prec_t PrecisionFor(long double spacing) {
  // Spans that ran out of range (a long run of zooms) keep the bits of the range's ends.
  spacing = std::clamp(spacing, std::numeric_limits<long double>::denorm_min(), 1.0L);
  const long bits = static_cast<long>(std::ceil(-std::log2(spacing))) + 2 + 64;
  const long words = (std::max(bits, 128L) + 63) / 64;
  return static_cast<mpfr_prec_t>(words * 64);
}

// Double deltas only when allowed and while their exponents fit; long double where it is
// wider than double.
bool WideFor(long double spacing, bool allowDouble) {
  const bool wider = std::numeric_limits<long double>::max_exponent10 >
                     std::numeric_limits<double>::max_exponent10;
  return wider && (!allowDouble || spacing < kNarrowFloor);
}

template <typename T>
T GetAs(mpfr_srcptr v) {
  if constexpr (std::is_same_v<T, double>)
    return mpfr_get_d(v, MPFR_RNDN);
  else
    return mpfr_get_ld(v, MPFR_RNDN);
}

std::string Decimal(mpfr_srcptr v) {
  if (mpfr_zero_p(v)) return "0";
  mpfr_exp_t exp = 0;
  char* raw = mpfr_get_str(nullptr, &exp, 10, 0, v, MPFR_RNDN);
  if (!raw) throw std::bad_alloc();
  std::string digits(raw);
  mpfr_free_str(raw);
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = sign + digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  return out + "e" + std::to_string(static_cast<long>(exp) - 1);
}

// Per-pixel deltas and the per-column and per-row offsets, in one delta type.
template <typename T>
struct Deltas {
  Deltas(std::size_t n, int w, int h)
      : zRe(new T[n]), zIm(new T[n]), dRe(new T[w]), dIm(new T[h]) {}
  std::unique_ptr<T[]> zRe, zIm, dRe, dIm;
};

// A step through the rows that visits each once and spreads neighbours apart: the
// largest number up to 0.62 * height that has no factor in common with it.
long SpreadStride(int height) {
  long p = std::max(1L, static_cast<long>(height) * 62 / 100);
  while (std::gcd(p, static_cast<long>(height)) != 1) --p;
  return p;
}

template <typename E>
void MoveBlock(E* array, long src, long dst, long count) {
  if (count > 0 && src != dst)
    std::memmove(array + dst, array + src, static_cast<std::size_t>(count) * sizeof(E));
}

}  // namespace

struct DeepModel::State {
  State(mpfr_prec_t prec, std::size_t n, int w, int h, bool wide_)
      : centreRe(prec), centreIm(prec), refIndex(new int[n]), wide(wide_) {
    if (wide)
      wideDeltas = std::make_unique<Deltas<long double>>(n, w, h);
    else
      narrowDeltas = std::make_unique<Deltas<double>>(n, w, h);
  }

  deep::Mpfr centreRe, centreIm;
  std::unique_ptr<deep::Mpfr> refRe, refIm;  // C; null while no reference is picked
  std::unique_ptr<deep::ReferenceOrbit> orbit;
  DeepStats::Reference kind = DeepStats::Reference::kNone;
  int period = 0;
  long double nucleusSpacing = 0;   // the pixel spacing the nucleus was found at
  std::unique_ptr<int[]> refIndex;  // m per pixel
  bool wide;
  std::unique_ptr<Deltas<double>> narrowDeltas;
  std::unique_ptr<Deltas<long double>> wideDeltas;
  bool deltasValid = false;  // dRe / dIm match the view and C
  long double dMax = 0;
  deep::BlaTable<double> narrowBla;
  deep::BlaTable<long double> wideBla;
  bool blaValid = false;
  long double blaDMax = 0;
  double blaEps = 0;

  template <typename T>
  Deltas<T>& D() {
    if constexpr (std::is_same_v<T, double>)
      return *narrowDeltas;
    else
      return *wideDeltas;
  }
  template <typename T>
  deep::BlaTable<T>& Bla() {
    if constexpr (std::is_same_v<T, double>)
      return narrowBla;
    else
      return wideBla;
  }
  // Calls f with a value of the current delta type (double or long double).
  template <typename F>
  void WithTier(F&& f) {
    if (wide)
      f(static_cast<long double>(0));
    else
      f(0.0);
  }
  template <typename T>
  deep::RefView<T> Ref() const {
    return {orbit->Re<T>(), orbit->Im<T>(), orbit->Length()};
  }
};

DeepModel::DeepModel(int width_, int height_, const std::string& centerRe,
                     const std::string& centerIm, long double spanRe_, long double spanIm_)
    : width(width_),
      height(height_),
      curIter(0),
      catchUpIter(0),
      spanRe(spanRe_),
      spanIm(spanIm_),
      repaintAll(false),
      colorFunc(rainbow_sherbet),
      colorID(0),
      paletteCount(5) {
  if (width < 1 || width > kMaxSide)
    throw std::invalid_argument("DeepModel: width must be 1 ... 16384, not " +
                                std::to_string(width));
  if (height < 1 || height > kMaxSide)
    throw std::invalid_argument("DeepModel: height must be 1 ... 16384, not " +
                                std::to_string(height));
  auto spanCheck = [](const char* name, long double v) {
    if (!std::isfinite(v) || !(v > 0)) {
      char text[64];
      std::snprintf(text, sizeof text, "%Lg", v);
      throw std::invalid_argument(std::string("DeepModel: ") + name +
                                  " must be finite and above 0, not " + text);
    }
  };
  spanCheck("spanRe", spanRe);
  spanCheck("spanIm", spanIm);
  for (const std::string* s : {&centerRe, &centerIm})
    if (!IsDecimal(*s))
      throw std::invalid_argument("DeepModel: centre `" + *s + "' is not a decimal number");

  const long double spacing = std::min(spanRe / width, spanIm / height);
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t longest = std::max(centerRe.size(), centerIm.size());
  const mpfr_prec_t prec =
      std::max<mpfr_prec_t>(PrecisionFor(spacing), static_cast<mpfr_prec_t>(longest * 10 / 3 + 64));
  pixIter.reset(new int[n]);
  active.reset(new unsigned char[n]);
  needsPaint.reset(new unsigned char[n]);
  palettes.reset(
      new PaletteFunc[5]{rainbow_sherbet, circus, blue_ice, yellow_custard, realHSVtoRGB});
  state_ = std::make_unique<State>(prec, n, width, height, WideFor(spacing, allowDoubleDeltas));
  mpfr_set_str(state_->centreRe.get(), centerRe.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(state_->centreIm.get(), centerIm.c_str(), 10, MPFR_RNDN);
  Clear();
}

DeepModel::~DeepModel() = default;

// The model's private operations, kept out of the header.
struct DeepOps {
  using State = DeepModel::State;

  static long double Spacing(const DeepModel& m) {
    return std::min(m.spanRe / m.width, m.spanIm / m.height);
  }

  template <typename T>
  static void ResetPixels(DeepModel& m, State& s, long begin, long count) {
    Deltas<T>& d = s.D<T>();
    std::fill_n(d.zRe.get() + begin, count, T(0));
    std::fill_n(d.zIm.get() + begin, count, T(0));
    std::fill_n(s.refIndex.get() + begin, count, 0);
    std::fill_n(m.active.get() + begin, count, static_cast<unsigned char>(1));
    std::fill_n(m.pixIter.get() + begin, count, 0);
  }

  static void Reset(DeepModel& m, State& s, long begin, long count) {
    s.WithTier([&](auto t) { ResetPixels<decltype(t)>(m, s, begin, count); });
  }

  // Before the reference or the delta type changes: escaped pixels keep their count and
  // final iterate, re-expressed against Z_0 = 0 (valid for any reference); active ones
  // start again, since their deltas mean nothing against another point.
  template <typename From, typename To>
  static void Retire(DeepModel& m, State& s) {
    const long n = static_cast<long>(m.width) * m.height;
    Deltas<From>& from = s.D<From>();
    std::unique_ptr<Deltas<To>> fresh;
    Deltas<To>* to = nullptr;
    if constexpr (std::is_same_v<From, To>) {
      to = &from;
    } else {
      fresh = std::make_unique<Deltas<To>>(static_cast<std::size_t>(n), m.width, m.height);
      to = fresh.get();
    }
    const From* zr = s.orbit ? s.orbit->Re<From>() : nullptr;
    const From* zi = s.orbit ? s.orbit->Im<From>() : nullptr;
    for (long i = 0; i < n; ++i) {
      if (m.active[i]) {
        to->zRe[i] = 0;
        to->zIm[i] = 0;
        m.pixIter[i] = 0;
      } else {
        const int k = s.refIndex[i];
        to->zRe[i] = static_cast<To>(zr ? zr[k] + from.zRe[i] : from.zRe[i]);
        to->zIm[i] = static_cast<To>(zi ? zi[k] + from.zIm[i] : from.zIm[i]);
      }
      s.refIndex[i] = 0;
    }
    if constexpr (!std::is_same_v<From, To>) {
      if constexpr (std::is_same_v<To, double>) {
        s.narrowDeltas = std::move(fresh);
        s.wideDeltas.reset();
      } else {
        s.wideDeltas = std::move(fresh);
        s.narrowDeltas.reset();
      }
    }
  }

  static void DropReference(DeepModel& m, State& s, bool toWide) {
    if (s.wide) {
      if (toWide)
        Retire<long double, long double>(m, s);
      else
        Retire<long double, double>(m, s);
    } else {
      if (toWide)
        Retire<double, long double>(m, s);
      else
        Retire<double, double>(m, s);
    }
    s.wide = toWide;
    s.orbit.reset();
    s.refRe.reset();
    s.refIm.reset();
    s.kind = DeepStats::Reference::kNone;
    s.period = 0;
    s.deltasValid = false;
    s.blaValid = false;
    s.narrowBla.Reset();
    s.wideBla.Reset();
    std::fill_n(m.needsPaint.get(), static_cast<long>(m.width) * m.height,
                static_cast<unsigned char>(1));
  }

  // After any change of the view: the centre keeps enough bits, and the reference goes when
  // the delta type changes or the view has moved far from it; its precision is raised later.
  static void ViewChanged(DeepModel& m, State& s) {
    const long double spacing = Spacing(m);
    const mpfr_prec_t prec = PrecisionFor(spacing);
    if (mpfr_get_prec(s.centreRe.get()) < prec) {
      mpfr_prec_round(s.centreRe.get(), prec, MPFR_RNDN);
      mpfr_prec_round(s.centreIm.get(), prec, MPFR_RNDN);
    }
    s.deltasValid = false;
    const bool wide = WideFor(spacing, m.allowDoubleDeltas);
    bool far = false;
    if (s.orbit) {
      deep::Mpfr diff(mpfr_get_prec(s.centreRe.get()) + 64);
      const long double reach = std::max(m.spanRe, m.spanIm) / 2 + kFarPixels * spacing;
      mpfr_sub(diff.get(), s.centreRe.get(), s.refRe->get(), MPFR_RNDN);
      far = std::fabs(mpfr_get_ld(diff.get(), MPFR_RNDN)) > reach;
      mpfr_sub(diff.get(), s.centreIm.get(), s.refIm->get(), MPFR_RNDN);
      far = far || std::fabs(mpfr_get_ld(diff.get(), MPFR_RNDN)) > reach;
    }
    // A nucleus is known to 2^-32 of the spacing it was found at. Far below that, Z_p is
    // no longer small beside the pixels' deltas, and the rebase at the period loses them.
    const bool stale = s.period > 0 && spacing < std::ldexp(s.nucleusSpacing, -kNucleusDepth);
    if (wide != s.wide || far || stale) DropReference(m, s, wide);
  }

  // Picks C: a nucleus found from the view's centre, else the centre itself.
  static bool PickReference(DeepModel& m, State& s, const deep::Progress& progress) {
    const long double spacing = Spacing(m);
    const mpfr_prec_t prec = PrecisionFor(spacing);
    auto re = std::make_unique<deep::Mpfr>(prec);
    auto im = std::make_unique<deep::Mpfr>(prec);
    mpfr_set(re->get(), s.centreRe.get(), MPFR_RNDN);
    mpfr_set(im->get(), s.centreIm.get(), MPFR_RNDN);
    int period = 0;
    if (!m.forceCentreReference) {
      // The ball bound is conservative: over the whole view it can name a period whose
      // nucleus lies outside, and Newton then lands far away. Small discs about the
      // centre name later periods with nuclei nearer it, so they go first; the first
      // nucleus that Newton confirms near the view wins.
      const long double halfDiagonal = std::hypot(m.spanRe, m.spanIm) / 2;
      const long double reach = 4 * std::max(m.spanRe, m.spanIm);
      constexpr int kDiscs = static_cast<int>(std::size(kBallShifts));
      long double radii[kDiscs];
      int guesses[kDiscs];
      for (int j = 0; j < kDiscs; ++j) radii[j] = std::ldexp(halfDiagonal, -kBallShifts[j]);
      std::vector<long double> orbitRe, orbitIm;
      if (!deep::BallPeriods(re->get(), im->get(), prec, radii, kDiscs, kMaxPeriod, guesses,
                             progress, &orbitRe, &orbitIm))
        return false;
      // The candidates, without repeats, within the budget; their Newton runs go side by
      // side over the row partition's threads, and the first candidate in order that
      // converges wins, as if they had run one after another.
      std::vector<int> candidates;
      long long spent = 0;
      for (int j = 0; j < kDiscs && spent < kSearchBudget; ++j) {
        const int guess = guesses[j];
        if (guess <= 0 ||
            std::find(candidates.begin(), candidates.end(), guess) != candidates.end())
          continue;
        candidates.push_back(guess);
        spent += static_cast<long long>(guess) * kTypicalNewtonSteps;
      }
      std::vector<std::unique_ptr<deep::Mpfr>> rootRe, rootIm;
      for (std::size_t j = 0; j < candidates.size(); ++j) {
        rootRe.push_back(std::make_unique<deep::Mpfr>(prec));
        rootIm.push_back(std::make_unique<deep::Mpfr>(prec));
        mpfr_set(rootRe[j]->get(), re->get(), MPFR_RNDN);
        mpfr_set(rootIm[j]->get(), im->get(), MPFR_RNDN);
      }
      // First every candidate by perturbation against the centre's orbit, without MPFR;
      // MPFR Newton from the starts that gives then needs a step or two instead of a
      // dozen. Only when it confirms none does MPFR Newton start from the centre.
      const int count = static_cast<int>(candidates.size());
      std::vector<int> found(candidates.size(), 0);
      std::vector<unsigned char> started(candidates.size(), 0);
      std::vector<long double> startRe(candidates.size(), 0), startIm(candidates.size(), 0);
      ForEachRow(count, [&](int j) {
        long double dRe = 0, dIm = 0;
        started[j] = deep::PerturbedNewton(orbitRe, orbitIm, candidates[j], spacing, kNewtonSteps,
                                           dRe, dIm, progress) &&
                     std::fabs(dRe) <= reach && std::fabs(dIm) <= reach;
        startRe[j] = dRe;
        startIm[j] = dIm;
      });
      if (progress.Cancelled()) return false;
      // In groups as large as the team, stopping after the first group with a root; the
      // first candidate in order that converges wins, as if they had run one by one.
      auto confirm = [&](bool fromStarts) {
        const int group = std::max(1, omp_get_max_threads());
        std::vector<int> order;
        for (int j = 0; j < count; ++j)
          if (!fromStarts || started[j]) order.push_back(j);
        const int total = static_cast<int>(order.size());
        for (int first = 0; first < total && period == 0; first += group) {
          const int size = std::min(group, total - first);
          ForEachRow(size, [&](int i) {
            const int j = order[first + i];
            mpfr_set(rootRe[j]->get(), re->get(), MPFR_RNDN);
            mpfr_set(rootIm[j]->get(), im->get(), MPFR_RNDN);
            if (fromStarts) {
              deep::Mpfr t(prec);
              mpfr_set_ld(t.get(), startRe[j], MPFR_RNDN);
              mpfr_add(rootRe[j]->get(), rootRe[j]->get(), t.get(), MPFR_RNDN);
              mpfr_set_ld(t.get(), startIm[j], MPFR_RNDN);
              mpfr_add(rootIm[j]->get(), rootIm[j]->get(), t.get(), MPFR_RNDN);
            }
            found[j] = deep::NewtonNucleus(rootRe[j]->get(), rootIm[j]->get(), candidates[j], prec,
                                           spacing, reach, kNewtonSteps, progress);
          });
          if (progress.Cancelled()) return false;
          for (int i = first; i < first + size && period == 0; ++i) {
            const int j = order[i];
            if (found[j] > 0) {
              period = found[j];
              mpfr_set(re->get(), rootRe[j]->get(), MPFR_RNDN);
              mpfr_set(im->get(), rootIm[j]->get(), MPFR_RNDN);
            }
          }
        }
        return true;
      };
      if (!confirm(true)) return false;
      if (period == 0 && !confirm(false)) return false;
    }
    s.orbit = std::make_unique<deep::ReferenceOrbit>(re->get(), im->get(), prec, s.wide, period);
    s.refRe = std::move(re);
    s.refIm = std::move(im);
    s.period = period;
    s.nucleusSpacing = spacing;
    s.kind = period > 0 ? DeepStats::Reference::kNucleus : DeepStats::Reference::kCentre;
    s.deltasValid = false;
    s.blaValid = false;
    return true;
  }

  // The same C at more bits: every pixel's delta and index stay meaningful.
  static bool RaisePrecision(DeepModel& m, State& s, const deep::Progress& progress) {
    const mpfr_prec_t prec = PrecisionFor(Spacing(m));
    if (s.orbit->Precision() >= prec) return true;
    mpfr_prec_round(s.refRe->get(), prec, MPFR_RNDN);
    mpfr_prec_round(s.refIm->get(), prec, MPFR_RNDN);
    const long long length = s.orbit->Length();
    auto orbit = std::make_unique<deep::ReferenceOrbit>(s.refRe->get(), s.refIm->get(), prec,
                                                        s.wide, s.period);
    if (!orbit->GrowTo(length, progress)) return false;
    s.orbit = std::move(orbit);
    s.blaValid = false;
    return true;
  }

  // dc per column and per row: (centre - C) + span * (offset / size), all in MPFR, rounded
  // once into the delta type.
  template <typename T>
  static void ComputeDeltas(DeepModel& m, State& s) {
    const mpfr_prec_t prec = std::max(mpfr_get_prec(s.centreRe.get()), s.orbit->Precision()) + 64;
    deep::Mpfr off(prec), t(prec);
    Deltas<T>& d = s.D<T>();
    T maxRe = 0, maxIm = 0;
    mpfr_sub(off.get(), s.centreRe.get(), s.refRe->get(), MPFR_RNDN);
    for (int x = 0; x < m.width; ++x) {
      mpfr_set_ld(t.get(), m.spanRe, MPFR_RNDN);
      mpfr_mul_si(t.get(), t.get(), x - m.width / 2, MPFR_RNDN);
      mpfr_div_si(t.get(), t.get(), m.width, MPFR_RNDN);
      mpfr_add(t.get(), t.get(), off.get(), MPFR_RNDN);
      d.dRe[x] = GetAs<T>(t.get());
      maxRe = std::max(maxRe, std::fabs(d.dRe[x]));
    }
    mpfr_sub(off.get(), s.centreIm.get(), s.refIm->get(), MPFR_RNDN);
    for (int y = 0; y < m.height; ++y) {
      mpfr_set_ld(t.get(), m.spanIm, MPFR_RNDN);
      mpfr_mul_si(t.get(), t.get(), y - m.height / 2, MPFR_RNDN);
      mpfr_div_si(t.get(), t.get(), m.height, MPFR_RNDN);
      mpfr_add(t.get(), t.get(), off.get(), MPFR_RNDN);
      d.dIm[y] = GetAs<T>(t.get());
      maxIm = std::max(maxIm, std::fabs(d.dIm[y]));
    }
    s.dMax = std::hypot(static_cast<long double>(maxRe), static_cast<long double>(maxIm));
    s.deltasValid = true;
  }

  template <typename T>
  static void BuildBla(DeepModel& m, State& s) {
    // Built for twice the offsets in use, so that small pans do not rebuild it.
    const long double dMax = 2 * s.dMax;
    s.Bla<T>().Build(s.orbit->Re<T>(), s.orbit->Im<T>(), s.orbit->Length(),
                     static_cast<T>(m.blaEpsilon), static_cast<T>(dMax));
    s.blaValid = true;
    s.blaDMax = dMax;
    s.blaEps = m.blaEpsilon;
  }

  // Everything a sweep up to count target needs: a reference, its precision, the offsets, the
  // orbit to min(end, target) and, when asked, a table that fits all three.
  static bool Ensure(DeepModel& m, State& s, long long target, bool withBla,
                     const deep::Progress& progress) {
    if (!s.orbit && !PickReference(m, s, progress)) return false;
    if (!RaisePrecision(m, s, progress)) return false;
    if (!s.deltasValid) {
      s.WithTier([&](auto t) { ComputeDeltas<decltype(t)>(m, s); });
      if (s.dMax > s.blaDMax) s.blaValid = false;
    }
    if (!s.orbit->GrowTo(target, progress)) return false;
    if (withBla && m.blaEnabled) {
      const long long tableLength = s.wide ? s.wideBla.Length() : s.narrowBla.Length();
      if (!s.blaValid || tableLength != s.orbit->Length() || s.blaEps != m.blaEpsilon)
        s.WithTier([&](auto t) { BuildBla<decltype(t)>(m, s); });
    }
    return true;
  }

  template <typename T>
  static deep::DeepRow<T> RowOf(DeepModel& m, State& s, int y) {
    Deltas<T>& d = s.D<T>();
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width);
    return {d.zRe.get() + i,
            d.zIm.get() + i,
            s.refIndex.get() + i,
            m.active.get() + i,
            m.pixIter.get() + i,
            d.dRe.get(),
            d.dIm[y],
            m.width};
  }
};

void DeepModel::Clear() {
  catchUpIter = 0;
  curIter = 0;
  DeepOps::Reset(*this, *state_, 0, static_cast<long>(width) * height);
  std::fill_n(needsPaint.get(), static_cast<long>(width) * height, static_cast<unsigned char>(1));
  DeepOps::ViewChanged(*this, *state_);
}

bool DeepModel::Prepare(int n, DeepWork* work) {
  deep::Progress progress;
  if (work) {
    progress.done = &work->done;
    progress.cancel = &work->cancel;
    progress.total = &work->total;
    work->total.store(work->done.load(std::memory_order_relaxed) + std::max(n, 1),
                      std::memory_order_relaxed);
  }
  return DeepOps::Ensure(*this, *state_, std::max(n, 1), true, progress);
}

int DeepModel::Step() {
  State& s = *state_;
  const int cur = curIter;
  long long target = static_cast<long long>(cur) + 1;
  if (s.orbit && s.orbit->Length() < target)
    target = std::max(target, std::max(2 * s.orbit->Length(), s.orbit->Length() + kStepGrowth));
  DeepOps::Ensure(*this, s, target, false, deep::Progress{});
  s.WithTier([&](auto t) {
    using T = decltype(t);
    const deep::RefView<T> ref = s.Ref<T>();
    ForEachRow(height,
               [&](int y) { deep::StepRow(DeepOps::RowOf<T>(*this, s, y), ref, cur, T(4)); });
  });
  if (!(catchUpIter > curIter)) catchUpIter = 0;
  return curIter++;
}

void DeepModel::Jump(int n) {
  State& s = *state_;
  DeepOps::Ensure(*this, s, std::max(n, 1), true, deep::Progress{});
  s.WithTier([&](auto t) {
    using T = decltype(t);
    const deep::RefView<T> ref = s.Ref<T>();
    const deep::BlaTable<T>* bla = blaEnabled ? &s.Bla<T>() : nullptr;
    // Deep views put most of the work in a few rows beside a minibrot, so each band of
    // the partition takes rows spread over the picture; every pixel's result is the same
    // whichever thread computes it.
    const long stride = SpreadStride(height);
    ForEachRow(height, [&](int i) {
      const int y = static_cast<int>(i * stride % height);
      deep::JumpRow(DeepOps::RowOf<T>(*this, s, y), ref, bla, n, T(4));
    });
  });
  curIter = n;
}

// The border sample of MandelModel::GetVisIter; each sample looks ahead with BLA on its own
// copy, the samples spread over the threads, and the result is the minimum whatever the
// order. Counts as high as 2^30 stay affordable because a valid BLA node skips up to the
// orbit's length at once.
int DeepModel::GetVisIter(int limit) {
  State& s = *state_;
  int best = limit;
  const long n = static_cast<long>(width) * height;
  for (long i = 0; i < n; ++i)
    if (!active[i] && pixIter[i] < best) best = pixIter[i];

  std::vector<int> xs, ys;
  geometry::ForEachBorderSample(width, height, [&](int x, int y) {
    xs.push_back(x);
    ys.push_back(y);
  });

  bool due = false;
  for (std::size_t j = 0; j < xs.size(); ++j) {
    const long i = static_cast<long>(ys[j]) * width + xs[j];
    if (active[i] && pixIter[i] < best) due = true;
  }
  if (due) {
    DeepOps::Ensure(*this, s, best, blaEnabled, deep::Progress{});
    std::vector<int> found(xs.size(), best);
    const int bound = best;
    s.WithTier([&](auto t) {
      using T = decltype(t);
      const deep::RefView<T> ref = s.Ref<T>();
      const deep::BlaTable<T>* bla = blaEnabled ? &s.Bla<T>() : nullptr;
      const Deltas<T>& d = s.D<T>();
      ForEachRow(static_cast<int>(xs.size()), [&](int j) {
        const long i = static_cast<long>(ys[j]) * width + xs[j];
        if (!active[i]) return;
        found[j] = deep::LookAhead(d.zRe[i], d.zIm[i], s.refIndex[i], pixIter[i], d.dRe[xs[j]],
                                   d.dIm[ys[j]], ref, bla, bound, T(4));
      });
    });
    for (int f : found) best = std::min(best, f);
  }
  return best == limit ? 0 : best;
}

void DeepModel::Draw(SDL_Surface*& surface) {
  std::fill_n(needsPaint.get(), static_cast<long>(width) * height, static_cast<unsigned char>(1));
  ReDraw(surface);
}

// The full iterate Z_m + z rounded to long double, painted by the long double model's
// batched kernel in pieces of 64 pixels (a multiple of its groups of four).
void DeepModel::ReDraw(SDL_Surface*& surface) {
  if (SDL_LockSurface(surface) < 0) return;
  State& s = *state_;
  Uint32* pixels = static_cast<Uint32*>(surface->pixels);
  const int pitchWords = surface->pitch / 4;
  SDL_PixelFormat* format = surface->format;
  const PaletteFunc palette = colorFunc;
  const int cur = curIter;
  const bool all = repaintAll;
  const float* values = kernels::EscapedValueTable();
  s.WithTier([&](auto t) {
    using T = decltype(t);
    const T* zr = s.orbit ? s.orbit->Re<T>() : nullptr;
    const T* zi = s.orbit ? s.orbit->Im<T>() : nullptr;
    const Deltas<T>& d = s.D<T>();
    ForEachRow(height, [&](int y) {
      constexpr int kPiece = 64;
      long double wRe[kPiece], wIm[kPiece];
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      Uint32* out = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchWords);
      for (int g = 0; g < width; g += kPiece) {
        const int count = std::min(kPiece, width - g);
        for (int k = 0; k < count; ++k) {
          const std::size_t i = row + static_cast<std::size_t>(g + k);
          // Only the pixels that will be painted need their full iterate.
          if (!((needsPaint[i] && pixIter[i] <= cur) || all)) continue;
          const int m = s.refIndex[i];
          wRe[k] = static_cast<long double>(zr ? zr[m] : T(0)) + static_cast<long double>(d.zRe[i]);
          wIm[k] = static_cast<long double>(zi ? zi[m] : T(0)) + static_cast<long double>(d.zIm[i]);
        }
        kernels::PaintRowBatched(wRe, wIm, pixIter.get() + row + g, active.get() + row + g,
                                 needsPaint.get() + row + g, count, cur, all, 2.0L, 4.0L, values,
                                 palette, format, out + g);
      }
    });
  });
  repaintAll = false;
  SDL_UnlockSurface(surface);
  SDL_UpdateRect(surface, 0, 0, 0, 0);
}

// Whole-pixel moves as the long double model makes them; the MPFR centre moves by the same
// float fraction of the span, exactly.
void DeepModel::Pan(float dx, float dy) {
  State& s = *state_;
  const geometry::PanStep pan = geometry::PanStepOf(width, height, dx, dy);
  {
    deep::Mpfr step(128);
    mpfr_set_ld(step.get(), spanRe, MPFR_RNDN);
    mpfr_mul_d(step.get(), step.get(), pan.fx, MPFR_RNDN);
    mpfr_add(s.centreRe.get(), s.centreRe.get(), step.get(), MPFR_RNDN);
    mpfr_set_ld(step.get(), spanIm, MPFR_RNDN);
    mpfr_mul_d(step.get(), step.get(), pan.fy, MPFR_RNDN);
    mpfr_add(s.centreIm.get(), s.centreIm.get(), step.get(), MPFR_RNDN);
  }
  const long total = static_cast<long>(width) * height;
  if (pan.ClearsAll(width, height)) {
    DeepOps::Reset(*this, s, 0, total);
  } else {
    const int sx = static_cast<int>(pan.sx);
    const int sy = static_cast<int>(pan.sy);
    const geometry::PanMove move = geometry::PanMoveOf(width, height, sx, sy);
    s.WithTier([&](auto t) {
      using T = decltype(t);
      MoveBlock(s.D<T>().zRe.get(), move.src, move.dst, move.count);
      MoveBlock(s.D<T>().zIm.get(), move.src, move.dst, move.count);
    });
    MoveBlock(s.refIndex.get(), move.src, move.dst, move.count);
    MoveBlock(active.get(), move.src, move.dst, move.count);
    MoveBlock(pixIter.get(), move.src, move.dst, move.count);
    geometry::ForEachExposedRun(width, height, sx, sy, [&](int begin, int count) {
      DeepOps::Reset(*this, s, begin, count);
    });
  }
  catchUpIter = std::max(curIter, catchUpIter);
  curIter = 0;
  repaintAll = true;
  std::fill_n(needsPaint.get(), total, static_cast<unsigned char>(1));
  DeepOps::ViewChanged(*this, s);
}

namespace {

// The per-pixel arrays of one half-size picture, alive for one Zoom call.
template <typename T>
struct HalfPicture {
  explicit HalfPicture(std::size_t n)
      : zRe(new T[n]),
        zIm(new T[n]),
        refIndex(new int[n]),
        active(new unsigned char[n]),
        pixIter(new int[n]) {}
  std::unique_ptr<T[]> zRe, zIm;
  std::unique_ptr<int[]> refIndex;
  std::unique_ptr<unsigned char[]> active;
  std::unique_ptr<int[]> pixIter;
};

}  // namespace

void DeepModel::Zoom(float f) {
  State& s = *state_;
  // A factor that is not finite and above 0 has no view to go to.
  if (!std::isfinite(f) || !(f > 0)) return;
  spanRe *= f;
  spanIm *= f;
  if ((f != 2.0f && f != 0.5f) || width % 4 != 0 || height % 4 != 0) {
    Clear();
    return;
  }
  catchUpIter = curIter;
  curIter = 0;
  repaintAll = true;
  const int w = width, h = height, halfW = width / 2, halfH = height / 2;
  const long total = static_cast<long>(w) * h;
  s.WithTier([&](auto t) {
    using T = decltype(t);
    Deltas<T>& d = s.D<T>();
    HalfPicture<T> half(static_cast<std::size_t>(halfW) * static_cast<std::size_t>(halfH));
    auto take = [&](long from, long to) {
      half.zRe[to] = d.zRe[from];
      half.zIm[to] = d.zIm[from];
      half.refIndex[to] = s.refIndex[from];
      half.active[to] = active[from];
      half.pixIter[to] = pixIter[from];
    };
    auto put = [&](long from, long to) {
      d.zRe[to] = half.zRe[from];
      d.zIm[to] = half.zIm[from];
      s.refIndex[to] = half.refIndex[from];
      active[to] = half.active[from];
      pixIter[to] = half.pixIter[from];
    };
    if (f == 2.0f) {
      // The even grid of the old picture goes to the middle of the new one.
      for (int a = 0; a < halfH; ++a)
        for (int b = 0; b < halfW; ++b) take(2L * a * w + 2 * b, static_cast<long>(a) * halfW + b);
      DeepOps::Reset(*this, s, 0, total);
      for (int a = 0; a < halfH; ++a)
        for (int b = 0; b < halfW; ++b)
          put(static_cast<long>(a) * halfW + b, static_cast<long>(h / 4 + a) * w + w / 4 + b);
    } else {
      // The middle half spreads its escaped pixels over the even grid.
      for (int a = 0; a < halfH; ++a)
        for (int b = 0; b < halfW; ++b)
          take(static_cast<long>(h / 4 + a) * w + w / 4 + b, static_cast<long>(a) * halfW + b);
      DeepOps::Reset(*this, s, 0, total);
      for (int a = 0; a < halfH; ++a)
        for (int b = 0; b < halfW; ++b) {
          const long from = static_cast<long>(a) * halfW + b;
          if (half.active[from]) continue;
          put(from, 2L * a * w + 2 * b);
        }
    }
  });
  std::fill_n(needsPaint.get(), total, static_cast<unsigned char>(1));
  DeepOps::ViewChanged(*this, s);
}

std::string DeepModel::CenterRe() const { return Decimal(state_->centreRe.get()); }
std::string DeepModel::CenterIm() const { return Decimal(state_->centreIm.get()); }

DeepStats DeepModel::Stats() const {
  const State& s = *state_;
  DeepStats st;
  st.reference = s.kind;
  st.period = s.period;
  st.longDoubleDeltas = s.wide;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t deltaSize = s.wide ? sizeof(long double) : sizeof(double);
  st.pixelBytes = n * (2 * deltaSize + sizeof(int) * 2 + 2) +
                  (static_cast<std::size_t>(width) + height) * deltaSize;
  if (s.orbit) {
    st.referenceLength = s.orbit->Length();
    st.referenceEscaped = s.orbit->Escaped();
    st.precisionBits = static_cast<long>(s.orbit->Precision());
    st.referenceBytes = s.orbit->Bytes();
  }
  st.blaNodes = s.wide ? s.wideBla.NodeCount() : s.narrowBla.NodeCount();
  st.blaBytes = s.wide ? s.wideBla.Bytes() : s.narrowBla.Bytes();
  return st;
}

// Beside a minibrot of period p the first escapes come within a few periods, so 16 p
// covers them; 2^20 covers views whose reference is a smaller, shallower nucleus.
int DeepModel::VisIterLimit() const {
  const State& s = *state_;
  long long basis = 0;
  if (s.orbit) basis = s.period > 0 ? s.period : s.orbit->Length();
  return static_cast<int>(std::min<long long>(std::max(16 * basis, 1LL << 20), 1LL << 30));
}
