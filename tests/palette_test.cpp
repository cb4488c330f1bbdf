// Palette functions: worked values and conversion edge cases, one table for all five.
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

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
  // Small values keep Q inside the 16-bit range, where the narrow palettes see it too.
  const float values[] = {1.0f,  0.75f, 0.3f,  1e-4f,  1e-7f, -0.2f,
                          1e-5f, 3e-6f, 1e-8f, 2e-10f, -4e-9f};
  int inexact = 0;
  for (int sector = 0; sector < 6; ++sector) {
    for (int k = 1; k < 400; ++k) {
      const float hue = (static_cast<float>(sector) + static_cast<float>(k) / 400.3f) / 6.0f;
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
  EXPECT_GT(inexact, 6 * 399 * 8 / 2);  // the cases do exercise the rounding
}

// The batch call against one call per element: inputs as painting gives them, values
// whose intensities lie at or within a hair of an integer (where double and long
// double could truncate apart), and every special value, in batches of awkward sizes.
struct Triple {
  float hue, saturation, value;
};

std::vector<Triple> BatchInputs() {
  std::vector<Triple> in;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_real_distribution<float> exponent(-40.0f, 70.0f);
  const float inf = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 20000; ++i) {
    const float m = 4.0f * unit(rng);  // a pixel still inside, and one escaped
    in.push_back({unit(rng), 1.0f - 2.0f * m, 1.0f - 0.5f * m});
    in.push_back({unit(rng), 2.0f - 0.5f * std::sqrt(4.0f + 40.0f * unit(rng)),
                  0.5f * std::sin(std::sin(unit(rng) * 200.0f)) + 0.5f});
    const float sign = rng() % 2 ? -1.0f : 1.0f;
    in.push_back({unit(rng), sign * std::exp2(exponent(rng)), (rng() % 2 ? -1 : 1) * unit(rng)});
    // P, Q or T near an integer N: saturation chosen so that V (1 - s ...) is about N.
    const float value = unit(rng);
    const float hue = unit(rng);
    const double h6 = 6.0 * hue;
    const double f = static_cast<float>(h6 - std::floor(h6));
    const double n = static_cast<double>(static_cast<int>(rng() % 600)) - 300.0;
    const double v = 255.0 * value;
    const float sp = static_cast<float>(1.0 - n / v);
    const float sq = static_cast<float>((1.0 - n / v) / f);
    const float st = static_cast<float>((1.0 - n / v) / (1.0 - f));
    for (float s0 : {sp, sq, st})
      for (float s1 : {s0, std::nextafter(s0, inf), std::nextafter(s0, -inf)})
        in.push_back({hue, s1, value});
  }
  // Exact integers: value 1 with saturations 0, 1, 0.5; hue at sector boundaries.
  for (int k = 0; k <= 6; ++k)
    for (float sat : {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, -127.0f, -128.5f, 129.5f})
      for (float value : {1.0f, 0.5f, -1.0f, 128.0f, 128.5f, 257.0f})
        in.push_back({static_cast<float>(k) / 6.0f, sat, value});
  // T cancels: s (1 - f) lies near 1, so T is small against V s (1 - f), whose rounding
  // in double (about 2^-53 of V) moves T across an integer.
  in.push_back({0x1.22fe5cp-12f, 0x1.006d4ep+0f, 0x1.0cb16cp+36f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.0f,   -0.0f, 1.0f, -1.0f, 1e-45f, -1e-45f, 1e-38f,  3e38f,
                            -3e38f, inf,   -inf, nan,   1e9f,   -1e12f,  0x1p31f, -0x1p31f};
  for (float a : specials)
    for (float b : specials) {
      in.push_back({0.3f, a, b});
      in.push_back({a, b, 0.7f});
      in.push_back({a, 0.4f, b});
    }
  return in;
}

TEST(PaletteWordsTest, BatchesMatchOneCallPerElement) {
  const std::vector<Triple> in = BatchInputs();
  std::vector<float> hue, saturation, value;
  for (const Triple& t : in) {
    hue.push_back(t.hue);
    saturation.push_back(t.saturation);
    value.push_back(t.value);
  }
  const int total = static_cast<int>(in.size());
  std::vector<Uint32> words(in.size() + 1);
  for (const PaletteOracle& o : kPalettes) {
    SCOPED_TRACE(o.name);
    for (auto batch : {PaletteWords, PaletteWordsSse2}) {
      // Batches of 642, then of 5, 3 and 1, each starting one element further on, so that
      // the vector loop and its tail both see every input.
      for (int size : {642, 5, 3, 1}) {
        std::fill(words.begin(), words.end(), 0xDEADBEEFu);
        for (int j = 0; j < total; j += size) {
          const int n = std::min(size, total - j);
          batch(o.function, nullptr, hue.data() + j, saturation.data() + j, value.data() + j, n,
                words.data() + j);
        }
        ASSERT_EQ(words[total], 0xDEADBEEFu) << "wrote past the batch";
        for (int j = 0; j < total; ++j)
          ASSERT_EQ(words[j], o.function(nullptr, hue[j], saturation[j], value[j]))
              << "size " << size << " hue " << hue[j] << " saturation " << saturation[j]
              << " value " << value[j];
      }
    }
  }
}

// A function that is none of the five is called once per element, with the format.
SDL_PixelFormat* gSeenFormat = nullptr;
Uint32 Recorder(SDL_PixelFormat* format, float hue, float saturation, float value) {
  gSeenFormat = format;
  return static_cast<Uint32>(hue * 10) << 16 | static_cast<Uint32>(saturation * 10) << 8 |
         static_cast<Uint32>(value * 10);
}

TEST(PaletteWordsTest, OtherFunctionsAreCalledWithTheFormat) {
  SDL_PixelFormat format{};
  const float hue[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  const float saturation[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  const float value[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
  Uint32 words[5];
  PaletteWords(Recorder, &format, hue, saturation, value, 5, words);
  EXPECT_EQ(gSeenFormat, &format);
  for (int j = 0; j < 5; ++j)
    EXPECT_EQ(words[j], Recorder(&format, hue[j], saturation[j], value[j]));
}

}  // namespace
