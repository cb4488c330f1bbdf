// AbstractModel: the precision rule, when and how it switches models, the forwarding
// against a bare model driven the same way, and life without a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <type_traits>
#include <vector>

#include "facade/abstract_model.h"
#include "model/mandel_model.h"
#include "test_util.h"

// The sanitizer runtimes end the process on an impossible allocation instead of
// letting the allocation failure reach the caller.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FACADE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FACADE_TEST_SANITIZED 1
#endif
#endif
#ifndef FACADE_TEST_SANITIZED
#define FACADE_TEST_SANITIZED 0
#endif

namespace {

using testutil::PictureOf;
using testutil::SameBits;
using testutil::SamePixels;

constexpr bool kSanitized = FACADE_TEST_SANITIZED;
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

template <typename T>
constexpr char kLetter = std::is_same_v<T, float>    ? 'f'
                         : std::is_same_v<T, double> ? 'd'
                                                     : 'l';

template <typename T>
MandelModel<T>* ModelOf(const AbstractModel& f) {
  if constexpr (std::is_same_v<T, float>)
    return f.floatModel;
  else if constexpr (std::is_same_v<T, double>)
    return f.doubleModel;
  else
    return f.longDoubleModel;
}

::testing::AssertionResult SamePos(Position a, Position b) {
  if (SameBits(a.centerRe, b.centerRe) && SameBits(a.centerIm, b.centerIm) &&
      SameBits(a.spanRe, b.spanRe) && SameBits(a.spanIm, b.spanIm))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.centerRe << ", " << a.centerIm << ", " << a.spanRe << ", " << a.spanIm
         << ") vs (" << b.centerRe << ", " << b.centerIm << ", " << b.spanRe << ", " << b.spanIm
         << ")";
}

template <typename T>
Position ViewOf(const MandelModel<T>& m) {
  return {m.centerRe, m.centerIm, m.spanRe, m.spanIm};
}

// Exactly the slot that precision names holds a model, and its palette is consistent.
void ExpectOneModel(const AbstractModel& f) {
  EXPECT_EQ(f.floatModel != nullptr, f.precision == 'f') << f.precision;
  EXPECT_EQ(f.doubleModel != nullptr, f.precision == 'd') << f.precision;
  EXPECT_EQ(f.longDoubleModel != nullptr, f.precision == 'l') << f.precision;
  auto palette = [](const auto* m) {
    if (!m) return;
    ASSERT_GE(m->colorID, 0);
    ASSERT_LT(m->colorID, m->paletteCount);
    EXPECT_EQ(m->colorFunc, m->palettes[m->colorID]);
  };
  palette(f.floatModel);
  palette(f.doubleModel);
  palette(f.longDoubleModel);
}

// A single-precision view of 8 x 8 pixels with escapes at many counts; the centre's
// negative real part needs the magnitude rule to be judged single precision.
constexpr Position kWholeSet{-0.5L, 0.25L, 3.0L, 2.5L};

// Relative pixel size exactly 2^-21 on both axes: one Zoom(0.5) reaches 2^-22, which
// is no longer above the single-precision bound.
constexpr Position kBandEdge{1.0L, 1.0L, 8 * 0x1p-21L, 8 * 0x1p-21L};

struct RequirementCase {
  const char* what;
  int width, height;
  Position pos;
  char expected;
};

TEST(FacadeRequirementTest, Table) {
  const RequirementCase cases[] = {
      {"large pixels", 100, 100, {0.5L, 0.5L, 1, 1}, 'f'},
      {"B below A and 2^-22", 640, 480, {0.25L, 0.5L, 1e-5L * 4 / 3, 1e-5L}, 'd'},
      {"exactly 2^-22", 1, 1, {1, 1, 0x1p-22L, 0x1p-22L}, 'd'},
      {"one double ulp above 2^-22", 1, 1, {1, 1, 0x1p-22L + 0x1p-74L, 0x1p-22L + 0x1p-74L}, 'f'},
      {"rounds down to 2^-22", 1, 1, {1, 1, 0x1p-22L + 0x1p-82L, 0x1p-22L + 0x1p-82L}, 'd'},
      {"smaller A decides", 1, 1, {1, 1, 0x1p-23L, 0x1p-21L}, 'd'},
      {"smaller B decides", 1, 1, {1, 1, 0x1p-21L, 0x1p-23L}, 'd'},
      {"just above 2^-52", 1, 1, {1, 1, 0x1p-52L + 0x1p-104L, 0x1p-52L + 0x1p-104L}, 'd'},
      {"exactly 2^-52", 1, 1, {1, 1, 0x1p-52L, 0x1p-52L}, 'l'},
      {"deep", 1, 1, {1, 1, 0x1p-70L, 0x1p-70L}, 'l'},
      {"centre +0 + 0i", 8, 6, {+0.0L, +0.0L, 1e-30L, 1e-30L}, 'f'},
      {"centre -0 - 0i", 8, 6, {-0.0L, -0.0L, 1e-30L, 1e-30L}, 'f'},
      {"default view", 640, 480, {-0.5L, 0.0L, 2.5L * 640 / 480, 2.5L}, 'f'},
      {"negative centre, 2^-21", 1, 1, {-1, 1, 0x1p-21L, 0x1p-21L}, 'f'},
      {"negative centre, 2^-22", 1, 1, {-1, -1, 0x1p-22L, 0x1p-22L}, 'd'},
      {"negative centre, 2^-52", 1, 1, {-1, -1, 0x1p-52L, 0x1p-52L}, 'l'},
      {"negative centre, shallow", 8, 6, {-1.5L, -0.5L, 1e-3L, 1e-3L}, 'f'},
      {"B is NaN", 1, 1, {1, kNaN, 1, 1}, 'l'},
      {"A is NaN: unordered, B decides", 1, 1, {kNaN, 1, 1, 1}, 'f'},
      {"0 / 0 on both axes", 1, 1, {0, 0, 0, 0}, 'l'},
  };
  AbstractModel probe(1, 1, {0.5L, 0.5L, 1, 1});
  for (const RequirementCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The size comes from the arguments, not from the probe's own size.
    EXPECT_EQ(probe.GetPrecisionRequirement(c.width, c.height, c.pos), c.expected);

    AbstractModel f(c.width, c.height, c.pos);
    EXPECT_EQ(f.precision, c.expected);
    ExpectOneModel(f);
    EXPECT_TRUE(SamePos(f.pos, c.pos));
    EXPECT_TRUE(SamePos(f.GetPos(), c.pos));  // the first model has exactly this view
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
  }
  EXPECT_EQ(probe.floatBits, 22);
  EXPECT_EQ(probe.doubleBits, 52);
  EXPECT_EQ(probe.longDoubleBits, 63);
}

TEST(FacadeSwitchTest, StepAndQueriesNeverSwitch) {
  AbstractModel f(8, 8, kBandEdge);
  ASSERT_EQ(f.precision, 'f');
  MandelModel<float>* old = f.floatModel;
  f.Jump(5);
  f.Zoom(0.5f);  // re-checks before zooming: still single precision
  ASSERT_EQ(f.precision, 'f');
  ASSERT_EQ(f.GetPrecisionRequirement(8, 8, f.GetPos()), 'd');

  EXPECT_EQ(f.Step(), 0);
  EXPECT_EQ(f.Step(), 1);
  EXPECT_EQ(f.GetCurIter(), 2);
  EXPECT_EQ(f.GetColorID(), 0);
  EXPECT_TRUE(SamePos(f.GetPos(), {1, 1, 8 * 0x1p-22L, 8 * 0x1p-22L}));
  f.GetVisIter(100);
  EXPECT_EQ(f.precision, 'f');
  EXPECT_EQ(f.floatModel, old);
  EXPECT_EQ(old->curIter, 2);
  EXPECT_EQ(old->catchUpIter, 5);
}

// Every re-checking operation switches first, then acts on the fresh model: the view
// crosses, the old pixel work, palette and catch-up level do not.
TEST(FacadeSwitchTest, ReCheckingOperationsSwitchFirst) {
  SDL_Surface* surface = testutil::DummySurface(8, 8);
  ASSERT_NE(surface, nullptr);
  struct {
    const char* what;
    std::function<void(AbstractModel&)> op;
    int colorID, curIter;
  } cases[] = {
      {"Jump", [](AbstractModel& f) { f.Jump(7); }, 0, 7},
      {"CatchUp", [](AbstractModel& f) { f.CatchUp(); }, 0, 0},
      {"Draw", [&](AbstractModel& f) { f.Draw(surface); }, 0, 0},
      {"ReDraw", [&](AbstractModel& f) { f.ReDraw(surface); }, 0, 0},
      {"Pan", [](AbstractModel& f) { f.Pan(0.25f, 0.0f); }, 0, 0},
      {"Zoom", [](AbstractModel& f) { f.Zoom(1.0f); }, 0, 0},
      {"Clear", [](AbstractModel& f) { f.Clear(); }, 0, 0},
      {"SetColors", [](AbstractModel& f) { f.SetColors(2); }, 2, 0},
      {"ChangeColors", [](AbstractModel& f) { f.ChangeColors(); }, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AbstractModel f(8, 8, kBandEdge);
    f.SetColors(3);
    f.Jump(5);
    f.Step();
    f.Zoom(0.5f);
    f.Step();
    ASSERT_EQ(f.precision, 'f');
    ASSERT_EQ(f.floatModel->catchUpIter, 6);  // so a CatchUp on the old model would move
    const Position zoomed = f.GetPos();

    c.op(f);
    EXPECT_EQ(f.precision, 'd');
    ExpectOneModel(f);
    ASSERT_NE(f.doubleModel, nullptr);
    EXPECT_TRUE(SamePos(f.pos, zoomed));
    EXPECT_EQ(f.GetColorID(), c.colorID);
    EXPECT_EQ(f.GetCurIter(), c.curIter);
    EXPECT_EQ(f.doubleModel->catchUpIter, 0);
  }
}

TEST(FacadeSwitchTest, TheNewModelStartsFromTheCarriedView) {
  AbstractModel f(8, 8, kBandEdge);
  f.Jump(9);
  f.Zoom(0.5f);
  const Position zoomed = f.GetPos();
  f.Clear();
  ASSERT_EQ(f.precision, 'd');
  MandelModel<double> fresh(8, 8, zoomed.centerRe, zoomed.centerIm, zoomed.spanRe, zoomed.spanIm);
  EXPECT_TRUE(SamePixels(*f.doubleModel, PictureOf(fresh)));
  EXPECT_TRUE(SamePos(ViewOf(*f.doubleModel), zoomed));
  for (int x = 0; x < 8; ++x) EXPECT_TRUE(SameBits(f.doubleModel->colRe[x], fresh.colRe[x]));
  for (int y = 0; y < 8; ++y) EXPECT_TRUE(SameBits(f.doubleModel->rowIm[y], fresh.rowIm[y]));

  // And back out: zooming out across the bound returns to single precision.
  f.Zoom(2.0f);
  f.Clear();
  EXPECT_EQ(f.precision, 'f');
  ExpectOneModel(f);
}

TEST(FacadeSwitchTest, SameLetterOnlyRefreshesPos) {
  AbstractModel f(8, 8, kWholeSet);
  f.Jump(12);
  f.SetColors(3);
  f.Pan(0.25f, 0.125f);  // pos still holds the view from before the pan
  ASSERT_FALSE(SamePos(f.pos, f.GetPos()));
  const auto before = PictureOf(*f.floatModel);
  ASSERT_EQ(before.catchUpIter, 12);
  for (char letter : {'f', '0'}) {
    SCOPED_TRACE(letter);
    f.SetPrecision(letter);
    EXPECT_EQ(f.precision, 'f');
    EXPECT_TRUE(SamePos(f.pos, f.GetPos()));
    EXPECT_TRUE(SamePixels(*f.floatModel, before));
    EXPECT_EQ(f.GetColorID(), 3);
  }
}

TEST(FacadeSwitchTest, AnExplicitLetterHoldsUntilTheNextReCheck) {
  AbstractModel f(8, 8, kWholeSet);
  f.SetPrecision('l', 1, 1);  // the size arguments are ignored
  EXPECT_EQ(f.precision, 'l');
  ExpectOneModel(f);
  EXPECT_EQ(f.longDoubleModel->width, 8);
  f.Step();
  EXPECT_EQ(f.GetCurIter(), 1);
  EXPECT_EQ(f.precision, 'l');
  f.Jump(3);
  EXPECT_EQ(f.precision, 'f');
  EXPECT_EQ(f.GetCurIter(), 3);
}

TEST(FacadeColorsTest, SetColorsTakesTheNonNegativeRemainder) {
  const struct {
    int n, colorID;
  } cases[] = {{0, 0},  {4, 4},  {5, 0},       {7, 2},      {-1, 4},
               {-5, 0}, {-6, 4}, {INT_MAX, 2}, {INT_MIN, 2}};
  AbstractModel f(8, 8, kWholeSet);
  for (auto c : cases) {
    SCOPED_TRACE(c.n);
    f.SetColors(c.n);
    EXPECT_EQ(f.GetColorID(), c.colorID);
    ExpectOneModel(f);
  }
}

TEST(FacadeColorsTest, ChangeColorsCyclesThroughAllFive) {
  AbstractModel f(8, 8, kWholeSet);
  f.SetColors(2);
  const int expected[] = {3, 4, 0, 1, 2};
  for (int id : expected) {
    f.ChangeColors();
    EXPECT_EQ(f.GetColorID(), id);
    EXPECT_EQ(f.floatModel->colorFunc, f.floatModel->palettes[id]);
  }
  EXPECT_EQ(f.GetCurIter(), 0);  // neither operation touches the pixels
}

TEST(FacadeNoModelTest, QueriesAndStepAreSafeAndTheReCheckCreatesTheModel) {
  AbstractModel f(8, 8, kWholeSet);
  f.Jump(5);
  f.SetColors(4);
  f.Pan(0.25f, 0.0f);
  const Position moved = f.GetPos();

  f.SetPrecision('x');
  EXPECT_EQ(f.precision, 'x');
  ExpectOneModel(f);
  EXPECT_TRUE(SamePos(f.pos, moved));  // taken from the model before it went
  EXPECT_EQ(f.Step(), 0);
  EXPECT_EQ(f.GetCurIter(), 0);
  EXPECT_EQ(f.GetColorID(), 0);
  EXPECT_EQ(f.GetVisIter(10000), 0);
  EXPECT_TRUE(SamePos(f.GetPos(), moved));

  f.SetPrecision('y');
  EXPECT_EQ(f.precision, 'y');
  ExpectOneModel(f);

  f.ChangeColors();  // creates the required model, then advances its palette
  EXPECT_EQ(f.precision, 'f');
  ExpectOneModel(f);
  EXPECT_EQ(f.GetColorID(), 1);
  EXPECT_EQ(f.GetCurIter(), 0);
  EXPECT_TRUE(SamePos(f.GetPos(), moved));

  f.SetPrecision('x');
  f.SetPrecision('d');
  EXPECT_EQ(f.precision, 'd');
  ExpectOneModel(f);
  EXPECT_TRUE(SamePos(f.GetPos(), moved));
}

TEST(FacadeFailureTest, ConstructionFailurePropagates) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime aborts on impossible allocations";
  // 2^48 pixels: the first array alone exceeds any address space.
  EXPECT_THROW({ AbstractModel f(1 << 24, 1 << 24, {0.5L, 0.5L, 1, 1}); }, std::bad_alloc);
}

TEST(FacadeFailureTest, AFailedSwitchLeavesNoModelAndTheNextReCheckRetries) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime aborts on impossible allocations";
  AbstractModel f(8, 6, {0.5L, 0.5L, 1, 1});
  f.Jump(3);
  f.SetColors(2);
  const Position view = f.GetPos();
  // The stored size never changes in use; widening it here is the one way to make a
  // later creation fail for real. At this size the view needs double precision.
  f.width = f.height = 1 << 24;
  ASSERT_EQ(f.GetPrecisionRequirement(f.width, f.height, view), 'd');
  EXPECT_THROW(f.Clear(), std::bad_alloc);
  EXPECT_EQ(f.precision, '0');
  EXPECT_EQ(f.floatModel, nullptr);
  EXPECT_EQ(f.doubleModel, nullptr);
  EXPECT_EQ(f.longDoubleModel, nullptr);
  EXPECT_EQ(f.Step(), 0);
  EXPECT_EQ(f.GetCurIter(), 0);
  EXPECT_EQ(f.GetColorID(), 0);
  EXPECT_EQ(f.GetVisIter(100), 0);
  EXPECT_TRUE(SamePos(f.GetPos(), view));

  f.width = 8;
  f.height = 6;
  f.Jump(4);
  EXPECT_EQ(f.precision, 'f');
  ExpectOneModel(f);
  EXPECT_EQ(f.GetCurIter(), 4);
  EXPECT_EQ(f.GetColorID(), 0);
  EXPECT_TRUE(SamePos(f.GetPos(), view));
}

// Forwarding: the facade's model and a bare model of the same type, driven the same
// way, stay identical bit for bit and paint the same words.
template <typename T>
class FacadeForwardingTest : public ::testing::Test {
 protected:
  // Views that stay in their band through the sequence below.
  static Position View() {
    if constexpr (std::is_same_v<T, float>)
      return kWholeSet;
    else if constexpr (std::is_same_v<T, double>)
      return {-0.7436447860L, 0.1318252536L, 5e-7L, 5e-7L};
    else
      return {-0.7436447860L, 0.1318252536L, 5e-17L, 5e-17L};
  }

  static void ExpectSame(const MandelModel<T>& a, const MandelModel<T>& b) {
    EXPECT_TRUE(SamePixels(a, PictureOf(b)));
    EXPECT_TRUE(SamePos(ViewOf(a), ViewOf(b)));
    for (int i = 0; i < a.width * a.height; ++i)
      ASSERT_EQ(a.needsPaint[i], b.needsPaint[i]) << "pixel " << i;
    EXPECT_EQ(a.repaintAll, b.repaintAll);
    EXPECT_EQ(a.colorID, b.colorID);
    EXPECT_EQ(a.colorFunc, b.colorFunc);
  }

  // The words one paint leaves on a surface first filled with a marker.
  static std::vector<Uint32> Paint(SDL_Surface* s, const std::function<void()>& paint) {
    auto* words = static_cast<Uint32*>(s->pixels);
    std::fill_n(words, 64, 0xDEADBEEFu);
    paint();
    return std::vector<Uint32>(words, words + 64);
  }
};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(FacadeForwardingTest, NumberTypes);

TYPED_TEST(FacadeForwardingTest, MatchesABareModel) {
  using T = TypeParam;
  using Self = FacadeForwardingTest<T>;
  SDL_Surface* s = testutil::DummySurface(8, 8);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->pitch, 32);
  const Position v = Self::View();
  AbstractModel f(8, 8, v);
  ASSERT_EQ(f.precision, kLetter<T>);
  MandelModel<T> bare(8, 8, v.centerRe, v.centerIm, v.spanRe, v.spanIm);
  auto same = [&](const char* after) {
    SCOPED_TRACE(after);
    ASSERT_EQ(f.precision, kLetter<T>);
    Self::ExpectSame(*ModelOf<T>(f), bare);
    EXPECT_EQ(f.GetCurIter(), bare.curIter);
    EXPECT_EQ(f.GetColorID(), bare.colorID);
    EXPECT_TRUE(SamePos(f.GetPos(), ViewOf(bare)));
  };

  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Step(), bare.Step());
  same("Step");
  f.Jump(30);
  bare.Jump(30);
  same("Jump");
  f.Pan(0.25f, -0.125f);
  bare.Pan(0.25f, -0.125f);
  same("Pan");
  EXPECT_EQ(f.Step(), bare.Step());
  f.CatchUp();
  bare.Jump(bare.catchUpIter);
  same("CatchUp after Pan");
  EXPECT_EQ(Self::Paint(s, [&] { f.Draw(s); }), Self::Paint(s, [&] { bare.Draw(s); }));
  same("Draw");
  f.Zoom(0.5f);
  bare.Zoom(0.5f);
  same("Zoom in");
  EXPECT_EQ(f.GetVisIter(10000), bare.GetVisIter(10000));
  f.CatchUp();
  bare.Jump(bare.catchUpIter);
  same("CatchUp after Zoom");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.Step(), bare.Step());
  EXPECT_EQ(Self::Paint(s, [&] { f.ReDraw(s); }), Self::Paint(s, [&] { bare.ReDraw(s); }));
  same("ReDraw");
  f.Zoom(2.0f);
  bare.Zoom(2.0f);
  f.Jump(2000);  // far enough for escapes in the deep views too
  bare.Jump(2000);
  same("Zoom out and Jump");
  EXPECT_EQ(f.GetVisIter(10000), bare.GetVisIter(10000));
  f.SetColors(3);
  bare.colorID = 3;
  bare.colorFunc = bare.palettes[3];
  EXPECT_EQ(Self::Paint(s, [&] { f.Draw(s); }), Self::Paint(s, [&] { bare.Draw(s); }));
  f.ChangeColors();
  bare.colorID = 4;
  bare.colorFunc = bare.palettes[4];
  same("palettes");
  f.Clear();
  bare.Clear();
  EXPECT_EQ(f.Step(), bare.Step());
  same("Clear");
}

// A long random walk through switches, forced letters and the no-model state; meant
// for the sanitizer build, which reports any leak or use of a destroyed model.
TEST(FacadeStressTest, RandomSwitches) {
  SDL_Surface* s = testutil::DummySurface(8, 8);
  ASSERT_NE(s, nullptr);
  std::mt19937 rng(20240605);
  auto pick = [&](auto const& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(rng)];
  };
  const float factors[] = {0.5f, 2.0f, 0x1p-20f, 0x1p20f, 0x1p-30f, 0x1p30f};
  const float moves[] = {-0.25f, -0.125f, 0.0f, 0.125f, 0.5f};
  const char letters[] = {'f', 'd', 'l', '0', 'x'};
  AbstractModel f(8, 8, kWholeSet);
  std::vector<char> seen;
  int switches = 0;
  for (int i = 0; i < 400; ++i) {
    const char before = f.precision;
    switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
      case 0:
        f.Step();
        break;
      case 1:
        f.Jump(std::uniform_int_distribution<int>(0, 40)(rng));
        break;
      case 2:
        f.CatchUp();
        break;
      case 3:
        f.Draw(s);
        break;
      case 4:
        f.ReDraw(s);
        break;
      case 5:
        f.Pan(pick(moves), pick(moves));
        break;
      case 6:
      case 7: {
        // Keep the walk between the deepest band and a view of the whole set.
        float factor = pick(factors);
        const long double span = f.GetPos().spanRe;
        if ((factor > 1 && span > 8) || (factor < 1 && span < 0x1p-90L)) factor = 1 / factor;
        f.Zoom(factor);
        break;
      }
      case 8:
        f.Clear();
        break;
      case 9:
        f.SetColors(std::uniform_int_distribution<int>(-7, 7)(rng));
        break;
      case 10:
        f.ChangeColors();
        break;
      case 11:
        f.SetPrecision(pick(letters));
        break;
    }
    f.GetCurIter();
    f.GetColorID();
    f.GetVisIter(50);
    const Position p = f.GetPos();
    if (f.precision != before) ++switches;
    if (std::find(seen.begin(), seen.end(), f.precision) == seen.end()) seen.push_back(f.precision);
    ASSERT_NO_FATAL_FAILURE(ExpectOneModel(f)) << "operation " << i;
    if (f.precision == 'x') {
      ASSERT_TRUE(SamePos(p, f.pos));
    }
  }
  // The walk really crossed the bands and passed through every state.
  EXPECT_GT(switches, 50);
  for (char c : {'f', 'd', 'l', 'x'})
    EXPECT_NE(std::find(seen.begin(), seen.end(), c), seen.end()) << c;
}

}  // namespace
