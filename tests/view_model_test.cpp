// The view interface: the switch rule on either side of the long double floor, the
// Explorer going back and forth across it (bit for bit a bare long double model above
// it), the precise centre, the command line of a place and the whole-pixel fractions.
#include "app/explorer.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "app/mouse.h"
#include "app/options.h"
#include "app/title.h"
#include "test_util.h"

namespace {

// ---- The switch rule.

// Long double spacing at 0.75 (and everything in [0.5, 1)) is 2^-64; the floor there is
// 2^10 of those per pixel.
constexpr long double kUlpAt075 = 0x1p-64L;

TEST(SwitchRule, ViewsOnEitherSide) {
  struct Case {
    const char* name;
    long double centerRe, centerIm, spacing;  // spacing: spanIm / 48, square pixels
    long double margin;
    bool resolves;
  };
  const long double floor075 = 1024 * kUlpAt075;
  const Case cases[] = {
      {"default view", -0.5L, 0, 2.5L / 48, kLongDoubleMargin, true},
      {"at the floor", -0.75L, 0.1L, floor075, kLongDoubleMargin, true},
      {"just below the floor", -0.75L, 0.1L, std::nextafter(floor075, 0.0L), kLongDoubleMargin,
       false},
      {"half the floor", -0.75L, 0.1L, floor075 / 2, kLongDoubleMargin, false},
      // Coming back takes four times the floor.
      {"twice the floor, coming back", -0.75L, 0.1L, 2 * floor075,
       kLongDoubleMargin * kSwitchBackFactor, false},
      {"four times the floor, coming back", -0.75L, 0.1L, 4 * floor075,
       kLongDoubleMargin * kSwitchBackFactor, true},
      // The imaginary part counts when it is the larger coordinate: 1.5 has twice the ulp.
      {"imaginary part the larger", 0.1L, 1.5L, floor075, kLongDoubleMargin, false},
      {"imaginary part the larger, above", 0.1L, 1.5L, 2 * floor075, kLongDoubleMargin, true},
      // Near 0 the floor sinks with the coordinates.
      {"tiny view at the origin", 0, 0, 1e-300L, kLongDoubleMargin, true},
      {"tiny view near the origin", 1e-290L, 0, 1e-308L, kLongDoubleMargin, false},
      // Far below the normal range nothing is resolved.
      {"subnormal spacing", 0, 0, LDBL_TRUE_MIN * 4, kLongDoubleMargin, false},
  };
  for (const Case& c : cases) {
    const long double spanIm = c.spacing * 48, spanRe = c.spacing * 64;
    EXPECT_EQ(LongDoubleResolves(64, 48, c.centerRe, c.centerIm, spanRe, spanIm, c.margin),
              c.resolves)
        << c.name;
  }
}

TEST(SwitchRule, TheSmallerSpacingDecides) {
  // Pixels twice as wide as high: the height's spacing is the one that counts.
  const long double s = 1024 * kUlpAt075;
  EXPECT_TRUE(LongDoubleResolves(64, 48, -0.75L, 0, 128 * s, 48 * s, kLongDoubleMargin));
  EXPECT_FALSE(LongDoubleResolves(64, 48, -0.75L, 0, 128 * s, 24 * s, kLongDoubleMargin));
}

// ---- The Explorer across the floor.

Settings ViewSettings(int w, int h, const char* re, const char* im, long double scale) {
  Settings s;
  s.winWidth = w;
  s.winHeight = h;
  s.startReText = re;
  s.startImText = im;
  s.startRe = std::strtold(re, nullptr);
  s.startIm = -std::strtold(im, nullptr);
  s.viewScale = scale;
  return s;
}

bool StrictlyIncreasing(const long double* v, int n) {
  for (int i = 1; i < n; ++i)
    if (!(v[i - 1] < v[i])) return false;
  return true;
}

// The start-up centre of the long double model is what the options make of -r and -i
// (atof's double, widened), not the text read in full: the picture of today's command
// lines stays the same bits, in the window and in -b.
TEST(Explorer, StartsLongDoubleAtTheOptionsValues) {
  const char* argv[] = {"mandel", "-r", "0.1", "-i", "0.3", "-x", "16", "-y", "12"};
  ParsedOptions parsed = ParseOptions(9, const_cast<char**>(argv), stderr);
  ASSERT_EQ(parsed.exitStatus, 0);
  for (bool switching : {true, false}) {
    auto explorer = MakeViewModel(parsed.settings, switching);
    MandelModel<long double>* m = explorer->LongDouble();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->centerRe, static_cast<long double>(0.1));
    EXPECT_EQ(m->centerIm, -static_cast<long double>(0.3));
    EXPECT_NE(m->centerRe, 0.1L);
  }
}

// A boundary view near -0.75 + 0.1i on 16x12 (sides multiples of 4, so zooms carry).
constexpr int kW = 16, kH = 12;
const char* const kRe = "-0.7453";
const char* const kIm = "0.1127";

TEST(Explorer, LongDoubleUntilTheFloorBitForBitThenDeepAndBack) {
  SDL_Surface* screen = testutil::DummySurface(kW, kH);
  ASSERT_NE(screen, nullptr);
  const Settings s = ViewSettings(kW, kH, kRe, kIm, 1e-10L);
  auto explorer = MakeViewModel(s, true);
  const View v = InitialView(s);
  MandelModel<long double> bare(kW, kH, v.centerRe, v.centerIm, v.spanRe, v.spanIm);
  ASSERT_EQ(explorer->Kind(), ModelKind::LongDouble);

  // Zooms, pans and jumps on both until the Explorer leaves long double.
  int zooms = 0;
  long double lastSpacing = 0;
  while (explorer->Kind() == ModelKind::LongDouble) {
    MandelModel<long double>& m = *explorer->LongDouble();
    ASSERT_TRUE(testutil::SamePixels(m, testutil::PictureOf(bare))) << "after " << zooms;
    EXPECT_EQ(m.centerRe, bare.centerRe);
    EXPECT_EQ(m.spanIm, bare.spanIm);
    // Every pixel still has a coordinate of its own.
    ASSERT_TRUE(StrictlyIncreasing(m.colRe.get(), kW)) << "after " << zooms;
    ASSERT_TRUE(StrictlyIncreasing(m.rowIm.get(), kH)) << "after " << zooms;
    lastSpacing = std::min(m.spanRe / kW, m.spanIm / kH);
    explorer->Jump(60);
    bare.Jump(60);
    explorer->Pan(0.25f, -0.25f);
    bare.Pan(0.25f, -0.25f);
    explorer->Pan(-0.25f, 0.25f);
    bare.Pan(-0.25f, 0.25f);
    explorer->Zoom(0.5f);
    bare.Zoom(0.5f);
    ASSERT_LT(++zooms, 200);
  }
  // The floor is 2^10 ulps of long double at the view's largest coordinate.
  EXPECT_GE(lastSpacing, 1024 * 0x1p-64L);
  EXPECT_LT(lastSpacing, 2048 * 0x1p-64L);
  EXPECT_EQ(explorer->Kind(), ModelKind::Deep);
  EXPECT_GT(explorer->VisIterLimit(), 10000);
  // The switch carries nothing over.
  EXPECT_EQ(explorer->CurIter(), 0);

  // Back out: one zoom does not switch back, nor a second; at four times the floor it is
  // long double again.
  explorer->Zoom(2.0f);
  EXPECT_EQ(explorer->Kind(), ModelKind::Deep);
  explorer->Zoom(0.5f);
  EXPECT_EQ(explorer->Kind(), ModelKind::Deep);
  explorer->Zoom(2.0f);
  explorer->Zoom(2.0f);
  EXPECT_EQ(explorer->Kind(), ModelKind::Deep);
  explorer->Zoom(2.0f);
  ASSERT_EQ(explorer->Kind(), ModelKind::LongDouble);
  // Out by 8 from the first deep view: four times the last long double one.
  EXPECT_EQ(explorer->LongDouble()->spanIm, bare.spanIm * 8);
  EXPECT_EQ(explorer->CurIter(), 0);
}

TEST(Explorer, StartsDeepBelowTheFloorAndStaysLongDoubleWithoutSwitching) {
  const Settings s = ViewSettings(kW, kH, kRe, kIm, 1e-20L);
  EXPECT_EQ(MakeViewModel(s, true)->Kind(), ModelKind::Deep);
  auto fixed = MakeViewModel(s, false);
  EXPECT_EQ(fixed->Kind(), ModelKind::LongDouble);
  fixed->Zoom(0.5f);
  EXPECT_EQ(fixed->Kind(), ModelKind::LongDouble);
}

TEST(Explorer, PaletteSurvivesTheSwitch) {
  Settings s = ViewSettings(kW, kH, kRe, kIm, 1e-14L);
  s.startPalette = 3;
  auto explorer = MakeViewModel(s, true);
  EXPECT_EQ(explorer->ColorID(), 3);
  for (int i = 0; i < 8 && explorer->Kind() == ModelKind::LongDouble; ++i) explorer->Zoom(0.5f);
  ASSERT_EQ(explorer->Kind(), ModelKind::Deep);
  EXPECT_EQ(explorer->ColorID(), 3);
}

// The text rounded to `decimals` places, with the Explorer's formatting.
std::string Rounded(const std::string& text, long decimals) {
  mpfr_t x;
  mpfr_init2(x, 512);
  mpfr_set_str(x, text.c_str(), 10, MPFR_RNDN);
  char* out = nullptr;
  mpfr_asprintf(&out, "%.*Rf", static_cast<int>(decimals), x);
  std::string r(out);
  mpfr_free_str(out);
  mpfr_clear(x);
  r.erase(r.find_last_not_of('0') + 1);
  if (r.back() == '.') r.pop_back();
  return r;
}

TEST(Explorer, KeepsTheCentreTextWholeAboveTheFloor) {
  // 40 digits: long double holds 19 or so. Just above the floor the place must show the
  // digits of the text, not those of its long double rounding.
  const std::string re = "-0.7436438870371587047521915061147741092";
  const std::string im = "0.1318259042053119704931320563851394193";
  auto explorer = MakeViewModel(ViewSettings(640, 480, re.c_str(), im.c_str(), 2e-14L), true);
  ASSERT_EQ(explorer->Kind(), ModelKind::LongDouble);
  const MandelModel<long double>& m = *explorer->LongDouble();
  const long decimals =
      static_cast<long>(std::ceil(-std::log10(std::min(m.spanRe / 640, m.spanIm / 480)))) + 3;
  const ViewPlace place = explorer->Place();
  EXPECT_EQ(place.re, Rounded(re, decimals));
  EXPECT_EQ(place.im, Rounded(im, decimals));
  // ... which the model's own centre does not give.
  char ld[64];
  std::snprintf(ld, sizeof ld, "%.30Lf", m.centerRe);
  EXPECT_NE(Rounded(ld, decimals), place.re);
}

TEST(Explorer, TheSwitchHandsTheWholeTextToTheDeepModel) {
  // A point given with 40 digits, panned there and back in long double (whose own centre
  // rounds at every step), then zoomed into 2^70 times: still centred on those digits.
  const std::string re = "-0.7436438870371587047521915061147741092";
  const std::string im = "0.1318259042053119704931320563851394193";
  auto explorer = MakeViewModel(ViewSettings(kW, kH, re.c_str(), im.c_str(), 1), true);
  for (int i = 0; i < 5; ++i) explorer->Pan(0.125f, -0.25f);
  for (int i = 0; i < 5; ++i) explorer->Pan(-0.125f, 0.25f);
  for (int i = 0; i < 70; ++i) explorer->Zoom(0.5f);
  ASSERT_EQ(explorer->Kind(), ModelKind::Deep);
  const long double spacing = 2.5L * 0x1p-70L / kH;
  const long decimals = static_cast<long>(std::ceil(-std::log10(spacing))) + 3;
  const ViewPlace place = explorer->Place();
  EXPECT_EQ(place.re, Rounded(re, decimals));
  EXPECT_EQ(place.im, Rounded(im, decimals));
}

TEST(Explorer, PansMoveThePreciseCentreByTheModelsAmounts) {
  const std::string re = "-0.7436438870371587047521915061147741092";
  auto explorer = MakeViewModel(ViewSettings(640, 480, re.c_str(), "0.25", 2e-14L), true);
  const long double spanRe = explorer->LongDouble()->spanRe;
  // Eight eighths of the width to the right, one eighth down (imaginary part down).
  for (int i = 0; i < 8; ++i) explorer->Pan(0.125f, 0);
  explorer->Pan(0, 0.125f);
  mpfr_t want;
  mpfr_init2(want, 512);
  mpfr_set_str(want, re.c_str(), 10, MPFR_RNDN);
  mpfr_t step;
  mpfr_init2(step, 512);
  mpfr_set_ld(step, spanRe, MPFR_RNDN);
  mpfr_add(want, want, step, MPFR_RNDN);
  char* text = nullptr;
  mpfr_asprintf(&text, "%.60Rf", want);
  const MandelModel<long double>& m = *explorer->LongDouble();
  const long decimals =
      static_cast<long>(std::ceil(-std::log10(std::min(m.spanRe / 640, m.spanIm / 480)))) + 3;
  const ViewPlace place = explorer->Place();
  EXPECT_EQ(place.re, Rounded(text, decimals));
  mpfr_free_str(text);
  mpfr_clears(want, step, static_cast<mpfr_ptr>(nullptr));
  // Down the window is minus on the command line's imaginary axis.
  const long double im = std::strtold(place.im.c_str(), nullptr);
  EXPECT_NEAR(static_cast<double>(im), 0.25 - static_cast<double>(m.spanIm) / 8, 1e-17);
}

// ---- The command line of a place.

TEST(ViewCommandLine, PrintsEveryDigitAndAScaleThatGivesTheSpanBack) {
  struct Case {
    long double scale;
    int zooms;  // zoom-ins by 2 after start-up
  };
  const Case cases[] = {{1, 0}, {0.3L, 0}, {0.3L, 7}, {1e-7L, 3}, {3e-13L, 0}, {7.77e-3L, 11}};
  for (const Case& c : cases) {
    Settings s;
    s.viewScale = c.scale;
    auto m = MakeViewModel(s, true);
    for (int i = 0; i < c.zooms; ++i) m->Zoom(0.5f);
    ASSERT_EQ(m->Kind(), ModelKind::LongDouble);
    const ViewPlace place = m->Place();
    // -z SCALE gives spanIm = SCALE x 2.5 again.
    const std::string line = ViewCommandLine(place);
    const std::string z = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(std::strtold(z.c_str(), nullptr) * 2.5L, m->LongDouble()->spanIm)
        << line << " for scale " << static_cast<double>(c.scale) << " after " << c.zooms;
  }
}

TEST(ViewCommandLine, TheDefaultViewAndTheOrientation) {
  Settings s;
  auto m = MakeViewModel(s, true);
  EXPECT_EQ(ViewCommandLine(m->Place()), "mandel -r -0.5 -i 0 -z 1");
  // Up the window is plus on the command line.
  m->Pan(0, -0.125f);
  EXPECT_EQ(ViewCommandLine(m->Place()), "mandel -r -0.5 -i 0.3125 -z 1");
  EXPECT_EQ(ViewCommandLine({"1.25", "-0.000001", 3e-30L}), "mandel -r 1.25 -i -0.000001 -z 3e-30");
}

TEST(ViewCommandLine, TheBareLongDoubleAdapterGivesItsValueBack) {
  MandelModel<long double> m(8, 6, -0.1L / 3, 0.2L / 7, 1e-10L, 0.75e-10L);
  LongDoubleView view(m);
  const ViewPlace p = view.Place();
  EXPECT_EQ(std::strtold(p.re.c_str(), nullptr), m.centerRe);
  EXPECT_EQ(-std::strtold(p.im.c_str(), nullptr), m.centerIm);
}

// ---- The window title.

TEST(Title, PlaceCountModelAndPreparation) {
  struct Case {
    ViewPlace place;
    int count;
    ModelKind kind;
    bool preparing;
    long long done, total;
    const char* title;
  };
  const Case cases[] = {
      {{"-0.5", "0", 1},
       101,
       ModelKind::LongDouble,
       false,
       0,
       0,
       "mandel  -0.50000 +0.00000i  scale 1  count 101  long double"},
      {{"-0.743643887037158704752191506", "0.131825904205311970493132056", 7.45058e-22L},
       5121,
       ModelKind::Deep,
       false,
       0,
       0,
       "mandel  -0.74364 +0.13183i  scale 7.45e-22  count 5121  deep"},
      {{"0", "-1", 1e-3000L},
       0,
       ModelKind::Deep,
       true,
       0,
       0,
       "mandel  0.00000 -1.00000i  scale 1e-3000  count 0  deep  preparing"},
      {{"0", "-1", 1e-3000L},
       0,
       ModelKind::Deep,
       true,
       40,
       100,
       "mandel  0.00000 -1.00000i  scale 1e-3000  count 0  deep  preparing 40%"},
      // The total is an estimate that the work may pass.
      {{"0", "-1", 1e-3000L},
       0,
       ModelKind::Deep,
       true,
       431,
       100,
       "mandel  0.00000 -1.00000i  scale 1e-3000  count 0  deep  preparing 99%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleText(c.place, c.count, c.kind, c.preparing, c.done, c.total), c.title);
}

// ---- Whole-pixel pan fractions.

TEST(PixelFraction, TruncatesBackToTheWholePixels) {
  for (int size : {1, 2, 3, 5, 12, 16, 479, 480, 640, 641, 9999, 16383, 16384}) {
    for (int k = -size; k <= size; ++k) {
      const float f = PixelFraction(k, size);
      ASSERT_EQ(std::trunc(static_cast<long double>(f) * size), k) << k << " pixels of " << size;
    }
  }
}

}  // namespace
