// Palette functions: worked values and conversion edge cases, one table for all five.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "palette/palette.h"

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
    {"sector 3", 0.5625f, 1.0f, 1.0f, 0x5F009FFF, 0x00009FFF, 0x00009FFF, 0x009F00FF,
     0x000000FF},
    {"intensities above 255 wrap (narrow) or stay whole (wide)", 0.125f, -3.0f, 0.5f,
     0x9E7FDFFE, 0x007FDFFE, 0x007FDFFE, 0x007FDFFE, 0x0001FDFF},
    {"negative value truncates toward zero", 0.125f, 0.5f, -0.5f, 0xB18191C1, 0x008191F1,
     0x0081B1C1, 0x0081B1C1, 0xFFFFFFF1},
    {"hue 0 is red in the plain conversion", 0.0f, 1.0f, 1.0f, 0xFFFF0000, 0x00FF00FF,
     0x00FFFF00, 0x00FFFF00, 0x0003FCFF},
    {"hue 1 is sector 6: everything in blue", 1.0f, 1.0f, 1.0f, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {"NaN hue uses sector 0; Q and T vanish", kNaN, 1.0f, 1.0f, 0x00FF0000, 0x00FF0000,
     0x00FF0000, 0x00FF0000, 0x0003FC00},
    {"saturation 0 repeats V in every byte", 0.3f, 0.0f, 0.4f, 0x66666666, 0x00666666,
     0x00666666, 0x00006666, 0x000067FE},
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

}  // namespace
