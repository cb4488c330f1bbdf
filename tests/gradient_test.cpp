// Gradients and the .ggr reader: worked colours of every blending and colour type read from
// files written for these tests, the built-in gradients, the table painting reads, the
// writer read back, and a table of broken files with the line and reason of each.
#include "colour/gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "colour/ggr.h"
#include "colour/gradient_set.h"

namespace {

using colour::Gradient;
using colour::Rgba;

std::string FileText(const std::string& name) {
  std::ifstream in(std::string(MANDEL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Gradient Read(const std::string& text) {
  Gradient g;
  colour::GgrError error;
  EXPECT_TRUE(colour::ReadGgr(text, g, error)) << "line " << error.line << ": " << error.what;
  return g;
}

void ExpectColour(const Rgba& got, const Rgba& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.r, want.r, 2e-5);
  EXPECT_NEAR(got.g, want.g, 2e-5);
  EXPECT_NEAR(got.b, want.b, 2e-5);
  EXPECT_NEAR(got.a, want.a, 2e-5);
}

// Six blendings from black to white, each over a sixth with its middle a quarter in; the
// points carry six decimals, so the positions are taken from the segments themselves.
TEST(GradientTest, EveryBlendingFromAFile) {
  const Gradient g = Read(FileText("blends.ggr"));
  ASSERT_EQ(g.segments.size(), 6u);
  EXPECT_EQ(g.name, "Blends from black to white");
  struct {
    const char* what;
    double atMiddle, atFiveEighths;  // the factor at pos 1/4 (the middle) and at 5/8
  } cases[] = {
      {"linear", 0.5, 0.75},
      {"curved: pos^(ln 1/2 / ln 1/4)", 0.5, std::sqrt(0.625)},
      {"sine", 0.5, (std::sin(std::numbers::pi / 4) + 1) / 2},
      {"sphere increasing", std::sqrt(0.75), std::sqrt(1 - 0.0625)},
      {"sphere decreasing", 1 - std::sqrt(0.75), 1 - std::sqrt(1 - 0.5625)},
      {"step", 1.0, 1.0},
  };
  for (int i = 0; i < 6; ++i) {
    const colour::Segment& s = g.segments[i];
    const double length = s.right - s.left;
    const double middle = (s.middle - s.left) / length;
    const double alphaEnd = i == 5 ? 0.5 : 1.0;
    // Just past the middle: the step there is already at its right colour.
    for (auto [pos, factor] :
         {std::pair{middle + 1e-6, cases[i].atMiddle}, std::pair{0.625, cases[i].atFiveEighths}}) {
      const double f = factor;
      ExpectColour(colour::Evaluate(g, s.left + pos * length), {f, f, f, 1 + (alphaEnd - 1) * f},
                   cases[i].what);
    }
  }
  // Just before a step's middle the left colour holds.
  const colour::Segment& step = g.segments[5];
  ExpectColour(colour::Evaluate(g, step.middle - 1e-9), {0, 0, 0, 1}, "step before its middle");
}

// Red to green three ways, in a file with CR LF lines and no name: HSV counter-clockwise
// passes yellow, clockwise passes blue, RGB gives dark yellow.
TEST(GradientTest, ColourTypesFromAFileWithCrLf) {
  const Gradient g = Read(FileText("hues_crlf.ggr"));
  EXPECT_EQ(g.name, "");
  ExpectColour(colour::Evaluate(g, 0.25), {1, 1, 0, 1}, "HSV counter-clockwise");
  ExpectColour(colour::Evaluate(g, 0.625), {0, 0, 1, 1}, "HSV clockwise");
  ExpectColour(colour::Evaluate(g, 0.875), {0.5, 0.5, 0, 1}, "RGB");
  ExpectColour(colour::Evaluate(g, 0.0), {1, 0, 0, 1}, "left end");
  ExpectColour(colour::Evaluate(g, 1.0), {0, 1, 0, 1}, "right end");
  ExpectColour(colour::Evaluate(g, -3), {1, 0, 0, 1}, "below 0: clamped");
  ExpectColour(colour::Evaluate(g, NAN), {1, 0, 0, 1}, "NaN: the left end");
}

// A middle point at either end of its segment, for every blending: colours stay in range
// (a curved blending there once gave infinities).
TEST(GradientTest, MiddleAtEitherEnd) {
  for (int blend = 0; blend < colour::kBlendCount; ++blend) {
    for (const char* points : {"0 0 1", "0 1 1"}) {
      const Gradient g = Read("GIMP Gradient\n1\n" + std::string(points) + " 0 0 0 1 1 1 1 1 " +
                              std::to_string(blend) + " 0\n");
      for (double x : {0.0, 1e-12, 0.3, 0.5, 0.999999, 1.0}) {
        const double v = colour::Evaluate(g, x).r;
        EXPECT_TRUE(v >= 0 && v <= 1) << "blend " << blend << " points " << points << " at " << x;
      }
    }
  }
}

// The optional colour-source fields are read and written back; the colours as given are used
// (there is no foreground or background), and alpha is laid over black in the table.
TEST(GradientTest, ColourSourcesAndAlpha) {
  const Gradient g = Read(FileText("sources.ggr"));
  ASSERT_EQ(g.segments.size(), 2u);
  EXPECT_TRUE(g.segments[0].hasSources);
  EXPECT_EQ(g.segments[0].leftSource, 1);
  EXPECT_EQ(g.segments[0].rightSource, 3);
  EXPECT_TRUE(g.segments[1].hasSources);
  ExpectColour(colour::Evaluate(g, 0.0), {0.2, 0.4, 0.6, 1}, "left colour as given");
  const colour::GradientTable t = colour::MakeTable(g);
  // The last entry lies at 1 - 1/2048, alpha there nearly 0: nearly black.
  EXPECT_LE(t.words[colour::kTableSize - 1] & 0xFF, 1u);
  // The first: (0.2, 0.4, 0.6) to 8 bits.
  EXPECT_EQ(t.words[0], 0x336699u);
  EXPECT_EQ(Read(colour::WriteGgr(g)), g);
}

// Every built-in gradient reads, is cyclic (its ends meet, so bands join without a seam), and
// the set puts a gradient of the user's first unless it is one of them.
TEST(GradientTest, BuiltInsAndTheSet) {
  const auto& builtIn = colour::BuiltInGradients();
  ASSERT_GE(builtIn.size(), 4u);
  for (const Gradient& g : builtIn) {
    SCOPED_TRACE(g.name);
    const Rgba a = colour::Evaluate(g, 0), b = colour::Evaluate(g, 1);
    EXPECT_NEAR(a.r, b.r, 1e-9);
    EXPECT_NEAR(a.g, b.g, 1e-9);
    EXPECT_NEAR(a.b, b.b, 1e-9);
    EXPECT_EQ(Read(colour::WriteGgr(g)), g);
    EXPECT_NE(colour::MakeTable(g).lightest, 0u);
  }
  const colour::GradientSet plain;
  EXPECT_EQ(plain.Count(), static_cast<int>(builtIn.size()));
  EXPECT_EQ(plain.Start(), 0);
  EXPECT_EQ(&plain.At(-1), &plain.At(plain.Count() - 1));

  const Gradient sunset = Read(FileText("sunset.ggr"));
  const colour::GradientSet withSunset(sunset);
  EXPECT_EQ(withSunset.Count(), plain.Count() + 1);
  EXPECT_EQ(withSunset.Start(), 0);
  EXPECT_EQ(withSunset.At(0), sunset);
  EXPECT_EQ(withSunset.Table(0)->name, "Sunset");
  // A built-in gradient read back from its text is that one, not a copy in front.
  const colour::GradientSet withBuiltIn(Read(colour::WriteGgr(builtIn[2])));
  EXPECT_EQ(withBuiltIn.Count(), plain.Count());
  EXPECT_EQ(withBuiltIn.Start(), 2);
}

// The table holds the gradient at the middle of each step, rounded to 8 bits per colour.
TEST(GradientTest, TableSamplesTheMiddleOfEachStep) {
  const Gradient grey = Read("GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n");
  const colour::GradientTable t = colour::MakeTable(grey);
  for (int j : {0, 1, 511, 512, 1023}) {
    const double v = (j + 0.5) / colour::kTableSize;
    const auto c = static_cast<std::uint32_t>(v * 255 + 0.5);
    EXPECT_EQ(t.words[j], c << 16 | c << 8 | c) << j;
  }
  EXPECT_EQ(t.lightest, t.words[1023]);
}

// The writer's numbers read back to the same doubles, whatever their digits.
TEST(GradientTest, WrittenGradientsReadBackExactly) {
  Gradient g;
  g.name = "thirds";
  const double third = 1.0 / 3;
  g.segments.push_back({0,
                        third / 2,
                        third,
                        {0.1, 0.2, 0.3, 1},
                        {third, 0.7, 0.9, 0.25},
                        colour::Blend::kCurved,
                        colour::Space::kHsvClockwise});
  g.segments.push_back({third,
                        0.5,
                        1,
                        {third, 0.7, 0.9, 0.25},
                        {1e-7, 0, 1, 1},
                        colour::Blend::kSphereDecreasing,
                        colour::Space::kRgb});
  EXPECT_EQ(Read(colour::WriteGgr(g)), g);
}

// A name read from a file reads back to itself once written, whatever its ends hold: blanks
// and carriage returns there are not part of it (the fuzz target found a name of CRs that
// lost one at each round).
TEST(GradientTest, NamesReadBackToThemselves) {
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"GIMP Gradient\nName:\r\r\r\r\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n", ""},
      {"GIMP Gradient\nName: a\rb \r\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n", "a\rb"},
      {"GIMP Gradient\r\nName: \t dusk\t\r\n1\r\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\r\n", "dusk"},
  };
  for (const auto& c : cases) {
    const Gradient g = Read(c.file);
    EXPECT_EQ(g.name, c.name);
    EXPECT_EQ(Read(colour::WriteGgr(g)), g) << c.name;
  }
}

struct Broken {
  const char* name;
  std::string text;
  int line;
  std::string what;  // the start of the reason
};

const std::string kHead = "GIMP Gradient\nName: t\n";
const std::string kGood = "0 0.5 1 0 0 0 1 1 1 1 1 0 0\n";

const Broken kBroken[] = {
    {"empty", "", 1, "an empty file, not a GIMP gradient"},
    {"not_a_gradient", "GIMP Palette\nName: x\n", 1, "`GIMP Gradient' expected, not"},
    {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 11), 1, "`GIMP Gradient' expected, not"},
    {"header_only", "GIMP Gradient\n", 2, "a segment count expected, but the file ends"},
    {"name_only", "GIMP Gradient\nName: n", 3, "a segment count expected, but the file ends"},
    {"count_not_a_number", kHead + "three\n", 3, "a segment count from 1 to 4096 expected"},
    {"count_zero", kHead + "0\n", 3, "a segment count from 1 to 4096"},
    {"count_negative", kHead + "-2\n", 3, "a segment count from 1 to 4096"},
    {"count_too_large", kHead + "4097\n", 3, "a segment count from 1 to 4096"},
    {"count_huge", kHead + "99999999999999999999\n" + kGood, 3, "a segment count from 1 to 4096"},
    {"fewer_segments", kHead + "2\n0 0.25 0.5 0 0 0 1 1 1 1 1 0 0\n", 5,
     "2 segments expected, but the file ends after 1"},
    {"twelve_fields", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 0\n", 4,
     "a segment of 13 or 15 numbers expected"},
    {"fourteen_fields", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0 0\n", 4,
     "a segment of 13 or 15 numbers expected"},
    {"many_fields", kHead + "1\n" + std::string(100000, '1') + std::string(5000, ' ') + "\n", 4,
     "a segment of 13 or 15 numbers expected"},
    {"word_in_a_field", kHead + "1\n0 0.5 1 0 0 0 one 1 1 1 1 0 0\n", 4,
     "a finite number expected in field 7"},
    {"nan_point", kHead + "1\n0 nan 1 0 0 0 1 1 1 1 1 0 0\n", 4,
     "a finite number expected in field 2"},
    {"infinite_colour", kHead + "1\n0 0.5 1 0 0 0 1 inf 1 1 1 0 0\n", 4,
     "a finite number expected in field 8"},
    {"comma_decimal", kHead + "1\n0 0,5 1 0 0 0 1 1 1 1 1 0 0\n", 4,
     "a finite number expected in field 2"},
    {"point_outside", kHead + "1\n0 0.5 1.5 0 0 0 1 1 1 1 1 0 0\n", 4, "points from 0 to 1"},
    {"points_out_of_order", kHead + "1\n0 0.9 0.8 0 0 0 1 1 1 1 1 0 0\n", 4,
     "points in the order left, middle, right"},
    {"first_not_at_0", kHead + "1\n0.1 0.5 1 0 0 0 1 1 1 1 1 0 0\n", 4,
     "the first segment must begin at 0"},
    {"gap", kHead + "2\n0 0.2 0.4 0 0 0 1 1 1 1 1 0 0\n0.5 0.7 1 0 0 0 1 1 1 1 1 0 0\n", 5,
     "a segment must begin where the one before ends"},
    {"last_not_at_1", kHead + "1\n0 0.4 0.9 0 0 0 1 1 1 1 1 0 0\n", 4,
     "the last segment must end at 1"},
    {"colour_above_1", kHead + "1\n0 0.5 1 0 0 0 1 255 255 255 1 0 0\n", 4,
     "colour components from 0 to 1"},
    {"negative_alpha", kHead + "1\n0 0.5 1 0 0 0 -1 1 1 1 1 0 0\n", 4,
     "colour components from 0 to 1"},
    {"blend_type", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 6 0\n", 4,
     "a blending type from 0 to 5 expected in field 12"},
    {"fractional_blend", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 0.5 0\n", 4, "a blending type"},
    {"colour_type", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 0 3\n", 4,
     "a colour type from 0 to 2 expected in field 13"},
    {"colour_source", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0 0 5\n", 4,
     "colour sources from 0 to 4 expected in fields 14 and 15"},
    {"lines_after", kHead + "1\n" + kGood + "\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n", 6,
     "nothing expected after the last segment"},
    {"nul_in_a_line", kHead + "1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0" + std::string(1, '\0') + "\n", 4,
     "a colour type"},
    {"too_large", kHead + "1\n" + kGood + std::string(colour::kMaxGgrBytes, ' '), 0,
     "a gradient file of at most 1048576 bytes expected"},
};

void PrintTo(const Broken& row, std::ostream* os) { *os << row.name; }

class BrokenGgrTest : public ::testing::TestWithParam<Broken> {};

// Each broken file names its line and why; what was read before stays as it was.
TEST_P(BrokenGgrTest, LineAndReason) {
  Gradient g;
  g.name = "before";
  colour::GgrError error;
  EXPECT_FALSE(colour::ReadGgr(GetParam().text, g, error));
  EXPECT_EQ(error.line, GetParam().line);
  EXPECT_EQ(error.what.substr(0, GetParam().what.size()), GetParam().what) << error.what;
  EXPECT_LE(error.text.size(), colour::kMaxQuotedBytes);
  EXPECT_EQ(g.name, "before");
  EXPECT_TRUE(g.segments.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenGgrTest, ::testing::ValuesIn(kBroken),
                         [](const auto& row) { return std::string(row.param.name); });

// What real files hold beside the rules: blank lines at the end, tabs and runs of spaces,
// points within 1e-6 of their neighbours (six decimals), a name with any characters.
TEST(GradientTest, TolerancesOfRealFiles) {
  const Gradient g = Read(
      "GIMP Gradient \nName:   Ünïcode name\t\n2\n"
      "0.000000\t0.166667  0.333333 0 0 0 1 1 1 1 1 0 0\n"
      "0.3333335 0.666667 0.9999995 1 1 1 1 0 0 0 1.0000004 0 0\n\n  \n");
  EXPECT_EQ(g.name, "Ünïcode name");
  ASSERT_EQ(g.segments.size(), 2u);
  EXPECT_EQ(g.segments[1].left, g.segments[0].right);
  EXPECT_EQ(g.segments[1].right, 1.0);
  EXPECT_EQ(g.segments[1].rightColour.a, 1.0);
}

}  // namespace
