// The colourings in the deep model: the same counts whatever the colouring, escape data
// that agree with the long double model's where both resolve the view, the same data by
// Jump, by Steps and when the colouring comes late, in each delta type, and data carried
// with the pixels through pans and zooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "colour/escape.h"
#include "colour/gradient_set.h"
#include "deep/deep_model.h"
#include "model/mandel_model.h"
#include "deep_views.h"
#include "mpfr_oracle.h"
#include "test_util.h"

namespace {

using colour::Colouring;
using testutil::SameBits;

constexpr Colouring kColourings[] = {Colouring::kSmooth, Colouring::kDistance, Colouring::kBoth};

struct View {
  int width, height;
  std::string re, im;
  long double spanIm;
};

std::unique_ptr<DeepModel> Make(const View& v, Colouring c) {
  auto m = std::make_unique<DeepModel>(v.width, v.height, v.re, v.im,
                                       v.spanIm * v.width / v.height, v.spanIm);
  if (c != Colouring::kPalette) m->SetColouring(c, colour::GradientSet().Table(1));
  return m;
}

// Beside i at 1e-100 (counts 268 .. 289, deltas in double) and at 1e-300 (800 .. 822, deltas
// in long double), with the counts where pixels are escaped and active both.
struct Case {
  const char* name;
  View view;
  int partial;
};
const Case kCases[] = {
    {"BesideI1e100", {32, 24, deepviews::BesideIRe(100), deepviews::BesideIIm(100), 1e-100L}, 280},
    {"BesideI1e300", {32, 24, deepviews::BesideIRe(300), deepviews::BesideIIm(300), 1e-300L}, 810},
};

::testing::AssertionResult SameCounts(const DeepModel& a, const DeepModel& b) {
  for (int i = 0; i < a.width * a.height; ++i)
    if (a.pixIter[i] != b.pixIter[i] || a.active[i] != b.active[i])
      return ::testing::AssertionFailure()
             << "pixel " << i << ": count " << a.pixIter[i] << " vs " << b.pixIter[i];
  return ::testing::AssertionSuccess();
}

// Every escaped pixel has its data (a distance too where the colouring needs one), every
// active one none, and the band base is the lowest escaped count.
::testing::AssertionResult DataWhereEscaped(const DeepModel& m) {
  int lowest = INT_MAX;
  for (int i = 0; i < m.width * m.height; ++i) {
    const bool data = !std::isnan(m.nuFrac[i]);
    if (data != !m.active[i])
      return ::testing::AssertionFailure() << "pixel " << i << (data ? " has" : " lacks") << " data";
    if (!data) continue;
    lowest = std::min(lowest, m.pixIter[i]);
    if (colour::NeedsDerivative(m.colouring) && !std::isfinite(m.log2Distance[i]))
      return ::testing::AssertionFailure() << "pixel " << i << " has no distance";
  }
  if (m.bandBase != lowest)
    return ::testing::AssertionFailure() << "band base " << m.bandBase << ", lowest " << lowest;
  return ::testing::AssertionSuccess();
}

// Jump(n), Steps to n and a colouring taken after the Jump: the counts of the palettes,
// and the same data bit for bit.
TEST(DeepColouring, TheSameDataByJumpByStepsAndLate) {
  for (const Case& k : kCases) {
    for (Colouring c : kColourings) {
      SCOPED_TRACE(::testing::Message() << k.name << " " << colour::NameOf(c));
      const int n = k.partial + 5;
      auto palette = Make(k.view, Colouring::kPalette);
      auto jumped = Make(k.view, c);
      auto stepped = Make(k.view, c);
      auto late = Make(k.view, Colouring::kPalette);
      palette->Jump(n);
      jumped->Jump(n);
      stepped->Jump(k.partial - 30);
      while (stepped->curIter < n) stepped->Step();
      late->Jump(n);
      late->SetColouring(c, colour::GradientSet().Table(1));
      ASSERT_TRUE(SameCounts(*palette, *jumped));
      ASSERT_TRUE(DataWhereEscaped(*jumped));
      int escaped = 0;
      for (int i = 0; i < k.view.width * k.view.height; ++i) {
        if (jumped->active[i]) continue;
        ++escaped;
        for (const DeepModel* other : {stepped.get(), late.get()}) {
          ASSERT_TRUE(SameBits(jumped->nuFrac[i], other->nuFrac[i])) << i;
          ASSERT_TRUE(SameBits(jumped->log2Distance[i], other->log2Distance[i])) << i;
        }
      }
      EXPECT_GT(escaped, 100);
      EXPECT_LT(escaped, k.view.width * k.view.height);
      EXPECT_EQ(jumped->bandBase, stepped->bandBase);
      EXPECT_EQ(jumped->bandBase, late->bandBase);
    }
  }
}

// Pans and zooms carry the data with the pixels: at the end, every escaped pixel has the
// count a fresh model of the last view gives it and data within float's rounding of its
// (the fresh model's reference may differ, and with it the last bits of an iterate).
TEST(DeepColouring, PansAndZoomsCarryTheData) {
  const Case& k = kCases[0];
  auto m = Make(k.view, Colouring::kBoth);
  m->Jump(270);
  m->Pan(0.25f, 0.0f);
  m->Jump(275);
  m->Zoom(0.5f);
  m->Jump(280);
  m->Zoom(2.0f);
  m->Pan(-0.5f, 0.25f);
  m->Jump(300);
  const View last{k.view.width, k.view.height, m->CenterRe(), m->CenterIm(), m->spanIm};
  auto fresh = Make(last, Colouring::kBoth);
  fresh->Jump(300);
  ASSERT_TRUE(SameCounts(*m, *fresh));
  ASSERT_TRUE(DataWhereEscaped(*m));
  for (int i = 0; i < k.view.width * k.view.height; ++i) {
    if (m->active[i]) continue;
    EXPECT_NEAR(m->nuFrac[i], fresh->nuFrac[i], 1e-4) << i;
    EXPECT_NEAR(m->log2Distance[i], fresh->log2Distance[i], 1e-4) << i;
  }
  EXPECT_EQ(m->bandBase, fresh->bandBase);
}

// Against direct MPFR iteration of each pixel, with dw/dc beside w: the same escape time
// and distance to float's rounding, in both delta types and where long double resolves the
// view too.
TEST(DeepColouring, TheOraclesData) {
  struct Sample {
    const char* name;
    View view;
    int n;
  };
  const Sample samples[] = {
      {"Boundary1e10", {32, 24, "-0.77568377", "0.13646737", 1e-10L}, 2000},
      {kCases[0].name, kCases[0].view, 300},
      {kCases[1].name, kCases[1].view, 830},
  };
  for (const Sample& k : samples) {
    SCOPED_TRACE(k.name);
    const View& v = k.view;
    auto m = Make(v, Colouring::kBoth);
    m->Jump(k.n);
    const mpfr_oracle::View oracle(v.re, v.im, v.spanIm * v.width / v.height, v.spanIm, v.width,
                                   v.height);
    int compared = 0;
    for (int y = 0; y < v.height; y += 3)
      for (int x = 0; x < v.width; ++x) {
        const int i = y * v.width + x;
        mpfr_oracle::Last last;
        const mpfr_oracle::Escape e = oracle.At(x, y, k.n, &last);
        ASSERT_EQ(e.count, m->pixIter[i]) << x << "," << y;
        if (e.active) continue;
        const colour::EscapeData want = colour::FinishEscape(last.wr, last.wi, last.dr, last.di,
                                                             last.cr, last.ci, true);
        ASSERT_NEAR(m->nuFrac[i], want.nuFrac, 1e-5) << x << "," << y;
        ASSERT_NEAR(m->log2Distance[i], want.log2Distance, 1e-4) << x << "," << y;
        ++compared;
      }
    EXPECT_GT(compared, v.width * v.height / 8);
  }
}

// At 1e-10 the long double model paints the same pictures in the colourings but for a few
// words.
TEST(DeepColouring, TheLongDoubleModelsPicturesWhereBothResolve) {
  constexpr int kW = 64, kH = 48, kN = 2000;
  constexpr long double kSpanIm = 1e-10L;
  const View v{kW, kH, "-0.77568377", "0.13646737", kSpanIm};
  SDL_Surface* surface = testutil::DummySurface(kW, kH);
  ASSERT_NE(surface, nullptr);
  auto* words = static_cast<Uint32*>(surface->pixels);
  for (Colouring c : kColourings) {
    SCOPED_TRACE(colour::NameOf(c));
    MandelModel<long double> plain{kW, kH, -0.77568377L, 0.13646737L, kSpanIm * kW / kH, kSpanIm};
    plain.SetColouring(c, colour::GradientSet().Table(1));
    auto deep = Make(v, c);
    plain.Jump(kN);
    deep->Jump(kN);
    plain.Draw(surface);
    const std::vector<Uint32> want(words, words + kW * kH);
    std::fill_n(words, kW * kH, 0x12345678u);
    deep->Draw(surface);
    int bad = 0;
    for (int i = 0; i < kW * kH; ++i) bad += words[i] != want[i];
    EXPECT_LE(100 * bad, 2 * kW * kH) << bad << " painted words differ";
  }
}

// Back in the palettes, the deep model paints what one that never left them paints.
TEST(DeepColouring, BackToThePalettesBitForBit) {
  const Case& k = kCases[0];
  SDL_Surface* surface = testutil::DummySurface(k.view.width, k.view.height);
  ASSERT_NE(surface, nullptr);
  auto* words = static_cast<Uint32*>(surface->pixels);
  const int n = k.view.width * k.view.height;
  auto plain = Make(k.view, Colouring::kPalette);
  auto m = Make(k.view, Colouring::kPalette);
  plain->Jump(270);
  m->Jump(270);
  for (Colouring c : {Colouring::kSmooth, Colouring::kBoth, Colouring::kPalette}) {
    m->SetColouring(c, nullptr);
    m->Jump(m->curIter + 5);
    m->Draw(surface);
    EXPECT_EQ(m->nuFrac != nullptr, c != Colouring::kPalette);
  }
  plain->Jump(m->curIter);
  plain->Draw(surface);
  const std::vector<Uint32> want(words, words + n);
  m->Draw(surface);
  EXPECT_TRUE(std::equal(words, words + n, want.begin()));
  EXPECT_TRUE(SameCounts(*plain, *m));
}

}  // namespace
