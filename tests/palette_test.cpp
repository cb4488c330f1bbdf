// Palette functions: worked values and conversion edge cases, one table for all five.
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

struct PaletteCase {
  const char* what;
  float hue, saturation, value;
  Uint32 hsv, sherbet, custard, circusWord, ice;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const PaletteCase kCases[] = {
    {"sector 0, in range", 0.125f, 0.5f, 1.0f, 0x9FFFDF7F, 0x00FFDFFF, 0x00FFDF7F, 0x00FFDF7F,
     0x0003FCFF},
    {"sector 3", 0.5625f, 1.0f, 1.0f, 0x5F009FFF, 0x00009FFF, 0x00009FFF, 0x009F00FF, 0x000000FF},
    {"intensities above 255 wrap (narrow) or stay whole (wide)", 0.125f, -3.0f, 0.5f, 0x9E7FDFFE,
     0x007FDFFE, 0x007FDFFE, 0x007FDFFE, 0x0001FDFF},
    {"negative value truncates toward zero", 0.125f, 0.5f, -0.5f, 0xB18191C1, 0x008191F1,
     0x0081B1C1, 0x0081B1C1, 0xFFFFFFF1},
    {"hue 0 is red in the plain conversion", 0.0f, 1.0f, 1.0f, 0xFFFF0000, 0x00FF00FF, 0x00FFFF00,
     0x00FFFF00, 0x0003FCFF},
    {"hue 1 is sector 6: everything in blue", 1.0f, 1.0f, 1.0f, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {"NaN hue uses sector 0; Q and T vanish", kNaN, 1.0f, 1.0f, 0x00FF0000, 0x00FF0000, 0x00FF0000,
     0x00FF0000, 0x0003FC00},
    {"saturation 0 repeats V in every byte", 0.3f, 0.0f, 0.4f, 0x66666666, 0x00666666, 0x00666666,
     0x00006666, 0x000067FE},
    {"16-bit overflow contributes 0 (narrow)", 0.0f, -200.0f, 1.0f, 0xFFFF0000, 0x00FF00FF,
     0x00FFFF00, 0x00FFFF00, 0x0003FCFF},
    {"sector boundary: sector k, f 0", 0.5f, 0.5f, 1.0f, 0x7F7FFFFF, 0x007FFFFF, 0x007FFFFF,
     0x00FF00FF, 0x0001FCFF},
};

TEST(PaletteTest, WorkedValuesForEveryPalette) {
  for (const PaletteCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(realHSVtoRGB(nullptr, c.hue, c.saturation, c.value), c.hsv);
    EXPECT_EQ(rainbow_sherbet(nullptr, c.hue, c.saturation, c.value), c.sherbet);
    EXPECT_EQ(yellow_custard(nullptr, c.hue, c.saturation, c.value), c.custard);
    EXPECT_EQ(circus(nullptr, c.hue, c.saturation, c.value), c.circusWord);
    EXPECT_EQ(blue_ice(nullptr, c.hue, c.saturation, c.value), c.ice);
  }
}

TEST(PaletteTest, FormatArgumentIsNotConsulted) {
  SDL_PixelFormat format{};
  auto* bogus = reinterpret_cast<SDL_PixelFormat*>(0x10);
  for (PaletteFunc f : {realHSVtoRGB, rainbow_sherbet, yellow_custard, circus, blue_ice}) {
    EXPECT_EQ(f(&format, 0.7f, 0.3f, 0.9f), f(nullptr, 0.7f, 0.3f, 0.9f));
    EXPECT_EQ(f(bogus, 0.7f, 0.3f, 0.9f), f(nullptr, 0.7f, 0.3f, 0.9f));
  }
}

TEST(PaletteTest, WideConversionOutOfRangeContributesNothing) {
  // P and T = 255 * (1 + 1e30) lie far outside 64 bits and add no bit; V and Q remain.
  EXPECT_EQ(blue_ice(nullptr, 0.0f, -1e30f, 1.0f), 0x0003FCFFu);
}

// A direct transcription of the conversion, with the compiler's own truncations, as
// the oracle for the placement and for any faster conversion inside the palettes. The
// intensities are formed with every operand widened to long double before it is used.
struct Shifts {
  int v[7], p[7], q[7], t[7];
};

struct PaletteOracle {
  const char* name;
  PaletteFunc function;
  bool wide;  // P, Q and T kept whole (64-bit truncation, low 32 bits)
  Shifts shifts;
};

const PaletteOracle kPalettes[] = {
    {"realHSVtoRGB",
     realHSVtoRGB,
     false,
     {{16, 8, 8, 0, 0, 16, 0},
      {0, 0, 16, 16, 8, 8, 0},
      {24, 16, 24, 8, 24, 0, 0},
      {8, 24, 0, 24, 16, 24, 0}}},
    {"rainbow_sherbet",
     rainbow_sherbet,
     false,
     {{16, 8, 8, 0, 0, 16, 0},
      {0, 0, 16, 16, 8, 8, 0},
      {0, 16, 0, 8, 0, 0, 0},
      {8, 0, 0, 0, 16, 0, 0}}},
    {"yellow_custard",
     yellow_custard,
     false,
     {{16, 8, 8, 0, 0, 16, 0},
      {0, 0, 16, 16, 8, 8, 0},
      {8, 16, 8, 8, 8, 0, 0},
      {8, 8, 8, 0, 16, 8, 0}}},
    {"circus",
     circus,
     false,
     {{16, 8, 8, 0, 0, 16, 0},
      {0, 0, 16, 16, 8, 8, 0},
      {8, 8, 8, 16, 8, 0, 0},
      {8, 0, 0, 0, 16, 0, 0}}},
    {"blue_ice",
     blue_ice,
     true,
     {{10, 8, 0, 0, 0, 2, 0},
      {0, 0, 2, 10, 8, 0, 0},
      {0, 2, 8, 0, 0, 0, 0},
      {0, 0, 0, 0, 2, 0, 0}}},
};

Uint32 Oracle(const Shifts& sh, bool wide, float hue, float saturation, float value) {
  const double h6 = 6.0 * static_cast<double>(hue);
  const float h6f = static_cast<float>(h6);
  const int sector = (h6f >= 0.0f && h6f < 7.0f) ? static_cast<int>(h6f) : 0;
  const float f = static_cast<float>(h6 - std::floor(h6));
  const long double vL = value, sL = saturation, fL = f;
  const long double v = 255.0L * vL;
  const long double p = v * (1.0L - sL);
  const long double q = v * (1.0L - sL * fL);
  const long double t = v * (1.0L - sL * (1.0L - fL));
  auto narrow = [](long double x) -> Uint32 {
    if (!(x >= -32768.0L && x < 32768.0L)) return 0;
    return static_cast<Uint32>(static_cast<int>(x)) & 0xFFu;
  };
  auto wideConv = [](long double x) -> Uint32 {
    if (!(x >= -0x1p63L && x < 0x1p63L)) return 0;
    return static_cast<Uint32>(static_cast<std::int64_t>(x));
  };
  auto other = [&](long double x) { return wide ? wideConv(x) : narrow(x); };
  return (narrow(v) << sh.v[sector]) | (other(p) << sh.p[sector]) | (other(q) << sh.q[sector]) |
         (other(t) << sh.t[sector]);
}

Uint32 Oracle(const PaletteOracle& o, float hue, float saturation, float value) {
  return Oracle(o.shifts, o.wide, hue, saturation, value);
}

TEST(PaletteTest, RandomInputsMatchTheDirectConversion) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_real_distribution<float> exponent(-30.0f, 60.0f);
  for (int i = 0; i < 100000; ++i) {
    const float hue = i % 97 == 0 ? 1.0f : unit(rng);
    // Saturation and value as painting gives them: near [0, 1], below, and far below.
    const float sign = rng() % 2 ? -1.0f : 1.0f;
    const float saturation = i % 3 == 0 ? unit(rng) : sign * std::exp2(exponent(rng));
    const float value = i % 5 == 0 ? -unit(rng) : unit(rng);
    for (const PaletteOracle& o : kPalettes)
      ASSERT_EQ(o.function(nullptr, hue, saturation, value), Oracle(o, hue, saturation, value))
          << o.name << " " << hue << " " << saturation << " " << value;
  }
}

// Saturations far below 0, as pixels far outside the set get them: the product of
// saturation and f is inexact in single precision, and a float product would move Q.
TEST(PaletteTest, LargeNegativeSaturationKeepsQExact) {
  const float saturations[] = {-1e3f, -3.7e4f, -1e5f, -2.5e6f, -1e7f, -6e8f, -1e9f, -1e12f};
  const float values[] = {1.0f, 0.75f, 0.3f, 1e-4f, 1e-7f, -0.2f};
  int inexact = 0;
  for (int sector = 0; sector < 6; ++sector) {
    for (int k = 1; k < 40; ++k) {
      const float hue = (static_cast<float>(sector) + static_cast<float>(k) / 40.3f) / 6.0f;
      const double h6 = 6.0 * static_cast<double>(hue);
      const float f = static_cast<float>(h6 - std::floor(h6));
      for (float s : saturations) {
        const long double exact = static_cast<long double>(s) * f;
        if (static_cast<long double>(s * f) != exact) ++inexact;
        for (float v : values)
          for (const PaletteOracle& o : kPalettes)
            ASSERT_EQ(o.function(nullptr, hue, s, v), Oracle(o, hue, s, v))
                << o.name << " hue " << hue << " saturation " << s << " value " << v;
      }
    }
  }
  EXPECT_GT(inexact, 6 * 39 * 8 / 2);  // the cases do exercise the rounding
}

}  // namespace
