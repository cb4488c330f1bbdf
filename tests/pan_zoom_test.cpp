// Pan and Zoom: carried pixels keep their state bit for bit, exposed pixels restart, and
// the view, its coordinate tables and the counters follow, for all three number types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/mandel_model.h"
#include "test_util.h"

namespace {

using testutil::ExpectModelInvariants;
using testutil::PictureOf;
using testutil::SameBits;
using testutil::SamePixels;

template <typename T>
class PanZoomTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(PanZoomTest, NumberTypes);

constexpr int kWorkedIter = 12;

// The default framing of the set: spanIm 2.5 and square pixels.
template <typename T>
MandelModel<T> Framed(int width, int height) {
  return MandelModel<T>(width, height, -0.5L, 0.0L, 2.5L * width / height, 2.5L);
}

// After Jump(12): escaped pixels with many different counts beside pixels still inside.
// The flags are cleared so that the operation under test has to set them.
template <typename T>
void Work(MandelModel<T>& m) {
  m.Jump(kWorkedIter);
  std::fill_n(m.needsPaint.get(), m.width * m.height, static_cast<unsigned char>(0));
  m.repaintAll = false;
}

// Everything of a model that Pan and Zoom read or write, as it was before the call.
template <typename T>
struct Before {
  explicit Before(const MandelModel<T>& m)
      : width(m.width),
        height(m.height),
        curIter(m.curIter),
        catchUpIter(m.catchUpIter),
        centerRe(m.centerRe),
        centerIm(m.centerIm),
        spanRe(m.spanRe),
        spanIm(m.spanIm),
        zRe(m.zRe.get(), m.zRe.get() + Count()),
        zIm(m.zIm.get(), m.zIm.get() + Count()),
        active(m.active.get(), m.active.get() + Count()),
        pixIter(m.pixIter.get(), m.pixIter.get() + Count()),
        colRe(m.colRe.get(), m.colRe.get() + width),
        rowIm(m.rowIm.get(), m.rowIm.get() + height) {}
  int Count() const { return width * height; }
  int Escaped() const { return static_cast<int>(std::count(active.begin(), active.end(), 0)); }

  int width, height, curIter, catchUpIter;
  long double centerRe, centerIm, spanRe, spanIm;
  std::vector<T> zRe, zIm;
  std::vector<unsigned char> active;
  std::vector<int> pixIter;
  std::vector<T> colRe, rowIm;
};

// Pixel (x, y) holds exactly the z, escape state and count that old pixel (ox, oy) held.
template <typename T>
::testing::AssertionResult Carried(const MandelModel<T>& m, const Before<T>& b, int x, int y,
                                   int ox, int oy) {
  const int i = y * m.width + x, j = oy * b.width + ox;
  if (SameBits(m.zRe[i], b.zRe[j]) && SameBits(m.zIm[i], b.zIm[j]) && m.active[i] == b.active[j] &&
      m.pixIter[i] == b.pixIter[j])
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") does not hold old (" << ox << ", " << oy
         << "): count " << m.pixIter[i] << " vs " << b.pixIter[j] << ", active " << int(m.active[i])
         << " vs " << int(b.active[j]);
}

template <typename T>
::testing::AssertionResult IsReset(const MandelModel<T>& m, int x, int y) {
  const int i = y * m.width + x;
  if (SameBits(m.zRe[i], T(0)) && SameBits(m.zIm[i], T(0)) && m.active[i] == 1 && m.pixIter[i] == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is not reset: count "
                                       << m.pixIter[i] << ", active " << int(m.active[i]);
}

// Counters and flags after Pan or a carrying Zoom.
template <typename T>
void ExpectMovedFlags(const MandelModel<T>& m, int catchUpIter) {
  EXPECT_EQ(m.curIter, 0);
  EXPECT_EQ(m.catchUpIter, catchUpIter);
  EXPECT_TRUE(m.repaintAll);
  for (int i = 0; i < m.width * m.height; ++i) ASSERT_EQ(m.needsPaint[i], 1) << "pixel " << i;
}

// After a pan by (sx, sy) whole pixels: pixel (x, y) holds old (x + sx, y + sy) where
// that lies in the picture and is reset elsewhere; the centre moved by the fractions fx
// and fy of the spans.
template <typename T>
void ExpectPanned(const MandelModel<T>& m, const Before<T>& b, long sx, long sy, float fx,
                  float fy) {
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const long ox = x + sx, oy = y + sy;
      if (ox >= 0 && ox < m.width && oy >= 0 && oy < m.height)
        ASSERT_TRUE(Carried(m, b, x, y, static_cast<int>(ox), static_cast<int>(oy)));
      else
        ASSERT_TRUE(IsReset(m, x, y));
    }
  EXPECT_EQ(m.centerRe, b.centerRe + b.spanRe * fx);
  EXPECT_EQ(m.centerIm, b.centerIm + b.spanIm * fy);
  EXPECT_EQ(m.spanRe, b.spanRe);
  EXPECT_EQ(m.spanIm, b.spanIm);
  ExpectModelInvariants(m);
  ExpectMovedFlags(m, std::max(b.curIter, b.catchUpIter));
}

// A Jump back to the level reached brings every reset pixel to what the reference
// computes for its own point, and leaves the carried ones as they are.
template <typename T>
void ExpectCatchUpMatchesReference(MandelModel<T>& m, int level) {
  auto ref = PictureOf(m);
  m.Jump(level);
  ref.Jump(level);
  EXPECT_TRUE(SamePixels(m, ref));
}

struct PanCase {
  int width, height;
  float dx, dy;
  int sx, sy;    // the whole-pixel move
  float fx, fy;  // the fractions of the spans the centre moves by
};

TYPED_TEST(PanZoomTest, PanCarriesPixelsAndResetsTheExposedStrips) {
  using T = TypeParam;
  const PanCase cases[] = {
      {640, 480, 0.125f, 0, 80, 0, 0.125f, 0},
      {640, 480, -0.125f, 0, -80, 0, -0.125f, 0},
      {640, 480, 0, 0.125f, 0, 60, 0, 0.125f},
      {640, 480, 0, -0.125f, 0, -60, 0, -0.125f},
      {640, 480, 0.125f, -0.125f, 80, -60, 0.125f, -0.125f},
      {640, 480, 0.0999f, 0, 63, 0, 63.0f / 640.0f, 0},  // truncated, not rounded
      {640, 480, -0.0999f, 0, -63, 0, -63.0f / 640.0f, 0},
      {640, 480, 0.001f, 0, 0, 0, 0, 0},
      {640, 480, 0.7f, 0, 447, 0, 447.0f / 640.0f, 0},  // 0.7f is just below 0.7
      {640, 480, 1, 0, 640, 0, 1, 0},                   // nothing stays in view
      {100, 80, 0.125f, 0, 12, 0, 0.12f, 0},
      // Small pictures: every sign combination, odd sizes, one pixel left, whole heights.
      {5, 3, 0.4f, -0.34f, 2, -1, 0.4f, -1.0f / 3.0f},
      {5, 3, -0.4f, 0.34f, -2, 1, -0.4f, 1.0f / 3.0f},
      {9, 7, -0.25f, -0.3f, -2, -2, -2.0f / 9.0f, -2.0f / 7.0f},
      {9, 7, 0.25f, 0.3f, 2, 2, 2.0f / 9.0f, 2.0f / 7.0f},
      {12, 8, 0.99f, 0.99f, 11, 7, 11.0f / 12.0f, 0.875f},
      {12, 8, -0.99f, -0.99f, -11, -7, -11.0f / 12.0f, -0.875f},
      {8, 8, 0, -1, 0, -8, 0, -1},
      {8, 8, -1, 0, -8, 0, -1, 0},
  };
  for (const PanCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " Pan(" << c.dx << ", " << c.dy << ")");
    MandelModel<T> m = Framed<T>(c.width, c.height);
    Work(m);
    const Before<T> b(m);
    ASSERT_GT(b.Escaped(), 0);
    ASSERT_LT(b.Escaped(), b.Count());
    m.Pan(c.dx, c.dy);
    ExpectPanned(m, b, c.sx, c.sy, c.fx, c.fy);
    ExpectCatchUpMatchesReference(m, b.curIter);
  }
}

// No caller asks for these; whatever they are, nothing outside the arrays is touched and
// the model stays consistent: a move of a whole side or more resets every pixel and moves
// the centre by the whole-pixel amounts, a non-finite one moves nothing.
TYPED_TEST(PanZoomTest, PanBeyondTheViewResetsEverything) {
  using T = TypeParam;
  const PanCase cases[] = {
      {12, 8, 1.5f, 0, 18, 0, 1.5f, 0},
      {12, 8, 0, -2, 0, -16, 0, -2},
      {12, 8, 0.5f, 1, 6, 8, 0.5f, 1},
      {12, 8, -1, -1, -12, -8, -1, -1},
      {12, 8, 3.7f, 0.25f, 44, 2, 44.0f / 12.0f, 0.25f},
      {5, 3, -0.1f, 7.4f, 0, 22, 0, 22.0f / 3.0f},
  };
  for (const PanCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " Pan(" << c.dx << ", " << c.dy << ")");
    MandelModel<T> m = Framed<T>(c.width, c.height);
    Work(m);
    const Before<T> b(m);
    m.Pan(c.dx, c.dy);
    ExpectPanned(m, b, c.sx, c.sy, c.fx, c.fy);
    ExpectCatchUpMatchesReference(m, b.curIter);
  }
}

TYPED_TEST(PanZoomTest, HugePanKeepsTheCentreFinite) {
  using T = TypeParam;
  const float huge = std::numeric_limits<float>::max();
  MandelModel<T> m = Framed<T>(12, 8);
  Work(m);
  const Before<T> b(m);
  m.Pan(huge, -1e30f);  // both whole-pixel moves are far beyond an int
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_TRUE(IsReset(m, x, y));
  EXPECT_TRUE(std::isfinite(m.centerRe));
  EXPECT_EQ(m.centerRe, b.centerRe + b.spanRe * huge);
  EXPECT_EQ(m.centerIm, b.centerIm + b.spanIm * -1e30f);
  ExpectModelInvariants(m);
  ExpectMovedFlags(m, kWorkedIter);
}

TYPED_TEST(PanZoomTest, NonFinitePanMovesNothing) {
  using T = TypeParam;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float moves[][2] = {{nan, 0}, {0, inf}, {-inf, 0.125f}, {0.125f, nan}, {nan, -inf}};
  for (const auto& d : moves) {
    SCOPED_TRACE(::testing::Message() << "Pan(" << d[0] << ", " << d[1] << ")");
    MandelModel<T> m = Framed<T>(9, 7);
    Work(m);
    const Before<T> b(m);
    m.Pan(d[0], d[1]);
    ExpectPanned(m, b, 0, 0, 0, 0);
    EXPECT_EQ(m.centerRe, b.centerRe);
    EXPECT_EQ(m.centerIm, b.centerIm);
  }
}

// A pan and its opposite keep every pixel that never left the view.
TYPED_TEST(PanZoomTest, PanAndItsOppositeKeepWhatStayedInView) {
  using T = TypeParam;
  MandelModel<T> m = Framed<T>(12, 8);
  Work(m);
  const Before<T> b(m);
  m.Pan(0.25f, -0.25f);  // 3 columns, 2 rows
  m.Pan(-0.25f, 0.25f);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      if (x >= 3 && y < 6)
        ASSERT_TRUE(Carried(m, b, x, y, x, y));
      else
        ASSERT_TRUE(IsReset(m, x, y));
    }
  ExpectModelInvariants(m);
}

// Pan keeps the higher of the two levels; Zoom copies the current one.
TYPED_TEST(PanZoomTest, CatchUpLevelAcrossTwoMoves) {
  using T = TypeParam;
  MandelModel<T> m = Framed<T>(8, 8);
  Work(m);
  m.Jump(500);
  m.Pan(0.25f, 0);
  EXPECT_EQ(m.catchUpIter, 500);
  m.Jump(100);
  m.Pan(-0.25f, 0);
  EXPECT_EQ(m.catchUpIter, 500);
  EXPECT_EQ(m.curIter, 0);

  m.Jump(100);
  ASSERT_EQ(m.catchUpIter, 500);
  m.Zoom(2);
  EXPECT_EQ(m.catchUpIter, 100);
  EXPECT_EQ(m.curIter, 0);
}

// Zoom(2): new (W/4 + b, H/4 + a) holds old (2b, 2a), escaped or not, at exactly the
// old point; the border around it is reset.
template <typename T>
void ExpectZoomedOut(const MandelModel<T>& m, const Before<T>& b) {
  const int w = m.width, h = m.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y >= h / 4 && y < 3 * h / 4 && x >= w / 4 && x < 3 * w / 4)
        ASSERT_TRUE(Carried(m, b, x, y, 2 * (x - w / 4), 2 * (y - h / 4)));
      else
        ASSERT_TRUE(IsReset(m, x, y));
    }
  for (int x = w / 4; x < 3 * w / 4; ++x)
    ASSERT_TRUE(SameBits(m.colRe[x], b.colRe[2 * (x - w / 4)])) << "column " << x;
  for (int y = h / 4; y < 3 * h / 4; ++y)
    ASSERT_TRUE(SameBits(m.rowIm[y], b.rowIm[2 * (y - h / 4)])) << "row " << y;
}

// Zoom(0.5): new (2j, 2i) holds old (W/4 + j, H/4 + i) if that had escaped, and lies at
// exactly its point either way; every other pixel is reset.
template <typename T>
void ExpectZoomedIn(const MandelModel<T>& m, const Before<T>& b) {
  const int w = m.width, h = m.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int ox = w / 4 + x / 2, oy = h / 4 + y / 2;
      if (x % 2 == 0 && y % 2 == 0 && b.active[oy * w + ox] == 0)
        ASSERT_TRUE(Carried(m, b, x, y, ox, oy));
      else
        ASSERT_TRUE(IsReset(m, x, y));
    }
  for (int x = 0; x < w; x += 2)
    ASSERT_TRUE(SameBits(m.colRe[x], b.colRe[w / 4 + x / 2])) << "column " << x;
  for (int y = 0; y < h; y += 2)
    ASSERT_TRUE(SameBits(m.rowIm[y], b.rowIm[h / 4 + y / 2])) << "row " << y;
}

TYPED_TEST(PanZoomTest, ZoomByTwoOrHalfCarriesTheCoincidingPixels) {
  using T = TypeParam;
  const int sizes[][2] = {{640, 480}, {12, 8}, {8, 12}, {4, 4}};
  for (const auto& size : sizes)
    for (float f : {2.0f, 0.5f}) {
      SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1] << " Zoom(" << f << ")");
      MandelModel<T> m = Framed<T>(size[0], size[1]);
      Work(m);
      const Before<T> b(m);
      m.Zoom(f);
      if (f == 2.0f)
        ExpectZoomedOut(m, b);
      else
        ExpectZoomedIn(m, b);
      EXPECT_EQ(m.spanRe, b.spanRe * f);
      EXPECT_EQ(m.spanIm, b.spanIm * f);
      EXPECT_EQ(m.centerRe, b.centerRe);
      EXPECT_EQ(m.centerIm, b.centerIm);
      ExpectModelInvariants(m);
      ExpectMovedFlags(m, kWorkedIter);
      ExpectCatchUpMatchesReference(m, b.curIter);
    }
}

// The pixels the default view names, and a centre half that holds both kinds of pixel,
// so that zoom in is seen to drop the ones still inside.
TYPED_TEST(PanZoomTest, ZoomOnTheDefaultView) {
  using T = TypeParam;
  MandelModel<T> out = Framed<T>(640, 480);
  Work(out);
  const Before<T> b(out);
  int escaped = 0, inside = 0;
  for (int y = 120; y < 360; ++y)
    for (int x = 160; x < 480; ++x) (b.active[y * 640 + x] ? inside : escaped) += 1;
  ASSERT_GT(escaped, 1000);
  ASSERT_GT(inside, 1000);

  out.Zoom(2);
  EXPECT_TRUE(Carried(out, b, 160, 120, 0, 0));
  EXPECT_TRUE(Carried(out, b, 479, 359, 638, 478));
  for (auto [x, y] : {std::pair{159, 200}, {480, 200}, {300, 119}, {300, 360}, {0, 0}})
    EXPECT_TRUE(IsReset(out, x, y));

  MandelModel<T> in = Framed<T>(640, 480);
  Work(in);
  in.Zoom(0.5f);
  ASSERT_EQ(b.active[120 * 640 + 160], 0);  // both escape within the first few counts
  ASSERT_EQ(b.active[359 * 640 + 479], 0);
  EXPECT_TRUE(Carried(in, b, 0, 0, 160, 120));
  EXPECT_TRUE(Carried(in, b, 638, 478, 479, 359));
  // Every escaped pixel of the old centre half, and nothing else, has a count.
  int carried = 0;
  for (int i = 0; i < 640 * 480; ++i) carried += in.pixIter[i] != 0;
  EXPECT_EQ(carried, escaped);
}

TYPED_TEST(PanZoomTest, OtherFactorsAndSizesClear) {
  using T = TypeParam;
  const struct {
    int width, height;
    float f;
  } cases[] = {{640, 480, 0.50001f},
               {640, 480, 0.25f},
               {640, 480, 1},
               {642, 480, 2},
               {640, 478, 2},
               {642, 480, 0.5f},
               {640, 478, 0.5f},
               {12, 8, 0.125f},
               {12, 8, 4},
               {10, 8, 2},
               {12, 6, 0.5f},
               {5, 3, 2},
               {12, 8, std::nextafter(2.0f, 3.0f)}};
  bool repaint = false;  // Clear leaves whatever the flag holds: try both
  for (const auto& c : cases) {
    repaint = !repaint;
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " Zoom(" << c.f << "), repaintAll " << repaint);
    MandelModel<T> m = Framed<T>(c.width, c.height);
    Work(m);
    m.repaintAll = repaint;
    const Before<T> b(m);
    m.Zoom(c.f);
    EXPECT_EQ(m.spanRe, b.spanRe * c.f);
    EXPECT_EQ(m.spanIm, b.spanIm * c.f);
    EXPECT_EQ(m.centerRe, b.centerRe);
    EXPECT_EQ(m.centerIm, b.centerIm);
    EXPECT_EQ(m.curIter, 0);
    EXPECT_EQ(m.catchUpIter, 0);
    EXPECT_EQ(m.repaintAll, repaint);  // Clear leaves it
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_TRUE(IsReset(m, x, y));
    for (int i = 0; i < c.width * c.height; ++i) ASSERT_EQ(m.needsPaint[i], 1);
    ExpectModelInvariants(m);
  }
}

// Out and back in restores the spans and the tables exactly; only the escaped pixels of
// the even grid survive the trip, since zoom in carries nothing else.
TYPED_TEST(PanZoomTest, ZoomOutAndBackIn) {
  using T = TypeParam;
  MandelModel<T> m = Framed<T>(12, 8);
  Work(m);
  const Before<T> b(m);
  m.Zoom(2);
  m.Jump(kWorkedIter);
  m.Zoom(0.5f);
  EXPECT_EQ(m.spanRe, b.spanRe);
  EXPECT_EQ(m.spanIm, b.spanIm);
  for (int x = 0; x < 12; ++x) EXPECT_TRUE(SameBits(m.colRe[x], b.colRe[x])) << x;
  for (int y = 0; y < 8; ++y) EXPECT_TRUE(SameBits(m.rowIm[y], b.rowIm[y])) << y;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      if (x % 2 == 0 && y % 2 == 0 && b.active[y * 12 + x] == 0)
        ASSERT_TRUE(Carried(m, b, x, y, x, y));
      else
        ASSERT_TRUE(IsReset(m, x, y));
    }
  ExpectMovedFlags(m, kWorkedIter);
}

// Inside the main cardioid nothing escapes, so zoom in carries nothing at all, yet it is
// still a move: the level is kept for the catch-up and everything is repainted.
TYPED_TEST(PanZoomTest, ZoomInWithNothingEscaped) {
  using T = TypeParam;
  MandelModel<T> m(8, 8, -0.2L, 0.0L, 0.1L, 0.1L);
  m.Jump(20);
  m.Zoom(2);
  m.Jump(20);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(m.active[i], 1);
  m.repaintAll = false;
  m.Zoom(0.5f);
  EXPECT_EQ(m.spanRe, 0.1L);
  EXPECT_EQ(m.spanIm, 0.1L);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_TRUE(IsReset(m, x, y));
  ExpectMovedFlags(m, 20);
  ExpectModelInvariants(m);
}

}  // namespace
