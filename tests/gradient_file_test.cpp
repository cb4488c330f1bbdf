// The -g file: a gradient read from disk into the settings, and the one line on standard error
// for each file that cannot be one, its text quoted short and on one line.
#include "app/gradient_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch.h"

namespace {

namespace fs = std::filesystem;

using testutil::Contents;

class GradientFileTest : public testutil::ScratchTest {
 protected:
  GradientFileTest() : ScratchTest("gradient_file_test") {}
  // LoadGradient of a file holding `bytes` (or of `path` itself when bytes is null).
  bool Load(const std::string& path, const std::string* bytes, Settings& s) {
    if (bytes != nullptr) std::ofstream(path, std::ios::binary) << *bytes;
    s.gradientFile = path;
    return LoadGradient(s, err_);
  }
};

// A file of ours read from disk: its gradient, written out again, goes to the settings; one
// without a name takes the file's.
TEST_F(GradientFileTest, RealFiles) {
  Settings s;
  ASSERT_TRUE(Load(std::string(MANDEL_TEST_DATA) + "/sunset.ggr", nullptr, s)) << Contents(err_);
  colour::Gradient g;
  colour::GgrError problem;
  ASSERT_TRUE(colour::ReadGgr(s.gradientText, g, problem));
  EXPECT_EQ(g.name, "Sunset");
  EXPECT_EQ(g.segments.size(), 5u);
  Settings crlf;
  ASSERT_TRUE(Load(std::string(MANDEL_TEST_DATA) + "/hues_crlf.ggr", nullptr, crlf));
  ASSERT_TRUE(colour::ReadGgr(crlf.gradientText, g, problem));
  EXPECT_EQ(g.name, "hues_crlf.ggr");
  EXPECT_EQ(Contents(err_), "");
}

// Each file that is no gradient gives "mandel: FILE: why" and leaves the settings alone: a
// line of the file is quoted with its control bytes escaped and cut after 100 characters.
TEST_F(GradientFileTest, OneLineForEachBadFile) {
  const std::string f = (dir_ / "bad.ggr").string();
  const std::string longLine = "GIMP Gradient\n1\n" + std::string(300, '7') + "\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       // Bytes above 0x7f are kept as Excerpt keeps them; control bytes are escaped.
       "line 1: `GIMP Gradient' expected, not `\x89PNG'"},
      {"terminal_escapes", "GIMP Gradient\n\x1b[2J\x07\n",
       "line 2: a segment count from 1 to 4096 expected, not `\\x1b[2J\\x07'"},
      {"long_line", longLine,
       "line 3: a segment of 13 or 15 numbers expected, not `" + std::string(100, '7') + "...'"},
      {"empty", "", "line 1: an empty file, not a GIMP gradient"},
      {"too_large", "GIMP Gradient\n" + std::string(colour::kMaxGgrBytes, '\n'),
       "a gradient file of at most 1048576 bytes expected, not one of 1048577"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.gradientText = "before";
    std::rewind(err_);
    ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
    EXPECT_FALSE(Load(f, &c.bytes, s));
    EXPECT_EQ(Contents(err_), "mandel: " + f + ": " + c.why + "\n");
    EXPECT_EQ(s.gradientText, "before");
  }
}

TEST_F(GradientFileTest, FilesThatCannotBeRead) {
  Settings s;
  EXPECT_FALSE(Load((dir_ / "none.ggr").string(), nullptr, s));
  EXPECT_EQ(Contents(err_),
            "mandel: " + (dir_ / "none.ggr").string() + ": No such file or directory\n");
  Settings d;
  std::rewind(err_);
  ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
  EXPECT_FALSE(Load(dir_.string(), nullptr, d));
  EXPECT_EQ(Contents(err_), "mandel: " + dir_.string() + ": Is a directory\n");
}

}  // namespace
