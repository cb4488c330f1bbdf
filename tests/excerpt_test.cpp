// Quoting text in messages: ordinary text unchanged, control bytes escaped, a cut after the
// limit that never splits a character.
#include "app/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ExcerptCase {
  const char* name;
  std::string text;
  std::size_t limit;
  std::string expected;
};

const std::string k99(99, 'a');

const ExcerptCase kCases[] = {
    {"empty", "", 100, ""},
    {"ordinary_text_as_it_is", "-0.75 `x' \\ e+5", 100, "-0.75 `x' \\ e+5"},
    {"utf8_kept", "caf\xc3\xa9.png", 100, "caf\xc3\xa9.png"},
    {"line_breaks_and_tab", "a\nb\rc\td", 100, "a\\nb\\rc\\td"},
    {"nul_escape_and_delete", std::string("a\0b\x1b[2J\x7f", 8), 100, "a\\x00b\\x1b[2J\\x7f"},
    {"exactly_the_limit", std::string(100, 'x'), 100, std::string(100, 'x')},
    {"one_more_is_cut", std::string(101, 'x'), 100, std::string(100, 'x') + "..."},
    {"a_megabyte_is_cut", std::string(1 << 20, 'y'), 100, std::string(100, 'y') + "..."},
    // Escapes count as the characters they take, and are not split either.
    {"escape_at_the_limit", k99.substr(0, 98) + "\n", 100, k99.substr(0, 98) + "\\n"},
    {"escape_past_the_limit", k99 + "\n", 100, k99 + "..."},
    {"nul_bytes_past_the_limit", std::string(200, '\0'), 100,
     [] {
       std::string s;
       for (int i = 0; i < 25; ++i) s += "\\x00";
       return s + "...";
     }()},
    // A two-byte character that would end past the limit is left out whole.
    {"character_not_split", k99 + "\xc3\xa9", 100, k99 + "..."},
    {"character_fits", k99.substr(0, 98) + "\xc3\xa9", 100, k99.substr(0, 98) + "\xc3\xa9"},
    // A byte that starts no whole character is a character of its own.
    {"stray_bytes_kept",
     "\xc3"
     "a\xa9",
     100,
     "\xc3"
     "a\xa9"},
    {"limit_of_a_name", std::string(5000, 'n'), kNameExcerptLength,
     std::string(kNameExcerptLength, 'n') + "..."},
};

void PrintTo(const ExcerptCase& row, std::ostream* os) { *os << row.name; }

class ExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(ExcerptTest, EscapedAndCut) {
  EXPECT_EQ(Excerpt(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ExcerptTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Whatever the bytes, the excerpt is one line of at most limit + 3 characters.
TEST(ExcerptBoundsTest, EveryByteGivesOneShortLine) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t start = 0; start < all.size(); start += 37) {
    const std::string e = Excerpt(std::string_view(all).substr(start));
    EXPECT_LE(e.size(), kExcerptLength + 3);
    for (char c : e) {
      const unsigned char u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7f) << "byte " << static_cast<int>(u) << " at " << start;
    }
  }
}

}  // namespace
