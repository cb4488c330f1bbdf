// Painting: which pixels Draw and ReDraw paint, the colour of each against the
// reference, and the flags painting leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "model/escaped_values.h"
#include "model/kernels.h"
#include "model/mandel_model.h"
#include "model/paint_kernels.h"
#include "test_util.h"

namespace {

constexpr Uint32 kUnpainted = 0xDEADBEEF;

TEST(HueTest, PiecewiseRatioApproximation) {
  struct {
    float x, y, hue;
  } cases[] = {
      {-1, 0, 0.0f},          {1, 0, 0.5f},      {0, 0, 0.5f},       {0, 1, 0.75f},
      {0, -1, 0.25f},         {1, 1, 0.625f},    {-1, 1, 0.875f},    {1, -1, 0.375f},
      {-1, -0.5f, 1.0f / 12}, {2, 1, 7.0f / 12}, {-1, 1e-10f, 1.0f}, {-1, -1e-10f, 0.0f},
  };
  for (auto c : cases) EXPECT_FLOAT_EQ(kernels::HueOf(c.x, c.y), c.hue) << c.x << "," << c.y;
  EXPECT_EQ(kernels::HueOf(-1, 1e-10f), 1.0f);  // exactly, once held in single precision
}

template <typename T>
class PaintingTest : public ::testing::Test {
 protected:
  // Paints and returns the surface's words, row by row, width words per row.
  std::vector<Uint32> Paint(MandelModel<T>& m, bool draw) {
    SDL_Surface* s = testutil::DummySurface(m.width, m.height);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(s->pitch, 4 * m.width);
    auto* words = static_cast<Uint32*>(s->pixels);
    std::fill_n(words, m.width * m.height, kUnpainted);
    if (draw)
      m.Draw(s);
    else
      m.ReDraw(s);
    return std::vector<Uint32>(words, words + m.width * m.height);
  }

  // What the pixel must look like, from the reference colouring of its state.
  static Uint32 Expected(const MandelModel<T>& m, int i, bool activeBefore) {
    const auto c = reference::ColourOf(m.zRe[i], m.zIm[i], m.pixIter[i], activeBefore);
    return m.colorFunc(nullptr, c.hue, c.saturation, c.value);
  }
};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(PaintingTest, NumberTypes);

// Widths that are not multiples of four paint their last columns too.
TYPED_TEST(PaintingTest, DrawPaintsEveryPixelWithTheReferenceColour) {
  using T = TypeParam;
  for (int width : {642, 3, 8}) {
    SCOPED_TRACE(width);
    MandelModel<T> m(width, 7, -0.6L, 0.1L, 2.6L, 2.2L);
    m.Jump(40);
    m.colorID = 4;
    m.colorFunc = m.palettes[4];
    std::vector<unsigned char> activeBefore(m.active.get(), m.active.get() + width * 7);
    const auto words = this->Paint(m, true);
    for (int i = 0; i < width * 7; ++i) {
      ASSERT_EQ(words[i], this->Expected(m, i, activeBefore[i])) << "pixel " << i;
      ASSERT_EQ(m.needsPaint[i], m.active[i]) << "pixel " << i;
    }
    EXPECT_FALSE(m.repaintAll);
  }
}

TYPED_TEST(PaintingTest, InsideAndEscapedFormulas) {
  using T = TypeParam;
  struct {
    T zr, zi;
    int k;
    unsigned char active;
    float saturation, value;
    unsigned char activeAfter;
  } cases[] = {
      {0, 0, 0, 1, 1.0f, 1.0f, 1},       // z = 0 inside: hue 0.5, full colour
      {2, 0, 0, 1, -7.0f, -1.0f, 1},     // m exactly 4 stays inside
      {3, 0, 0, 1, 0.5f, 0.5f, 0},       // m above 4: escaped here, count 0 gives value 0.5
      {0, 3, 9, 0, 0.5f, -1.0f, 0},      // escaped earlier; value from the count
      {0, 3, 20000, 0, 0.5f, -1.0f, 0},  // a count beyond any table of values
  };
  for (auto c : cases) {
    MandelModel<T> m(1, 1, 0.0L, 0.0L, 1.0L, 1.0L);
    m.zRe[0] = c.zr;
    m.zIm[0] = c.zi;
    m.pixIter[0] = c.k;
    m.curIter = c.k;
    m.active[0] = c.active;
    m.colorFunc = realHSVtoRGB;
    const auto words = this->Paint(m, false);
    const auto ref = reference::ColourOf(c.zr, c.zi, c.k, c.active != 0);
    EXPECT_EQ(ref.saturation, c.saturation);
    if (c.value >= 0) {
      EXPECT_EQ(ref.value, c.value);
    }
    EXPECT_EQ(words[0], realHSVtoRGB(nullptr, ref.hue, ref.saturation, ref.value));
    EXPECT_EQ(m.active[0], c.activeAfter);
    EXPECT_EQ(m.needsPaint[0], c.activeAfter);
  }
}

TYPED_TEST(PaintingTest, ReDrawPaintsOnlyWhatIsDue) {
  using T = TypeParam;
  MandelModel<T> m(8, 2, -0.2L, 0.0L, 0.1L, 0.1L);
  m.Jump(5);
  // Row 0: group 0 all clear; group 1 marked but ahead of the counter.
  for (int x = 0; x < 4; ++x) m.needsPaint[x] = 0;
  for (int x = 4; x < 8; ++x) m.pixIter[x] = 9;
  m.repaintAll = false;
  auto words = this->Paint(m, false);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(words[x], kUnpainted) << x;
  for (int x = 8; x < 16; ++x) EXPECT_NE(words[x], kUnpainted) << x;

  // With repaintAll the ahead pixels are painted; the all-clear group still is not.
  m.repaintAll = true;
  m.needsPaint[4] = 0;  // one clear byte in a marked group does not stop the group
  words = this->Paint(m, false);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(words[x], kUnpainted) << x;
  for (int x = 4; x < 16; ++x) EXPECT_NE(words[x], kUnpainted) << x;
  EXPECT_FALSE(m.repaintAll);
}

TYPED_TEST(PaintingTest, EscapedPixelsArePaintedOnceInsidePixelsEveryTime) {
  using T = TypeParam;
  MandelModel<T> m(8, 6, -0.5L, 0.0L, 3.3L, 2.5L);
  m.Jump(20);
  this->Paint(m, true);
  const auto words = this->Paint(m, false);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(words[i] == kUnpainted, m.active[i] == 0) << i;
}

// Saturation and value as painting defines them, transcribed literally: m and sqrt(m) in
// single precision, the radius in T, the result rounded to single precision.
template <typename T>
kernels::Hsv LiteralColour(T x, T y, int k, bool active) {
  const float m = static_cast<float>(x * x + y * y);
  const T radius = 2;
  const float hue = kernels::HueOf(static_cast<float>(x), static_cast<float>(y));
  if (active && !(m > T(4)))
    return {hue, static_cast<float>(1 - m * radius), static_cast<float>(1 - 0.5 * m)};
  const double s = std::sqrt(static_cast<double>(k));
  const float value = 0.5f * std::sin(std::sin(static_cast<float>(2.0 * s))) + 0.5f;
  return {hue, static_cast<float>(1 - (std::sqrt(m) - radius) / radius), value};
}

template <typename T>
class ColourTest : public ::testing::Test {};
TYPED_TEST_SUITE(ColourTest, NumberTypes);

bool SameFloat(float a, float b) { return testutil::SameBits(a, b); }

// sqrt(m) = 2^25 + 4 for this z: single-precision steps give 1 - (2^25 + 2) / 2 =
// -16777215, the steps in double or long double the exact -16777216.
TYPED_TEST(ColourTest, EscapedSaturationIsFormedInT) {
  using T = TypeParam;
  const float* values = kernels::EscapedValueTable();
  struct {
    T x, y;
  } cases[] = {{33554436, 0}, {3, 0}, {0, -5}, {1e9, 1e9}, {-7e15, 3}, {1e18, 0}};
  for (auto c : cases) {
    unsigned char active = 0;
    const auto got = kernels::PixelColour(c.x, c.y, 7, active, T(2), T(4), values);
    const auto want = LiteralColour(c.x, c.y, 7, false);
    EXPECT_TRUE(SameFloat(got.saturation, want.saturation))
        << static_cast<double>(c.x) << ": " << got.saturation << " vs " << want.saturation;
    EXPECT_TRUE(SameFloat(got.value, want.value));
  }
  unsigned char active = 0;
  const float s = kernels::PixelColour(T(33554436), T(0), 7, active, T(2), T(4), values).saturation;
  EXPECT_EQ(s, (std::is_same_v<T, float> ? -16777215.0f : -16777216.0f));
}

// Pixels still inside: 1 - m radius is one operation on single-precision operands, the
// same bits in every T; checked against the literal formula over a range of m.
TYPED_TEST(ColourTest, InsideSaturationAndValueInT) {
  using T = TypeParam;
  const float* values = kernels::EscapedValueTable();
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> unit(-2.0, 2.0);
  for (int i = 0; i < 20000; ++i) {
    const T x = static_cast<T>(unit(rng)) / (i % 3 + 1), y = static_cast<T>(unit(rng)) / 7;
    unsigned char active = 1;
    const auto got = kernels::PixelColour(x, y, 5, active, T(2), T(4), values);
    const auto want = LiteralColour(x, y, 5, true);
    ASSERT_EQ(active, static_cast<float>(x * x + y * y) > 4.0f ? 0 : 1);
    ASSERT_TRUE(SameFloat(got.saturation, want.saturation)) << static_cast<double>(x);
    ASSERT_TRUE(SameFloat(got.value, want.value)) << static_cast<double>(x);
  }
}

// The table of escaped values holds the formula's bits: sqrt of the count in double,
// 2s rounded to single precision, both sines in single precision; counts beyond the
// table are computed the same way.
TEST(EscapedValueTest, TableHoldsTheFormula) {
  const float* values = kernels::EscapedValueTable();
  auto literal = [](int k) {
    const double s = std::sqrt(static_cast<double>(k));
    const float twoS = static_cast<float>(2.0 * s);
    return 0.5f * std::sin(std::sin(twoS)) + 0.5f;
  };
  for (int k = 0; k < kernels::kValueTableSize; ++k)
    ASSERT_TRUE(SameFloat(values[k], literal(k))) << k;
  for (int k : {kernels::kValueTableSize, 20000, 1 << 20, 2147483647}) {
    unsigned char active = 0;
    const auto c = kernels::PixelColour(3.0L, 0.0L, k, active, 2.0L, 4.0L, values);
    EXPECT_TRUE(SameFloat(c.value, literal(k))) << k;
  }
  EXPECT_EQ(values[0], 0.5f);
}

// The vector colouring against the literal formulas: m over a sample of every
// non-negative float, and z at the axes, signed zeros, infinities and NaN.
TYPED_TEST(ColourTest, VectorColourMatchesTheFormulas) {
  using T = TypeParam;
  const float* values = kernels::EscapedValueTable();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.0f,   -0.0f, 1.0f,   -1.0f, 0.5f, -2.0f, 1e-10f, -1e-10f,
                            1e-40f, 3e38f, -3e38f, inf,   -inf, nan,   7.0f,   -0.25f};
  std::vector<float> ms, xs, ys;
  for (std::uint64_t bits = 0; bits <= 0x7F800000u; bits += 997) {
    float m;
    const auto b32 = static_cast<std::uint32_t>(bits);
    std::memcpy(&m, &b32, sizeof m);
    ms.push_back(m);
  }
  for (float m : {4.0f, 0.0f, inf, nan, 0x1p50f, 0x1p50f + 0x1p28f}) ms.push_back(m);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
  for (std::size_t i = 0; i < ms.size(); ++i) {
    xs.push_back(i % 5 == 0 ? specials[i / 5 % 16] : coordinate(rng));
    ys.push_back(i % 7 == 0 ? specials[i / 7 % 16] : coordinate(rng));
  }
  kernels::PaintBatch b;
  std::vector<unsigned char> active(kernels::kPaintBatch), needsPaint(kernels::kPaintBatch);
  for (std::size_t i0 = 0; i0 < ms.size(); i0 += kernels::kPaintBatch) {
    const int n = static_cast<int>(std::min<std::size_t>(kernels::kPaintBatch, ms.size() - i0));
    for (int j = 0; j < n; ++j) {
      const std::size_t i = i0 + j;
      active[j] = i % 3 != 0;
      needsPaint[j] = 1;
      b.m[j] = ms[i];
      b.xs[j] = xs[i];
      b.ys[j] = ys[i];
      b.wasActive[j] = active[j];
      b.count[j] = static_cast<int>(i % 30000);
      b.column[j] = j;
    }
    for (int j = n; j % 4 != 0; ++j) {
      b.m[j] = b.xs[j] = b.ys[j] = 0.0f;
      b.wasActive[j] = 1;
    }
    b.n = n;
    kernels::EscapeBatch(b, values, active.data(), needsPaint.data());
    b.n = (n + 3) & ~3;
    kernels::ColourBatch<T>(b);
    for (int j = 0; j < n; ++j) {
      const std::size_t i = i0 + j;
      const bool inside = i % 3 != 0 && !(ms[i] > 4.0f);
      const float hue = kernels::HueOf(xs[i], ys[i]);
      const T two = 2;
      const float root = std::sqrt(ms[i]);
      const float saturation =
          inside ? static_cast<float>(1 - ms[i] * two) : static_cast<float>(1 - (root - two) / two);
      const float value =
          inside ? 1.0f - 0.5f * ms[i] : kernels::EscapedValue(static_cast<int>(i % 30000));
      ASSERT_TRUE(SameFloat(b.hue[j], hue)) << xs[i] << "," << ys[i];
      ASSERT_TRUE(SameFloat(b.saturation[j], saturation)) << "m " << ms[i];
      ASSERT_TRUE(SameFloat(b.value[j], value)) << "m " << ms[i];
      ASSERT_EQ(active[j], inside ? 1 : 0);
      ASSERT_EQ(needsPaint[j], inside ? 1 : 0);
    }
  }
}

// Rows painted in batches against the pixel-by-pixel kernel: every palette (and a
// foreign function), widths 1, 3, 5 and 642, rows further apart than their width, with
// and without repaintAll. The pixels mix every kind painting meets.
Uint32 Foreign(SDL_PixelFormat* format, float hue, float saturation, float value) {
  Uint32 h, s, v;
  std::memcpy(&h, &hue, 4);
  std::memcpy(&s, &saturation, 4);
  std::memcpy(&v, &value, 4);
  return (h * 3u) ^ (s * 5u) ^ (v * 7u) ^ (format != nullptr ? 1u : 0u);
}

template <typename T>
struct RowFixture {
  int width, height, pitch;
  std::vector<T> zRe, zIm;
  std::vector<int> pixIter;
  std::vector<unsigned char> active, needsPaint;
  std::vector<Uint32> words;
};

template <typename T>
RowFixture<T> MixedRows(int width, std::mt19937& rng) {
  const int height = 9;
  const int pitch = width + 3;
  RowFixture<T> f{width, height, pitch, {}, {}, {}, {}, {}, {}};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const T nan = std::numeric_limits<T>::quiet_NaN();
  const T inf = std::numeric_limits<T>::infinity();
  for (int i = 0; i < width * height; ++i) {
    T x = static_cast<T>(4 * unit(rng) - 2), y = static_cast<T>(4 * unit(rng) - 2);
    unsigned char active = 1;
    int k = static_cast<int>(rng() % 600);
    switch (rng() % 12) {
      case 0:
        x = nan;
        break;
      case 1:
        y = inf;
        break;
      case 2:
        x = 33554436, y = 0, active = 0;
        break;
      case 3:
        x = 2, y = 0;
        break;  // m exactly 4 stays inside
      case 4:
        x = 0, y = 0;
        break;
      case 5:
        x = static_cast<T>(-0.0), y = static_cast<T>(-0.0);
        break;
      case 6:
        active = 0, k = 16384 + static_cast<int>(rng() % 9000);
        break;
      case 7:
        k = 700;
        break;  // ahead of the counter
      case 8:
        x = static_cast<T>(1e9), y = static_cast<T>(-3e8), active = 0;
        break;
      default:
        active = (x * x + y * y > 4) ? 0 : 1;
        break;
    }
    f.zRe.push_back(x);
    f.zIm.push_back(y);
    f.pixIter.push_back(k);
    f.active.push_back(active);
    f.needsPaint.push_back(rng() % 4 != 0 ? 1 : 0);
  }
  for (int r = 0; r < height; r += 4)  // some rows with whole groups clear
    for (int c = 0; c < width && c < 8; ++c) f.needsPaint[r * width + c] = 0;
  f.words.assign(static_cast<std::size_t>(pitch) * height, kUnpainted);
  return f;
}

TYPED_TEST(ColourTest, BatchedRowsMatchPixelByPixel) {
  using T = TypeParam;
  const float* values = kernels::EscapedValueTable();
  SDL_PixelFormat format{};
  const PaletteFunc palettes[] = {rainbow_sherbet, circus,       blue_ice,
                                  yellow_custard,  realHSVtoRGB, Foreign};
  std::mt19937 rng(17);
  for (PaletteFunc palette : palettes) {
    for (int width : {1, 3, 5, 642}) {
      for (bool repaintAll : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " repaintAll " << repaintAll);
        RowFixture<T> a = MixedRows<T>(width, rng);
        RowFixture<T> b = a;
        for (int r = 0; r < a.height; ++r) {
          const int i = r * width;
          kernels::PaintRow(
              a.zRe.data() + i, a.zIm.data() + i, a.pixIter.data() + i, a.active.data() + i,
              a.needsPaint.data() + i, width, 600, repaintAll, T(2), T(4), values,
              [&](kernels::Hsv c) { return palette(&format, c.hue, c.saturation, c.value); },
              a.words.data() + r * a.pitch);
          kernels::PaintRowBatched(b.zRe.data() + i, b.zIm.data() + i, b.pixIter.data() + i,
                                   b.active.data() + i, b.needsPaint.data() + i, width, 600,
                                   repaintAll, T(2), T(4), values, palette, &format,
                                   b.words.data() + r * b.pitch);
        }
        ASSERT_EQ(a.words, b.words);
        ASSERT_EQ(a.active, b.active);
        ASSERT_EQ(a.needsPaint, b.needsPaint);
        for (int r = 0; r < a.height; ++r)
          for (int c = width; c < a.pitch; ++c) ASSERT_EQ(b.words[r * a.pitch + c], kUnpainted);
      }
    }
  }
}

// Another escape radius leaves the vector colouring for the pixel-by-pixel kernel.
TYPED_TEST(ColourTest, OtherRadiusPaintsPixelByPixel) {
  using T = TypeParam;
  const float* values = kernels::EscapedValueTable();
  std::mt19937 rng(23);
  RowFixture<T> a = MixedRows<T>(642, rng);
  RowFixture<T> b = a;
  for (int r = 0; r < a.height; ++r) {
    const int i = r * a.width;
    kernels::PaintRow(
        a.zRe.data() + i, a.zIm.data() + i, a.pixIter.data() + i, a.active.data() + i,
        a.needsPaint.data() + i, a.width, 600, false, T(3), T(9), values,
        [&](kernels::Hsv c) { return circus(nullptr, c.hue, c.saturation, c.value); },
        a.words.data() + r * a.pitch);
    kernels::PaintRowBatched(b.zRe.data() + i, b.zIm.data() + i, b.pixIter.data() + i,
                             b.active.data() + i, b.needsPaint.data() + i, b.width, 600, false,
                             T(3), T(9), values, circus, nullptr, b.words.data() + r * b.pitch);
  }
  EXPECT_EQ(a.words, b.words);
  EXPECT_EQ(a.active, b.active);
}

}  // namespace
