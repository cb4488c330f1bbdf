// Long random runs of Step, Jump, Pan, Zoom, Clear and Draw on small pictures, each kept
// in step with a one-pixel-at-a-time shadow and checked against it after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/mandel_model.h"
#include "reference.h"
#include "test_util.h"

namespace {

using testutil::ExpectModelInvariants;
using testutil::SameBits;
using testutil::SamePixels;

// The whole model state, written out pixel by pixel from the documented rules, so that
// no block move, stride or gather of the model is shared with it.
template <typename T>
struct Shadow {
  // All pixels start as unpainted, and the tables come last because they need the size, centre and
  // spans already set.
  Shadow(int w, int h, long double re, long double im, long double sRe, long double sIm)
      : centerRe(re), centerIm(im), spanRe(sRe), spanIm(sIm) {
    pic.width = w;
    pic.height = h;
    pic.pixels.resize(static_cast<std::size_t>(w) * h);
    needsPaint.assign(pic.pixels.size(), 1);
    Retable();
  }

  // Must run after each change of centre or span: the pass over the pixels reads its points from
  // these tables, not from the view.
  void Retable() {
    pic.colRe = reference::Axis<T>(centerRe, spanRe, pic.width);
    pic.rowIm = reference::Axis<T>(centerIm, spanIm, pic.height);
  }

  // Keeps the view and leaves repaintAll as it was. Zoom relies on the tables being rebuilt here
  // from the spans it has just scaled.
  void Clear() {
    for (auto& p : pic.pixels) p = reference::Pixel<T>{};
    std::fill(needsPaint.begin(), needsPaint.end(), 1);
    pic.curIter = pic.catchUpIter = 0;
    Retable();
  }

  // Painting marks escaped whatever it paints whose iterate lies outside the radius,
  // judged on the squared modulus rounded to single precision.
  void Draw() {
    for (std::size_t i = 0; i < pic.pixels.size(); ++i) {
      auto& p = pic.pixels[i];
      needsPaint[i] = 1;
      // After a move or a backward jump a pixel's count can exceed curIter; such a pixel is
      // skipped and stays marked for painting, unless repaintAll forces it.
      if (!(p.k <= pic.curIter || repaintAll)) continue;
      // The sum is formed in T and then rounded, so in double a modulus of 4.0000001 becomes 4.0f
      // and stays active here, though the next step's test in T would mark it escaped.
      if (static_cast<float>(p.zr * p.zr + p.zi * p.zi) > 4.0f) p.active = false;
      if (!p.active) needsPaint[i] = 0;
    }
    repaintAll = false;
  }

  // Pixel i of the new picture takes old pixel source[i], or the reset state for -1;
  // a pixel that is not carried after all gets -1.
  void Move(std::vector<int>& source, bool onlyEscaped) {
    // A copy, since a source pixel may already have been overwritten by the time it is read.
    const auto old = pic.pixels;
    for (std::size_t i = 0; i < source.size(); ++i) {
      // Writing -1 back tells the caller that this pixel restarted, so its count is not expected
      // to survive.
      if (source[i] >= 0 && onlyEscaped && old[source[i]].active) source[i] = -1;
      pic.pixels[i] = source[i] >= 0 ? old[source[i]] : reference::Pixel<T>{};
    }
    std::fill(needsPaint.begin(), needsPaint.end(), 1);
    repaintAll = true;
    // Carried pixels keep their higher counts, and Step's gate holds them until curIter reaches
    // them. Callers must therefore save curIter in catchUpIter before calling Move.
    pic.curIter = 0;
    Retable();
  }

  std::vector<int> Pan(float dx, float dy) {
    // One non-finite component cancels both, yet the move still happens with shift zero: pixels
    // stay in place while curIter restarts.
    if (!std::isfinite(dx) || !std::isfinite(dy)) dx = dy = 0;
    const int w = pic.width, h = pic.height;
    // Truncation is toward zero: 0.125 of a width of 12 is 1.5 and shifts by 1, and -0.125 shifts
    // by -1.
    const long long sx = static_cast<long long>(std::trunc(static_cast<long double>(dx) * w));
    const long long sy = static_cast<long long>(std::trunc(static_cast<long double>(dy) * h));
    // The centre follows the whole-pixel shift, not dx, so carried pixels still match their
    // points. The quotient is taken in float, and the exact comparison of centres depends on that.
    centerRe += spanRe * (static_cast<float>(sx) / static_cast<float>(w));
    centerIm += spanIm * (static_cast<float>(sy) / static_cast<float>(h));
    std::vector<int> source(pic.pixels.size(), -1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x + sx >= 0 && x + sx < w && y + sy >= 0 && y + sy < h)
          source[y * w + x] = static_cast<int>((y + sy) * w + x + sx);
    // A second pan before catching up must not lose the target: with curIter 10 and catchUpIter
    // 50, it stays 50.
    pic.catchUpIter = std::max(pic.curIter, pic.catchUpIter);
    Move(source, false);
    return source;
  }

  std::vector<int> Zoom(float f) {
    spanRe *= f;
    spanIm *= f;
    const int w = pic.width, h = pic.height;
    std::vector<int> source(pic.pixels.size(), -1);
    // Other factors or sizes start afresh with the new spans, and the returned map is all -1.
    if ((f != 2.0f && f != 0.5f) || w % 4 != 0 || h % 4 != 0) {
      Clear();
      return source;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Zooming out packs every second old pixel into the middle half: at width 8, columns 2 to
        // 5 take old columns 0, 2, 4 and 6.
        if (f == 2.0f && y >= h / 4 && y < 3 * h / 4 && x >= w / 4 && x < 3 * w / 4)
          source[y * w + x] = 2 * (y - h / 4) * w + 2 * (x - w / 4);
        // Zooming in spreads the middle half over the even pixels: at width 8, columns 0, 2, 4 and
        // 6 take old columns 2 to 5. Move then drops those still active.
        if (f == 0.5f && x % 2 == 0 && y % 2 == 0)
          source[y * w + x] = (h / 4 + y / 2) * w + w / 4 + x / 2;
      }
    pic.catchUpIter = pic.curIter;
    Move(source, f == 0.5f);
    return source;
  }

  reference::Picture<T> pic;
  std::vector<unsigned char> needsPaint;
  bool repaintAll = false;
  // Kept in long double for each T; rounding to T happens only when the tables are made.
  long double centerRe, centerIm, spanRe, spanIm;
};

// Draws a number below n from the generator's raw output, which the standard fixes.
int Below(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Gives -0.35 to 0.35 in steps of 0.0001; on the small pictures many of these truncate to no shift
// at all.
float PanFraction(std::mt19937& rng) { return static_cast<float>(Below(rng, 7001) - 3500) / 1e4f; }

template <typename T>
void ExpectSameState(const MandelModel<T>& m, const Shadow<T>& s) {
  ASSERT_EQ(m.centerRe, s.centerRe);
  ASSERT_EQ(m.centerIm, s.centerIm);
  ASSERT_EQ(m.spanRe, s.spanRe);
  ASSERT_EQ(m.spanIm, s.spanIm);
  ASSERT_EQ(m.repaintAll, s.repaintAll);
  ASSERT_TRUE(SamePixels(m, s.pic));
  for (std::size_t i = 0; i < s.needsPaint.size(); ++i)
    ASSERT_EQ(m.needsPaint[i], s.needsPaint[i]) << "pixel " << i;
}

// A pixel that kept its place or was carried never loses iterations.
template <typename T>
void ExpectCountsKept(const MandelModel<T>& m, const std::vector<int>& countBefore,
                      const std::vector<int>& source) {
  // The map runs from new pixel to old, so the old count is looked up through source; restarted
  // pixels are skipped.
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] >= 0) {
      ASSERT_GE(m.pixIter[i], countBefore[source[i]]) << "pixel " << i;
    }
  }
}

// An active pixel holds a number wherever the reference does.
template <typename T>
void ExpectNoStrayNaN(const MandelModel<T>& m, const Shadow<T>& s) {
  for (std::size_t i = 0; i < s.pic.pixels.size(); ++i) {
    const auto& p = s.pic.pixels[i];
    if (m.active[i] && std::isfinite(p.zr) && std::isfinite(p.zi)) {
      ASSERT_FALSE(std::isnan(m.zRe[i]) || std::isnan(m.zIm[i])) << "pixel " << i;
    }
  }
}

template <typename T>
void RunSequence(int w, int h, unsigned seed, int operations) {
  std::mt19937 rng(seed);
  // The centre lies within 0.25 of -0.5 on the real axis and of 0 on the imaginary one. The order
  // of draws from rng fixes the whole run, so an added draw changes everything after it.
  const long double re = -0.5L + (Below(rng, 201) - 100) / 400.0L;
  const long double im = (Below(rng, 201) - 100) / 400.0L;
  MandelModel<T> m(w, h, re, im, 2.5L * w / h, 2.5L);
  Shadow<T> s(w, h, re, im, 2.5L * w / h, 2.5L);
  SDL_Surface* surface = testutil::DummySurface(w, h);
  ASSERT_NE(surface, nullptr);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Shifts of a whole side or more leave nothing to carry; the last two rows exercise the
  // non-finite rule.
  const float wildPans[][2] = {{1, 0},        {0, -1},
                               {1.5f, 0.2f},  {-0.6f, -2},
                               {nan, 0.125f}, {0, std::numeric_limits<float>::infinity()}};
  // Six of the ten entries can reuse pixels; the rest, including the near miss 0.50001, force a
  // restart.
  const float zooms[] = {2, 0.5f, 2, 0.5f, 2, 0.5f, 0.25f, 1, 0.50001f, 4};

  for (int op = 0; op < operations; ++op) {
    const std::vector<int> countBefore(m.pixIter.get(), m.pixIter.get() + w * h);
    std::vector<int> source(static_cast<std::size_t>(w) * h);
    // Step, Jump and Draw leave pixels in place, so the identity map stands unless the operation
    // replaces it.
    for (int i = 0; i < w * h; ++i) source[i] = i;
    std::string what;
    const int pick = Below(rng, 100);
    if (pick < 30) {
      what = "Step";
      // Step returns the count before its increment, so this comparison must precede the shadow's
      // own step.
      ASSERT_EQ(m.Step(), s.pic.curIter);
      s.pic.Step();
    } else if (pick < 45) {
      const int kind = Below(rng, 20);
      // Twelve kinds in twenty jump 0 to 39 ahead; the others aim at catchUpIter, up to 9 back, or
      // 0 to -2. A lower target changes curIter but no pixel.
      int n = m.curIter + Below(rng, 40);
      if (kind < 4) n = m.catchUpIter;
      if (kind >= 4 && kind < 7) n = m.curIter - Below(rng, 10);
      if (kind == 7) n = -Below(rng, 3);
      what = "Jump(" + std::to_string(n) + ")";
      m.Jump(n);
      s.pic.Jump(n);
    } else if (pick < 67) {
      float dx = 0, dy = 0;
      const int kind = Below(rng, 10);
      if (kind < 4) {  // an arrow key
        const float step = Below(rng, 2) ? 0.125f : -0.125f;
        if (Below(rng, 2))
          dx = step;
        else
          dy = step;
      } else if (kind < 9) {
        dx = PanFraction(rng);
        dy = PanFraction(rng);
      } else {
        const auto& p = wildPans[Below(rng, 6)];
        dx = p[0];
        dy = p[1];
      }
      what = "Pan(" + std::to_string(dx) + ", " + std::to_string(dy) + ")";
      m.Pan(dx, dy);
      source = s.Pan(dx, dy);
    } else if (pick < 82) {
      const float f = zooms[Below(rng, 10)];
      what = "Zoom(" + std::to_string(f) + ")";
      m.Zoom(f);
      source = s.Zoom(f);
    } else if (pick < 96) {
      what = "Draw";
      m.Draw(surface);
      s.Draw();
    } else {
      what = "Clear";
      m.Clear();
      s.Clear();
      std::fill(source.begin(), source.end(), -1);
    }
    SCOPED_TRACE(::testing::Message() << "operation " << op << ": " << what);
    // Each check stops the run at its first failure, since later operations would only build on a
    // state that already differs.
    ASSERT_NO_FATAL_FAILURE(ExpectModelInvariants(m));
    ASSERT_NO_FATAL_FAILURE(ExpectSameState(m, s));
    ASSERT_NO_FATAL_FAILURE(ExpectCountsKept(m, countBefore, source));
    ASSERT_NO_FATAL_FAILURE(ExpectNoStrayNaN(m, s));
  }
}

template <typename T>
class RandomOpsTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(RandomOpsTest, NumberTypes);

TYPED_TEST(RandomOpsTest, ModelFollowsTheShadowThroughRandomOperations) {
  // Only 8x8, 12x8, 4x12 and 16x4 have both sides divisible by 4 and so carry pixels through a
  // zoom; the others restart.
  const struct {
    int width, height;
    unsigned seed;
  } runs[] = {{5, 3, 11},  {8, 8, 12},  {12, 8, 13}, {9, 7, 14},
              {4, 12, 15}, {16, 4, 16}, {1, 1, 17}};
  for (const auto& r : runs) {
    SCOPED_TRACE(::testing::Message() << r.width << "x" << r.height << ", seed " << r.seed);
    RunSequence<TypeParam>(r.width, r.height, r.seed, 300);
    // A fatal assertion returns only from the function it is in, so the loop has to ask.
    if (this->HasFatalFailure()) return;
  }
}

}  // namespace
