// The -l bookmark against crafted pictures: each hostile text gives its one message and
// leaves the settings as they were, read from memory and from a file alike; good ones give
// the view, count, palette and size they carry.
#include "app/bookmark.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "png_craft.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string kView = "mandel -r -0.75 -i 0.1 -z 0.001";

using testutil::Contents;

struct Loaded {
  bool ok;
  std::string message;
  Settings settings;
};

// LoadPicture of the bytes, named `name`, from memory or from a file of that name.
Loaded Load(const std::string& bytes, const std::string& name, bool fromFile,
            const Settings& base = {}) {
  Loaded r{false, "", base};
  r.settings.loadFile = name;
  FILE* err = std::tmpfile();
  if (fromFile) {
    std::ofstream(name, std::ios::binary) << bytes;
    r.ok = LoadPicture(r.settings, err);
  } else {
    r.ok = LoadPicture(craft::Bytes(bytes), r.settings, err);
  }
  r.message = Contents(err);
  std::fclose(err);
  return r;
}

std::string Repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

struct CraftedCase {
  const char* name;
  std::function<std::string()> bytes;
  std::string reason;  // the message after "mandel: NAME: "
};

const std::string kNotOurs = "not a picture saved by mandel (";
const std::string kMillionDigits = "0." + std::string(1000000, '3');
const std::string kLongCentre = "-0." + std::string(150000, '7');

const CraftedCase kCrafted[] = {
    // Files that are no pictures of ours keep the messages they always had.
    {"not_a_png", [] { return std::string("GIF89a, or anything else"); }, "not a PNG picture"},
    {"cut_in_its_header", [] { return craft::Picture(craft::Texts(kView)).substr(0, 20); },
     "not a readable PNG picture (Read Error)"},
    {"no_view", [] { return craft::Picture(craft::Text("Comment", "made elsewhere")); },
     kNotOurs + "it carries no view)"},
    {"no_count", [] { return craft::Picture(craft::Text("mandel view", kView)); },
     kNotOurs + "no whole count in it)"},
    // The centre of a million digits: the line is refused before it is parsed.
    {"centre_of_a_million_digits",
     [] { return craft::Picture(craft::Texts("mandel -r " + kMillionDigits + " -i 0 -z 1")); },
     kNotOurs + "a view's command line has at most 200102 characters, not 1000022 (`mandel -r " +
         kMillionDigits.substr(0, 90) + "...'))"},
    {"centre_longer_than_any_view_needs",
     [] { return craft::Picture(craft::Texts("mandel -r " + kLongCentre + " -z 1")); },
     kNotOurs + "Option -r needs a finite number of at most 100010 characters, not `" +
         kLongCentre.substr(0, 100) + "...' (150003 characters) in `mandel -r " +
         kLongCentre.substr(0, 90) + "...')"},
    {"line_of_a_megabyte",
     [] { return craft::Picture(craft::Texts("mandel" + Repeated(" -r 0", 200000))); },
     kNotOurs + "a view's command line has at most 200102 characters, not 1000006 (`mandel" +
         Repeated(" -r 0", 18) + " -r ...'))"},
    {"chunk_longer_than_any_text",
     [] { return craft::Picture(craft::Texts(std::string(5 << 20, 'x'))); },
     kNotOurs + "a tEXt chunk of more than 4194304 bytes)"},
    // NUL bytes: in a text of ours, and in a keyword (which then is another keyword).
    {"nul_in_the_view",
     [] { return craft::Picture(craft::Texts(kView + std::string(1, '\0') + "-z 1e-300")); },
     kNotOurs + "`mandel view' holds a NUL byte: `" + kView + "\\x00-z 1e-300')"},
    {"nul_in_the_count",
     [] { return craft::Picture(craft::Texts(kView, std::string("100\0", 4) + "9")); },
     kNotOurs + "`mandel count' holds a NUL byte: `100\\x009')"},
    {"nul_in_a_keyword",
     [] {
       return craft::Picture(craft::Chunk("tEXt", std::string("mandel\0view\0", 12) + kView) +
                             craft::Text("mandel count", "100") +
                             craft::Text("mandel palette", "1"));
     },
     kNotOurs + "it carries no view)"},
    // Counts and palettes out of range.
    {"count_zero", [] { return craft::Picture(craft::Texts(kView, "0")); },
     kNotOurs + "count 0 is not from 1 to 1073741824)"},
    {"count_two_to_the_31", [] { return craft::Picture(craft::Texts(kView, "2147483648")); },
     kNotOurs + "count 2147483648 is not from 1 to 1073741824)"},
    {"count_one_past_the_largest", [] { return craft::Picture(craft::Texts(kView, "1073741825")); },
     kNotOurs + "count 1073741825 is not from 1 to 1073741824)"},
    {"count_of_many_digits",
     [] { return craft::Picture(craft::Texts(kView, std::string(100000, '9'))); },
     kNotOurs + "no whole count in it)"},
    {"count_negative", [] { return craft::Picture(craft::Texts(kView, "-5")); },
     kNotOurs + "no whole count in it)"},
    {"palette_five", [] { return craft::Picture(craft::Texts(kView, "100", "5")); },
     kNotOurs + "palette 5)"},
    {"palette_two_to_the_31",
     [] { return craft::Picture(craft::Texts(kView, "100", "2147483648")); },
     kNotOurs + "palette 2147483648)"},
    {"palette_negative", [] { return craft::Picture(craft::Texts(kView, "100", "-1")); },
     kNotOurs + "no palette number in it)"},
    // Repeated chunks: a text of ours twice, and ten thousand of any text.
    {"view_twice",
     [] { return craft::Picture(craft::Text("mandel view", kView) + craft::Texts(kView)); },
     kNotOurs + "`mandel view' appears more than once)"},
    {"view_ten_thousand_times",
     [] { return craft::Picture(Repeated(craft::Text("mandel view", kView), 10000)); },
     kNotOurs + "`mandel view' appears more than once)"},
    {"comment_ten_thousand_times",
     [] {
       return craft::Picture(Repeated(craft::Text("Comment", "x"), 10000) + craft::Texts(kView));
     },
     kNotOurs + "more than 64 text chunks)"},
    // Compressed texts: too large once inflated, or broken.
    {"compressed_view_of_ten_megabytes",
     [] {
       return craft::Picture(craft::ZText("mandel view", std::string(10 << 20, ' ')) +
                             craft::Text("mandel count", "1") + craft::Text("mandel palette", "0"));
     },
     kNotOurs + "`mandel view' inflates to more than 4194304 bytes)"},
    {"compressed_view_broken",
     [] {
       return craft::Picture(craft::Chunk("zTXt", std::string("mandel view\0\0", 13) + "junk") +
                             craft::Text("mandel count", "1") + craft::Text("mandel palette", "0"));
     },
     kNotOurs + "`mandel view' is a compressed text that cannot be read)"},
    {"damaged_view",
     [] {
       return craft::Picture(craft::Chunk("tEXt", std::string("mandel view\0", 12) + kView, true) +
                             craft::Text("mandel count", "1") + craft::Text("mandel palette", "0"));
     },
     "not a readable PNG picture (tEXt: CRC error)"},
    // Control bytes in a view come back escaped, on one line.
    {"view_with_control_bytes",
     [] { return craft::Picture(craft::Texts("mandel -r 1\n\x1b[2J -z 1")); },
     kNotOurs +
         "Option -r needs a finite number, not `1\\n\\x1b[2J' in `mandel -r 1\\n\\x1b[2J -z 1')"},
    {"picture_wider_than_a_window", [] { return craft::Picture(craft::Texts(kView), 20000, 1); },
     "a 20000x1 picture is larger than a window can be; give -x and -y"},
    // The colouring and the gradient: a name of none of the four, texts that are not a
    // gradient, and either given twice or with a NUL byte.
    {"colouring_unknown",
     [] { return craft::Picture(craft::Texts(kView) + craft::Text("mandel colouring", "Smooth")); },
     kNotOurs + "colouring `Smooth')"},
    {"colouring_with_control_bytes",
     [] {
       return craft::Picture(craft::Texts(kView) +
                             craft::Text("mandel colouring", "both\n\x1b[2J" + kMillionDigits));
     },
     kNotOurs + "colouring `both\\n\\x1b[2J" + kMillionDigits.substr(0, 87) + "...')"},
    {"colouring_twice",
     [] {
       return craft::Picture(craft::Texts(kView) + craft::Text("mandel colouring", "smooth") +
                             craft::Text("mandel colouring", "smooth"));
     },
     kNotOurs + "`mandel colouring' appears more than once)"},
    {"nul_in_the_colouring",
     [] {
       return craft::Picture(craft::Texts(kView) +
                             craft::Text("mandel colouring", std::string("smooth\0", 7)));
     },
     kNotOurs + "`mandel colouring' holds a NUL byte: `smooth\\x00')"},
    {"gradient_not_a_gradient",
     [] { return craft::Picture(craft::Texts(kView) + craft::Text("mandel gradient", "GIMP\n")); },
     kNotOurs + "its gradient, line 1: `GIMP Gradient' expected, not `GIMP')"},
    {"gradient_broken_segment",
     [] {
       return craft::Picture(
           craft::Texts(kView) +
           craft::ZText("mandel gradient", "GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 9\n"));
     },
     kNotOurs +
         "its gradient, line 3: a colour type from 0 to 2 expected in field 13, not `0 0.5 1 0 0 "
         "0 1 1 1 1 1 0 9')"},
    {"gradient_twice",
     [] {
       const std::string g = "GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n";
       return craft::Picture(craft::Texts(kView) + craft::Text("mandel gradient", g) +
                             craft::ZText("mandel gradient", g));
     },
     kNotOurs + "`mandel gradient' appears more than once)"},
};

void PrintTo(const CraftedCase& row, std::ostream* os) { *os << row.name; }

class CraftedPictureTest : public ::testing::TestWithParam<CraftedCase> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/bookmark_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_P(CraftedPictureTest, OneMessageAndSettingsUnchanged) {
  const std::string bytes = GetParam().bytes();
  const std::string name = (dir_ / "crafted.png").string();
  Settings base;
  base.startReText = "2";
  base.startRe = 2;
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    const Loaded r = Load(bytes, name, fromFile, base);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "mandel: " + name + ": " + GetParam().reason + "\n");
    Settings expected = base;
    expected.loadFile = name;
    EXPECT_TRUE(r.settings == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CraftedPictureTest, ::testing::ValuesIn(kCrafted),
                         [](const auto& row) { return std::string(row.param.name); });

struct GoodCase {
  const char* name;
  std::string bytes;
  Settings expected;  // from default settings with loadFile "good.png"
};

Settings Good(int count, int palette, int width = 3, int height = 2) {
  Settings s;
  s.loadFile = "good.png";
  s.viewScale = 0.001L;
  s.startRe = -0.75L;
  s.startReText = "-0.75";
  s.startIm = -static_cast<long double>(0.1);
  s.startImText = "0.1";
  s.startCount = count;
  s.startPalette = palette;
  s.winWidth = width;
  s.winHeight = height;
  return s;
}

// A gradient as the writer writes it, so that it comes back as it is.
const std::string kGradient = "GIMP Gradient\nName: g\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n";

Settings Coloured(Settings s, colour::Colouring c, const std::string& gradient) {
  s.colouring = c;
  s.gradientText = gradient;
  return s;
}

const GoodCase kGood[] = {
    {"plain", craft::Picture(craft::Texts(kView, "100", "1")), Good(100, 1)},
    {"counts_and_palettes_at_their_ends",
     craft::Picture(craft::Texts(kView, "1073741824", "4"), 16384, 1), Good(1 << 30, 4, 16384, 1)},
    {"count_one_palette_zero", craft::Picture(craft::Texts(kView, "1", "0")), Good(1, 0)},
    // Other programs' texts, up to the limit in all, are passed over.
    {"many_other_texts",
     craft::Picture(Repeated(craft::Text("Comment", "x"), kMaxTextChunks - 3) +
                    craft::Texts(kView, "7", "2")),
     Good(7, 2)},
    // A text of ours compressed by another program still reads.
    {"compressed_texts",
     craft::Picture(craft::ZText("mandel view", kView) + craft::IText("mandel count", "9", true) +
                    craft::IText("mandel palette", "3", false)),
     Good(9, 3)},
    {"unknown_ancillary_chunk",
     craft::Picture(craft::Chunk("prIv", std::string(1000, '\0')) + craft::Texts(kView, "5", "0")),
     Good(5, 0)},
    // Too long to be held, but no text: passed over unread.
    {"unknown_chunk_longer_than_any_text",
     craft::Picture(craft::Chunk("prIv", std::string(5 << 20, '\0')) +
                    craft::Texts(kView, "5", "0")),
     Good(5, 0)},
    // The colouring and the gradient.
    {"colouring_and_gradient",
     craft::Picture(craft::Texts(kView, "5", "2") + craft::Text("mandel colouring", "both") +
                    craft::ZText("mandel gradient", kGradient)),
     Coloured(Good(5, 2), colour::Colouring::kBoth, kGradient)},
    {"colouring_alone",
     craft::Picture(craft::Texts(kView, "5", "2") + craft::Text("mandel colouring", "distance")),
     Coloured(Good(5, 2), colour::Colouring::kDistance, "")},
};

void PrintTo(const GoodCase& row, std::ostream* os) { *os << row.name; }

class GoodPictureTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodPictureTest, SettingsOfTheView) {
  Settings s;
  s.loadFile = "good.png";
  FILE* err = std::tmpfile();
  EXPECT_TRUE(LoadPicture(craft::Bytes(GetParam().bytes), s, err));
  EXPECT_EQ(Contents(err), "");
  std::fclose(err);
  EXPECT_TRUE(s == GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GoodPictureTest, ::testing::ValuesIn(kGood),
                         [](const auto& row) { return std::string(row.param.name); });

// The checks after reading, on their own: what ApplyPicture refuses it refuses whatever the
// sides given, and the sides given stand.
TEST(ApplyPictureTest, SidesGivenStandAndAreNotChecked) {
  PictureInfo info{kView, 10, 2, 20000, 30000};
  Settings s;
  s.loadFile = "p.png";
  s.winWidth = 64;
  s.widthGiven = true;
  std::string error;
  EXPECT_FALSE(ApplyPicture(info, s, error));
  EXPECT_EQ(error, "p.png: a 20000x30000 picture is larger than a window can be; give -x and -y");
  s.winHeight = 48;
  s.heightGiven = true;
  error.clear();
  ASSERT_TRUE(ApplyPicture(info, s, error)) << error;
  EXPECT_EQ(s.winWidth, 64);
  EXPECT_EQ(s.winHeight, 48);
  EXPECT_EQ(s.startCount, 10);
  EXPECT_EQ(s.startPalette, 2);
}

// A picture's view replaces the command line's scale at any depth, the exponent with it.
TEST(ApplyPictureTest, TheViewsScaleReplacesTheCommandLinesAtAnyDepth) {
  const struct {
    const char* name;
    const char* z;     // the command line's -z
    std::string line;  // the picture's view
    long double scale;
    std::int64_t exponent;
  } cases[] = {
      {"deep_then_none", "1e-6000", "mandel -r 0 -i 1", 1, 0},
      {"deep_then_shallow", "1e-6000", "mandel -r 0 -i 1 -z 0.5", 0.5L, 0},
      {"shallow_then_deep", "0.5", "mandel -r 0 -i 1 -z 0x1p-20000", 0.5L, -19999},
      {"deep_then_deeper", "1e-6000", "mandel -z 0x1.8p-300000", 0.75L, -299999},
  };
  for (const auto& c : cases) {
    Settings s;
    std::string error;
    ASSERT_TRUE(ApplyViewLine(std::string("mandel -z ") + c.z, s, error)) << error;
    s.loadFile = "p.png";
    ASSERT_TRUE(ApplyPicture({c.line, 10, 2, 8, 6}, s, error)) << c.name << ": " << error;
    EXPECT_EQ(s.viewScale, c.scale) << c.name;
    EXPECT_EQ(s.scaleExponent, c.exponent) << c.name;
  }
}

// A colouring given by -k and a gradient by -g stand against the picture's, as the sides do;
// a picture from before the colourings leaves the colouring and gradient as they were.
TEST(ApplyPictureTest, ColouringAndGradientGivenStand) {
  PictureInfo info{kView, 10, 2, 30, 20};
  info.colouring = "smooth";
  info.gradient = kGradient;
  Settings s;
  s.loadFile = "p.png";
  s.colouring = colour::Colouring::kDistance;
  s.colouringGiven = true;
  s.gradientFile = "mine.ggr";
  std::string error;
  ASSERT_TRUE(ApplyPicture(info, s, error)) << error;
  EXPECT_EQ(s.colouring, colour::Colouring::kDistance);
  EXPECT_EQ(s.gradientText, "");
  Settings fresh;
  fresh.loadFile = "p.png";
  ASSERT_TRUE(ApplyPicture(info, fresh, error)) << error;
  EXPECT_EQ(fresh.colouring, colour::Colouring::kSmooth);
  EXPECT_EQ(fresh.gradientText, kGradient);
  PictureInfo old{kView, 10, 2, 30, 20};
  Settings before;
  before.loadFile = "p.png";
  ASSERT_TRUE(ApplyPicture(old, before, error)) << error;
  EXPECT_EQ(before.colouring, colour::Colouring::kPalette);
  EXPECT_EQ(before.gradientText, "");
}

// A poster opens again as a poster with -o, its samples with it unless -a says otherwise;
// in a window or as a movie it is too large, and samples outside 1 to 8 are not ours.
TEST(ApplyPictureTest, PostersAndSamples) {
  const struct {
    const char* outFile;
    long long samples;
    bool samplesGiven;
    const char* error;  // empty: accepted
  } cases[] = {
      {"p.png", 3, false, ""},
      {"p.png", 3, true, ""},
      {"", 1, false, "p.png: a 20000x30000 picture is larger than a window can be; give -x and -y"},
      {"m.mp4", 1, false,
       "p.png: a 20000x30000 picture is larger than a window can be; give -x and -y"},
      {"p.png", 9, false, "p.png: not a picture saved by mandel (samples 9)"},
      {"p.png", 0, false, "p.png: not a picture saved by mandel (samples 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.outFile) + " " + std::to_string(c.samples));
    PictureInfo info{kView, 10, 2, 20000, 30000, c.samples};
    Settings s;
    s.loadFile = "p.png";
    s.outFile = c.outFile;
    s.samples = 5;
    s.samplesGiven = c.samplesGiven;
    std::string error;
    EXPECT_EQ(ApplyPicture(info, s, error), *c.error == '\0');
    EXPECT_EQ(error, c.error);
    if (*c.error != '\0') continue;
    EXPECT_EQ(s.winWidth, 20000);
    EXPECT_EQ(s.winHeight, 30000);
    EXPECT_EQ(s.samples, c.samplesGiven ? 5 : 3);
  }
}

}  // namespace
