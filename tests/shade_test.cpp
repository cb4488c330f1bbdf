// The colour of an escaped pixel: the logarithm the bands use, the batched words against the
// one-pixel function bit for bit, the shading's ends, and the escape data of odd iterates.
#include "colour/shade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "colour/escape.h"
#include "colour/gradient_set.h"

namespace {

using colour::Colouring;

TEST(ShadeTest, Log2ApproxIsCloseEverywhereItIsUsed) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> exponent(0.0, 31.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const float x = static_cast<float>(std::exp2(exponent(rng)));
    worst = std::max(worst, std::fabs(colour::Log2Approx(x) - std::log2(static_cast<double>(x))));
  }
  for (float x : {1.0f, 1.5f, 2.0f, 3.0f, 1.9999999f, 0x1p30f}) {
    worst = std::max(worst, std::fabs(colour::Log2Approx(x) - std::log2(static_cast<double>(x))));
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_EQ(colour::Log2Approx(1.0f), 0.0f);
}

// One turn of the gradient per 1 / kBandsPerOctave doublings of 1 + u (nu - base) / base, and
// the same bands at the same ratios to the base whatever the base: a view whose counts start
// at 100 000 shows the bands of one whose counts start at 10.
TEST(ShadeTest, BandsFollowTheRatioToTheLowestCount) {
  // The index at the argument a of the logarithm, for a base.
  auto index = [](double a, int base) {
    const double nu = base * (1 + (a - 1) / colour::kBandStretch);
    const int count = static_cast<int>(nu);
    return colour::BandIndex(count, static_cast<float>(nu - count), base);
  };
  auto near = [](int a, int b) {
    const int d = std::abs(a - b);
    return std::min(d, colour::kTableSize - d) <= 2;
  };
  const double turn = std::exp2(1.0 / colour::kBandsPerOctave);
  for (double a : {1.2, 1.5, 3.0, 17.0, 400.0}) {
    EXPECT_TRUE(near(index(a, 1000), index(a * turn, 1000))) << a;
    EXPECT_TRUE(near(index(a, 10), index(a, 100000))) << a;
    EXPECT_FALSE(near(index(a, 1000), index(a * std::sqrt(turn), 1000))) << a;
  }
  // Below the base (which only a pixel's own fraction can give) the base's colour.
  EXPECT_EQ(colour::BandIndex(5, -9.0f, 100), 0);
  EXPECT_EQ(colour::BandIndex(100, -0.5f, 100), 0);
  EXPECT_EQ(colour::BandIndex(5, NAN, 5), 0);
}

TEST(ShadeTest, ShadingEnds) {
  EXPECT_EQ(colour::ShadeWeight(colour::kDarkLog2 + 10, 10), 0);
  EXPECT_EQ(colour::ShadeWeight(colour::kDarkLog2 - 40, 0), 0);
  EXPECT_EQ(colour::ShadeWeight(colour::kLightLog2 - 5, -5), 256);
  EXPECT_EQ(colour::ShadeWeight(1e30f, 0), 256);
  EXPECT_EQ(colour::ShadeWeight(std::numeric_limits<float>::infinity(), 0), 256);
  EXPECT_EQ(colour::ShadeWeight(NAN, 0), 0);
  EXPECT_EQ(colour::ShadeWeight((colour::kDarkLog2 + colour::kLightLog2) / 2, 0), 128);
  EXPECT_EQ(colour::Shaded(0x00FF8001u, 256), 0x00FF8001u);
  EXPECT_EQ(colour::Shaded(0x00FF8001u, 128), 0x007F4000u);
  EXPECT_EQ(colour::Shaded(0xFFFFFFFFu, 0), 0u);
}

// The batch against one pixel at a time, for each colouring: counts near and far from the
// base, fractions of every sign, distances of every size, NaN and infinities; runs of every
// length and start, so that the vector lanes and the tail both meet every kind.
TEST(ShadeTest, BatchedWordsAreTheScalarWords) {
  const colour::GradientSet set;
  std::mt19937 rng(11);
  const float inf = std::numeric_limits<float>::infinity();
  const float odd[] = {NAN, inf, -inf, 0.0f, -0.0f, -2.4f, 70.0f, 1e-30f, -1e30f};
  const int n = 1003;
  std::vector<int> count(n);
  std::vector<float> nuFrac(n), dist(n);
  for (int i = 0; i < n; ++i) {
    count[i] = static_cast<int>(rng() % 5 == 0 ? rng() % (1u << 30) : 900 + rng() % 5000);
    nuFrac[i] =
        i % 13 == 0 ? odd[i / 13 % 9] : std::uniform_real_distribution<float>(-2.5f, 5)(rng);
    dist[i] = i % 11 == 0 ? odd[i / 11 % 9] : std::uniform_real_distribution<float>(-60, -30)(rng);
  }
  for (Colouring c : {Colouring::kSmooth, Colouring::kDistance, Colouring::kBoth}) {
    for (int g = 0; g < set.Count(); ++g) {
      const colour::PaintParams p{c, set.Table(g).get(), 1000, -45.5f};
      for (int start : {0, 1, 3}) {
        for (int length : {0, 1, 3, 4, 7, 64, n - start}) {
          std::vector<std::uint32_t> words(length);
          colour::EscapedWords(p, length, count.data() + start, nuFrac.data() + start,
                               dist.data() + start, words.data());
          for (int j = 0; j < length; ++j)
            ASSERT_EQ(words[j],
                      colour::EscapedWord(p, count[start + j], nuFrac[start + j], dist[start + j]))
                << colour::NameOf(c) << " gradient " << g << " at " << start + j;
        }
      }
    }
  }
}

// Escape data stay finite where the iterate is not: a float model's orbit can overflow.
TEST(ShadeTest, EscapeDataOfOddIterates) {
  const float inf = std::numeric_limits<float>::infinity();
  for (auto [zr, zi] : {std::pair{inf, 0.0f}, std::pair{inf, inf}, std::pair{3e38f, 3e38f}}) {
    const colour::EscapeData d = colour::FinishEscape(zr, zi, 1.0f, 0.0f, 0.3f, 0.0f, true);
    EXPECT_TRUE(std::isfinite(d.nuFrac)) << zr << " " << zi;
  }
  // Just outside the radius at c = 0.3: several steps to the colour radius, and a distance
  // that is a distance (positive and below the orbit's scale).
  const colour::EscapeData d = colour::FinishEscape(2.01L, 0.0L, 50.0L, 0.0L, 0.3L, 0.0L, true);
  EXPECT_GT(d.nuFrac, 1.0f);
  EXPECT_LT(d.nuFrac, 8.0f);
  EXPECT_LT(d.log2Distance, 0.0f);
  EXPECT_TRUE(std::isnan(colour::FinishEscape(3.0, 0.0, 0.0, 0.0, 0.0, 0.0, false).log2Distance));
}

}  // namespace
