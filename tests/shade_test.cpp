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

// One turn of the gradient per 1 / kBandsPerOctave doublings of nu - base + offset.
TEST(ShadeTest, BandsTurnOncePerOctaveStep) {
  const float turn = 1.0f / colour::kBandsPerOctave;
  for (float x : {1.5f, 7.0f, 1000.0f, 123456.0f}) {
    const int count = static_cast<int>(x);
    const float frac = x - static_cast<float>(count) - colour::kBandOffset;
    const int a = colour::BandIndex(count + 1000, frac, 1000);
    const float y = x * std::exp2(turn);
    const int countY = static_cast<int>(y);
    const int b = colour::BandIndex(countY + 1000, y - countY - colour::kBandOffset, 1000);
    EXPECT_LE(std::abs(a - b) % (colour::kTableSize - 2), 2) << x;
  }
  // Below the base (which only a pixel's own rounding can give) the index stays at 0.
  EXPECT_EQ(colour::BandIndex(5, -9.0f, 100), 0);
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
