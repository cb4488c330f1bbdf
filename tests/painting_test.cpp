// Painting: which pixels Draw and ReDraw paint, the colour of each against the
// reference, and the flags painting leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include "model/kernels.h"
#include "model/mandel_model.h"
#include "test_util.h"

namespace {

constexpr Uint32 kUnpainted = 0xDEADBEEF;

TEST(HueTest, PiecewiseRatioApproximation) {
  struct {
    float x, y, hue;
  } cases[] = {
      {-1, 0, 0.0f},          {1, 0, 0.5f},          {0, 0, 0.5f},      {0, 1, 0.75f},
      {0, -1, 0.25f},         {1, 1, 0.625f},        {-1, 1, 0.875f},   {1, -1, 0.375f},
      {-1, -0.5f, 1.0f / 12}, {2, 1, 7.0f / 12},     {-1, 1e-10f, 1.0f}, {-1, -1e-10f, 0.0f},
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
      {0, 0, 0, 1, 1.0f, 1.0f, 1},      // z = 0 inside: hue 0.5, full colour
      {2, 0, 0, 1, -7.0f, -1.0f, 1},    // m exactly 4 stays inside
      {3, 0, 0, 1, 0.5f, 0.5f, 0},      // m above 4: escaped here, count 0 gives value 0.5
      {0, 3, 9, 0, 0.5f, -1.0f, 0},     // escaped earlier; value from the count
      {0, 3, 20000, 0, 0.5f, -1.0f, 0}, // a count beyond any table of values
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

}  // namespace
