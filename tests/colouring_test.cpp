// The colourings in the model: counts, iterates and flags as in the palettes whatever the
// colouring, dz/dc against finite differences and the same by Jump as by Steps, the escape
// time continuous across counts, painting by each pixel's data, and switching colourings.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "colour/gradient_set.h"
#include "colour/shade.h"
#include "model/mandel_model.h"
#include "model/view_geometry.h"
#include "test_util.h"

namespace {

using colour::Colouring;
using testutil::SameBits;

constexpr Colouring kColourings[] = {Colouring::kSmooth, Colouring::kDistance, Colouring::kBoth};

struct View {
  int width, height;
  long double re, im, spanRe, spanIm;
};

// Boundary detail of the seahorse valley: counts from a few to several hundred, interior too.
constexpr View kValley{12, 8, -0.745L, 0.11L, 0.03L, 0.02L};

template <typename T>
std::unique_ptr<MandelModel<T>> Make(const View& v, Colouring c) {
  auto m = std::make_unique<MandelModel<T>>(v.width, v.height, v.re, v.im, v.spanRe, v.spanIm);
  const colour::GradientSet set;
  if (c != Colouring::kPalette) m->SetColouring(c, set.Table(1));
  return m;
}

// Every pixel of a and b alike: count, flags and iterate, bit for bit.
template <typename T>
::testing::AssertionResult SameState(const MandelModel<T>& a, const MandelModel<T>& b) {
  for (int i = 0; i < a.width * a.height; ++i)
    if (a.pixIter[i] != b.pixIter[i] || a.active[i] != b.active[i] ||
        a.needsPaint[i] != b.needsPaint[i] || !SameBits(a.zRe[i], b.zRe[i]) ||
        !SameBits(a.zIm[i], b.zIm[i]))
      return ::testing::AssertionFailure()
             << "pixel " << i << ": count " << a.pixIter[i] << " vs " << b.pixIter[i];
  return ::testing::AssertionSuccess() << "";
}

// Every pixel that has escaped, or whose iterate lies outside the radius, has its escape data,
// with a distance where dz/dc is carried; the band base is the lowest count among them.
template <typename T>
::testing::AssertionResult DataWhereNeeded(const MandelModel<T>& m) {
  int lowest = INT_MAX;
  for (int i = 0; i < m.width * m.height; ++i) {
    const bool outside = !m.active[i] || m.zRe[i] * m.zRe[i] + m.zIm[i] * m.zIm[i] > m.radiusSq;
    if (!std::isnan(m.nuFrac[i])) lowest = std::min(lowest, m.pixIter[i]);
    if (!outside) continue;
    if (std::isnan(m.nuFrac[i]) || (m.dzRe && std::isnan(m.log2Distance[i])))
      return ::testing::AssertionFailure() << "pixel " << i << " has no data";
  }
  if (m.bandBase != lowest)
    return ::testing::AssertionFailure() << "band base " << m.bandBase << ", lowest " << lowest;
  return ::testing::AssertionSuccess();
}

std::vector<Uint32> Painted(SDL_Surface* s, int width, int height) {
  const auto* words = static_cast<const Uint32*>(s->pixels);
  return std::vector<Uint32>(words, words + width * height);
}

template <typename T>
class ColouringTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(ColouringTest, NumberTypes);

// One script of Jumps, Steps, pans, zooms and repaints, on a model in each colouring and on
// one in the palettes: the same counts, iterates and flags after every operation.
TYPED_TEST(ColouringTest, CountsIteratesAndFlagsAsInThePalettes) {
  using T = TypeParam;
  SDL_Surface* surface = testutil::DummySurface(kValley.width, kValley.height);
  ASSERT_NE(surface, nullptr);
  const std::function<void(MandelModel<T>&)> script[] = {
      [](auto& m) { m.Jump(40); },
      [](auto& m) {
        for (int i = 0; i < 7; ++i) m.Step();
      },
      [&](auto& m) { m.ReDraw(surface); },
      [](auto& m) { m.Pan(0.25f, 0.0f); },
      [](auto& m) { m.Jump(300); },
      [&](auto& m) { m.Draw(surface); },
      [](auto& m) { m.Zoom(0.5f); },
      [](auto& m) { m.Step(); },
      [](auto& m) { m.Jump(900); },
      [](auto& m) { m.Zoom(2.0f); },
      [](auto& m) { m.Pan(0.0f, -0.5f); },
      [](auto& m) { m.Jump(1200); },
      [&](auto& m) { m.ReDraw(surface); },
  };
  for (Colouring c : kColourings) {
    SCOPED_TRACE(colour::NameOf(c));
    auto palette = Make<T>(kValley, Colouring::kPalette);
    auto coloured = Make<T>(kValley, c);
    for (std::size_t s = 0; s < std::size(script); ++s) {
      SCOPED_TRACE(s);
      script[s](*palette);
      script[s](*coloured);
      ASSERT_TRUE(SameState(*palette, *coloured));
      ASSERT_TRUE(DataWhereNeeded(*coloured));
    }
  }
}

// A Jump leaves the pixels that reach its count with an iterate outside the radius untested
// (the next Step or painting finds them escaped): they have their data all the same.
TYPED_TEST(ColouringTest, DataAtEveryCountAJumpStopsAt) {
  using T = TypeParam;
  for (Colouring c : kColourings) {
    SCOPED_TRACE(colour::NameOf(c));
    auto m = Make<T>(kValley, c);
    for (int n = 1; n <= 120; ++n) {
      m->Jump(n);
      ASSERT_TRUE(DataWhereNeeded(*m)) << "count " << n;
    }
  }
}

// dz/dc at each escaped pixel's count against a central difference of z at that count. The
// step keeps h |dz| at 1e-3: the difference's truncation error is then of order 1e-6 of |dz|,
// and the orbits' own rounding (about 2^-64 |dz| in z) of order 1e-16 |dz| / h.
TEST(DerivativeTest, AgreesWithFiniteDifferencesOfZ) {
  auto m = Make<long double>(kValley, Colouring::kDistance);
  m->Jump(500);
  auto zAt = [](std::complex<long double> c, int k) {
    std::complex<long double> z = 0;
    for (int j = 0; j < k; ++j) z = z * z + c;
    return z;
  };
  int checked = 0;
  for (int y = 0; y < m->height; ++y) {
    for (int x = 0; x < m->width; ++x) {
      const int i = y * m->width + x;
      if (m->active[i]) continue;
      const std::complex<long double> c(m->colRe[x], m->rowIm[y]);
      const std::complex<long double> dz(m->dzRe[i], m->dzIm[i]);
      const long double h = 1e-3L / std::max(1.0L, std::abs(dz));
      const std::complex<long double> diff =
          (zAt(c + h, m->pixIter[i]) - zAt(c - h, m->pixIter[i])) / (2 * h);
      EXPECT_LT(std::abs(diff - dz), 1e-4L * std::abs(dz)) << "pixel " << i;
      ++checked;
    }
  }
  EXPECT_GT(checked, 40);
}

// Jump(n) and n Steps give escaped pixels the same dz/dc and the same data, bit for bit; and
// a model that takes its colouring late gets what one that had it from the start has.
TYPED_TEST(ColouringTest, TheSameDataByJumpBySteps) {
  using T = TypeParam;
  for (Colouring c : kColourings) {
    SCOPED_TRACE(colour::NameOf(c));
    auto jumped = Make<T>(kValley, c);
    auto stepped = Make<T>(kValley, c);
    auto late = Make<T>(kValley, Colouring::kPalette);
    jumped->Jump(150);
    for (int i = 0; i < 150; ++i) stepped->Step();
    late->Jump(150);
    late->SetColouring(c, nullptr);
    int escaped = 0;
    for (int i = 0; i < kValley.width * kValley.height; ++i) {
      if (jumped->active[i]) continue;
      ++escaped;
      for (const MandelModel<T>* other : {stepped.get(), late.get()}) {
        ASSERT_TRUE(SameBits(jumped->nuFrac[i], other->nuFrac[i])) << i;
        ASSERT_TRUE(SameBits(jumped->log2Distance[i], other->log2Distance[i])) << i;
        if (jumped->dzRe) {
          ASSERT_TRUE(SameBits(jumped->dzRe[i], other->dzRe[i])) << i;
          ASSERT_TRUE(SameBits(jumped->dzIm[i], other->dzIm[i])) << i;
        }
      }
    }
    EXPECT_GT(escaped, 30);
    EXPECT_EQ(jumped->bandBase, stepped->bandBase);
    EXPECT_EQ(jumped->bandBase, late->bandBase);
  }
}

// Along the real axis from 0.27 to 0.5, outside the cusp of the cardioid, counts fall from
// about 20 to 5 and the escape time is smooth: neighbours whose counts differ by one have
// escape times within a small step (the samples lie closer than 0.035 in nu), where the
// count jumps by one.
TYPED_TEST(ColouringTest, EscapeTimeIsContinuousAcrossCounts) {
  using T = TypeParam;
  const View line{4000, 1, 0.385L, 0.0L, 0.23L, 1e-9L};
  auto m = Make<T>(line, Colouring::kSmooth);
  m->Jump(5000);
  int boundaries = 0;
  double worst = 0;
  for (int x = 0; x + 1 < line.width; ++x) {
    ASSERT_FALSE(m->active[x]) << x;
    const double a = m->pixIter[x] + static_cast<double>(m->nuFrac[x]);
    const double b = m->pixIter[x + 1] + static_cast<double>(m->nuFrac[x + 1]);
    if (std::abs(m->pixIter[x] - m->pixIter[x + 1]) != 1) continue;
    worst = std::max(worst, std::fabs(a - b));
    ++boundaries;
  }
  EXPECT_GE(boundaries, 12);
  EXPECT_LT(worst, 0.05);
}

// Pans and zooms carry dz/dc and the data with each pixel: at the end, every escaped pixel
// has what a fresh model of the last view gives it, bit for bit. (The pans are horizontal:
// after a vertical one the long double rows' points can lie an ulp from a fresh model's,
// as they do in the palettes.)
TYPED_TEST(ColouringTest, PansAndZoomsCarryTheData) {
  using T = TypeParam;
  for (Colouring c : kColourings) {
    SCOPED_TRACE(colour::NameOf(c));
    auto m = Make<T>(kValley, c);
    m->Jump(200);
    m->Pan(0.25f, 0.0f);
    m->Jump(300);
    m->Zoom(0.5f);
    m->Jump(400);
    m->Zoom(2.0f);
    m->Pan(-0.5f, 0.0f);
    m->Jump(500);
    const View last{kValley.width, kValley.height, m->centerRe, m->centerIm, m->spanRe, m->spanIm};
    auto fresh = Make<T>(last, c);
    fresh->Jump(500);
    ASSERT_TRUE(SameState(*m, *fresh));
    for (int i = 0; i < kValley.width * kValley.height; ++i) {
      if (m->active[i]) continue;
      ASSERT_TRUE(SameBits(m->nuFrac[i], fresh->nuFrac[i])) << i;
      ASSERT_TRUE(SameBits(m->log2Distance[i], fresh->log2Distance[i])) << i;
      if (m->dzRe) {
        ASSERT_TRUE(SameBits(m->dzRe[i], fresh->dzRe[i])) << i;
        ASSERT_TRUE(SameBits(m->dzIm[i], fresh->dzIm[i])) << i;
      }
    }
    EXPECT_EQ(m->bandBase, fresh->bandBase);
  }
}

// Each painted pixel is black while inside, else the word of its own data; the flags are the
// palettes' painting's. Widths that are no multiple of four paint their last columns too.
TYPED_TEST(ColouringTest, PaintingIsTheWordOfEachPixelsData) {
  using T = TypeParam;
  for (int width : {8, 3, 642}) {
    const View v{width, 6, -0.745L, 0.11L, 0.03L * width / 12, 0.015L};
    SDL_Surface* surface = testutil::DummySurface(width, v.height);
    ASSERT_NE(surface, nullptr);
    for (Colouring c : kColourings) {
      SCOPED_TRACE(::testing::Message() << width << " " << colour::NameOf(c));
      auto palette = Make<T>(v, Colouring::kPalette);
      auto m = Make<T>(v, c);
      palette->Jump(150);
      m->Jump(150);
      palette->Draw(surface);
      m->Draw(surface);
      ASSERT_TRUE(SameState(*palette, *m));
      const colour::PaintParams p{c, m->gradient.get(), m->bandBase,
                                  static_cast<float>(std::log2(geometry::Spacing(
                                      m->width, m->height, m->spanRe, m->spanIm)))};
      const std::vector<Uint32> words = Painted(surface, width, v.height);
      int escaped = 0;
      for (int i = 0; i < width * v.height; ++i) {
        const Uint32 want =
            m->active[i] ? colour::kInsideWord
                         : colour::EscapedWord(p, m->pixIter[i], m->nuFrac[i], m->log2Distance[i]);
        ASSERT_EQ(words[i], want) << "pixel " << i;
        escaped += !m->active[i];
      }
      EXPECT_GT(escaped, width);
    }
  }
}

// After a zoom out the new pixels escape below the counts of those carried, painted before:
// the bands then start lower, and every pixel is painted again in them. Frames of Step and
// ReDraw end in the picture that one Draw of the same state gives.
TEST(BandBaseTest, ALowerBaseRepaintsThePixelsPaintedBefore) {
  const View v{16, 8, -0.745L, 0.11L, 0.004L, 0.002L};
  SDL_Surface* surface = testutil::DummySurface(v.width, v.height);
  ASSERT_NE(surface, nullptr);
  auto m = Make<long double>(v, Colouring::kBoth);
  m->Jump(300);
  m->Draw(surface);
  const int before = m->bandBase;
  // Out by 2: the ring of new pixels lies further from the set than any carried one.
  m->Zoom(2.0f);
  m->ReDraw(surface);
  for (int i = 0; i < 300; ++i) {
    m->Step();
    m->ReDraw(surface);
  }
  EXPECT_LT(m->bandBase, before);
  const std::vector<Uint32> frames = Painted(surface, v.width, v.height);
  m->Draw(surface);
  EXPECT_EQ(frames, Painted(surface, v.width, v.height));
  m->Clear();
  EXPECT_EQ(m->bandBase, INT_MAX);
}

// Through every colouring and back, the palettes paint what a model that never left them
// paints, and the model drops the arrays it no longer needs.
TEST(SwitchTest, BackToThePalettesBitForBit) {
  SDL_Surface* surface = testutil::DummySurface(kValley.width, kValley.height);
  ASSERT_NE(surface, nullptr);
  auto plain = Make<long double>(kValley, Colouring::kPalette);
  auto m = Make<long double>(kValley, Colouring::kPalette);
  plain->Jump(200);
  m->Jump(200);
  for (Colouring c : {Colouring::kSmooth, Colouring::kBoth, Colouring::kDistance,
                      Colouring::kSmooth, Colouring::kPalette}) {
    m->SetColouring(c, nullptr);
    m->Jump(m->curIter + 50);
    plain->Jump(plain->curIter + 50);
    m->Draw(surface);
    EXPECT_EQ(m->nuFrac != nullptr, c != Colouring::kPalette);
    EXPECT_EQ(m->dzRe != nullptr, colour::NeedsDerivative(c));
  }
  plain->Draw(surface);
  const std::vector<Uint32> want = Painted(surface, kValley.width, kValley.height);
  m->Draw(surface);
  EXPECT_EQ(Painted(surface, kValley.width, kValley.height), want);
  EXPECT_TRUE(SameState(*plain, *m));
}

}  // namespace
