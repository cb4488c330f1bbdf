// The command line: every option, repeats, and each message with its status, run as one
// table through the parser with standard error captured (getopt writes its own lines).
#include "app/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kUsage =
    "usage: mandel [-b] [-j] [-f] [-r real] [-i imag] [-z scale] [-x width] [-y height] [-o file] "
    "[-n count] [-l file] [-k colouring] [-g gradient.ggr] [-a samples] [-t seconds]\n";

// A centre of 400 significant digits, more than any floating type holds.
const std::string kLongCentre = "-0." + std::string(399, '7') + "1";
const std::string kLongBad = kLongCentre + "x";
// The longest centre a view takes, and one character more.
const std::string kLongestCentre = "0." + std::string(kMaxCentreLength - 3, '3') + "1";
const std::string kTooLongCentre = kLongestCentre + "1";

struct Parsed {
  ParsedOptions result;
  std::string err;  // everything written to standard error, getopt's lines included
};

// Parses "mandel args..." with the messages going to stderr, which is captured.
Parsed Parse(const std::vector<std::string>& args) {
  std::vector<std::string> storage{"mandel"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(capture), 2);
  Parsed p{ParseOptions(static_cast<int>(storage.size()), argv.data(), stderr), ""};
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);

  std::rewind(capture);
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) p.err.append(buf, n);
  std::fclose(capture);
  return p;
}

// A scale as the settings hold it below long double's floor for scales: its mantissa and
// binary exponent.
Settings Scaled(long double x) {
  int e = 0;
  const long double m = std::frexp(x, &e);
  return {.viewScale = m, .scaleExponent = e};
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  Settings expected;
};

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

const OptionCase kCases[] = {
    {"none", {}, {}},
    {"b", {"-b"}, {.frameRate = 0, .benchmark = true, .iterLimit = 512}},
    {"b_b", {"-b", "-b"}, {.frameRate = 0, .benchmark = true, .iterLimit = 1024}},
    {"j", {"-j"}, {.frameRate = 0, .benchmark = true, .jumpBenchmark = true, .iterLimit = 512}},
    {"j_b",
     {"-j", "-b"},
     {.frameRate = 0, .benchmark = true, .jumpBenchmark = true, .iterLimit = 1024}},
    {"b_many_times_stops_doubling",
     std::vector<std::string>(30, "-b"),
     {.frameRate = 0, .benchmark = true, .iterLimit = 1 << 30}},
    {"f", {"-f"}, {.videoFlags = SDL_FULLSCREEN}},
    {"f_f_stays_full_screen", {"-f", "-f"}, {.videoFlags = SDL_FULLSCREEN}},
    {"grouped",
     {"-bf"},
     {.videoFlags = SDL_FULLSCREEN, .frameRate = 0, .benchmark = true, .iterLimit = 512}},
    // Converted as atof converts: to the nearest double, then widened; the text is kept.
    {"r", {"-r", "0.1"}, {.startRe = static_cast<long double>(0.1), .startReText = "0.1"}},
    {"r_negative", {"-r", "-1.25"}, {.startRe = -1.25L, .startReText = "-1.25"}},
    {"i_is_negated", {"-i", "0.5"}, {.startIm = -0.5L, .startImText = "0.5"}},
    {"r_long_text_kept_whole",
     {"-r", kLongCentre},
     {.startRe = static_cast<long double>(std::strtod(kLongCentre.c_str(), nullptr)),
      .startReText = kLongCentre}},
    {"i_long_text_kept_whole",
     {"-i", kLongCentre},
     {.startIm = -static_cast<long double>(std::strtod(kLongCentre.c_str(), nullptr)),
      .startImText = kLongCentre}},
    {"r_of_the_longest_length",
     {"-r", kLongestCentre},
     {.startRe = static_cast<long double>(1.0 / 3), .startReText = kLongestCentre}},
    // A form the precise centre cannot read is kept as the decimal of its double.
    {"r_hex_as_decimal", {"-r", "0x1p-3"}, {.startRe = 0.125L, .startReText = "0.125"}},
    {"i_plus_sign_and_exponent", {"-i", "+25e-2"}, {.startIm = -0.25L, .startImText = "+25e-2"}},
    {"z", {"-z", "0.5"}, {.viewScale = 0.5L}},
    // Where a double holds the scale in full it is atof's value, so that shallow views
    // keep their bits; below, long double's.
    {"z_as_double", {"-z", "0.1"}, {.viewScale = static_cast<long double>(0.1)}},
    {"z_subnormal_double_as_long_double", {"-z", "4e-320"}, {.viewScale = 4e-320L}},
    {"z_beyond_double", {"-z", "1e-400"}, {.viewScale = 1e-400L}},
    {"z_at_the_small_end", {"-z", "1e-4900"}, {.viewScale = 1e-4900L}},
    {"z_at_the_large_end", {"-z", "1e4900"}, {.viewScale = 1e4900L}},
    {"z_twice_the_small_end", {"-z", "2e-4900"}, {.viewScale = 2e-4900L}},
    // Below it the scale keeps the long double mantissa, with an exponent of its own.
    {"z_just_below_the_small_end", {"-z", "9.999e-4901"}, Scaled(9.999e-4901L)},
    {"z_below_the_small_end", {"-z", "1e-4910"}, Scaled(1e-4910L)},
    {"z_subnormal_as_long_double_keeps_every_bit",
     {"-z", "0x1.8000000000000002p-16400"},
     {.viewScale = 0x1.8000000000000002p-1L, .scaleExponent = -16399}},
    {"z_far_below_long_double",
     {"-z", "0x1p-300000"},
     {.viewScale = 0.5L, .scaleExponent = -299999}},
    {"z_deep_then_shallow_again", {"-z", "1e-6000", "-z", "0.5"}, {.viewScale = 0.5L}},
    {"x_y",
     {"-x", "800", "-y", "600"},
     {.winWidth = 800, .winHeight = 600, .widthGiven = true, .heightGiven = true}},
    {"x_attached", {"-x320"}, {.winWidth = 320, .widthGiven = true}},
    {"sides_at_their_limits",
     {"-x", "16384", "-y", "1"},
     {.winWidth = 16384, .winHeight = 1, .widthGiven = true, .heightGiven = true}},
    {"later_value_wins",
     {"-x", "320", "-r", "1", "-x", "200", "-r", "2"},
     {.winWidth = 200, .startRe = 2, .startReText = "2", .widthGiven = true}},
    {"non_options_ignored",
     {"picture", "-b"},
     {.frameRate = 0, .benchmark = true, .iterLimit = 512}},
    {"o", {"-o", "out.png"}, {.outFile = "out.png"}},
    {"n", {"-n", "5000"}, {.renderCount = 5000}},
    {"n_at_its_limits", {"-n", "1", "-n", "1073741824"}, {.renderCount = 1 << 30}},
    {"l", {"-l", "saved.png"}, {.loadFile = "saved.png"}},
    {"o_n_l_attached",
     {"-oa.png", "-n7", "-lb.png"},
     {.outFile = "a.png", .renderCount = 7, .loadFile = "b.png"}},
    // -k: each colouring by name, the later one winning; -g only recorded.
    {"k_palette", {"-k", "palette"}, {.colouringGiven = true}},
    {"k_smooth",
     {"-k", "smooth"},
     {.colouring = colour::Colouring::kSmooth, .colouringGiven = true}},
    {"k_distance_glued",
     {"-kdistance"},
     {.colouring = colour::Colouring::kDistance, .colouringGiven = true}},
    {"k_later_wins",
     {"-k", "smooth", "-k", "both"},
     {.colouring = colour::Colouring::kBoth, .colouringGiven = true}},
    {"g", {"-g", "fire.ggr"}, {.gradientFile = "fire.ggr"}},
    // A picture of -o is a poster up to 65536 a side, whichever order the options come in.
    {"poster_sides",
     {"-x", "65536", "-o", "p.png", "-y", "20000"},
     {.winWidth = 65536, .winHeight = 20000, .outFile = "p.png", .widthGiven = true,
      .heightGiven = true}},
    {"samples", {"-o", "p.png", "-a", "8"}, {.outFile = "p.png", .samples = 8, .samplesGiven = true}},
    {"movie_seconds",
     {"-t", "12.5", "-o", "zoom.webm"},
     {.outFile = "zoom.webm", .movieSeconds = 12.5}},
    {"movie_samples",
     {"-o", "zoom.mkv", "-a1"},
     {.outFile = "zoom.mkv", .samples = 1, .samplesGiven = true}},
};

// Each ends the run with status 1 and exactly this on standard error.
const ErrorCase kErrors[] = {
    {"unknown_letter", {"-q"}, "mandel: invalid option -- 'q'\nUnknown option `-q'.\n" + kUsage},
    {"help_letter", {"-h"}, "mandel: invalid option -- 'h'\nUnknown option `-h'.\n" + kUsage},
    {"help_word", {"--help"}, "mandel: invalid option -- '-'\nUnknown option `--'.\n" + kUsage},
    {"unknown_after_good",
     {"-b", "-q"},
     "mandel: invalid option -- 'q'\nUnknown option `-q'.\n" + kUsage},
    {"r_last",
     {"-r"},
     "mandel: option requires an argument -- 'r'\nOption -r requires an argument.\n" + kUsage},
    {"y_last",
     {"-x", "8", "-y"},
     "mandel: option requires an argument -- 'y'\nOption -y requires an argument.\n" + kUsage},
    // A byte above 0x7f reaches the parser as a negative char: shown by its byte value.
    {"byte_above_ascii",
     {"-\xe9"},
     "mandel: invalid option -- '\xe9'\nUnknown option character `\\xe9'.\n" + kUsage},
    {"control_character",
     {"-\x01"},
     "mandel: invalid option -- '\x01'\nUnknown option character `\\x1'.\n" + kUsage},

    {"x_zero", {"-x", "0"}, "Option -x needs a whole number from 1 to 16384, not `0'.\n"},
    {"x_too_large",
     {"-x", "16385"},
     "Option -x needs a whole number from 1 to 16384, not `16385'.\n"},
    {"y_negative", {"-y", "-5"}, "Option -y needs a whole number from 1 to 16384, not `-5'.\n"},
    {"y_fraction", {"-y", "1.5"}, "Option -y needs a whole number from 1 to 16384, not `1.5'.\n"},
    {"x_trailing_text",
     {"-x", "12px"},
     "Option -x needs a whole number from 1 to 16384, not `12px'.\n"},
    {"x_empty", {"-x", ""}, "Option -x needs a whole number from 1 to 16384, not `'.\n"},
    {"x_overflowing",
     {"-x", "99999999999"},
     "Option -x needs a whole number from 1 to 16384, not `99999999999'.\n"},
    {"x_takes_next_option_as_value",
     {"-x", "-y", "5"},
     "Option -x needs a whole number from 1 to 16384, not `-y'.\n"},
    {"bad_value_not_rescued_by_later_one",
     {"-x", "0", "-x", "800"},
     "Option -x needs a whole number from 1 to 16384, not `0'.\n"},
    // A window, or a movie, keeps a window's sides; a picture of -o takes a poster's.
    {"window_wider_than_a_window",
     {"-x", "20000"},
     "Option -x needs a whole number from 1 to 16384, not `20000'.\n"},
    {"movie_wider_than_a_window",
     {"-o", "a.mp4", "-y", "16385"},
     "Option -y needs a whole number from 1 to 16384, not `16385'.\n"},
    {"poster_too_large",
     {"-o", "a.png", "-x", "65537"},
     "Option -x needs a whole number from 1 to 65536, not `65537'.\n"},
    {"samples_zero", {"-o", "a.png", "-a", "0"}, "Option -a needs a whole number from 1 to 8, not `0'.\n"},
    {"samples_nine", {"-o", "a.png", "-a", "9"}, "Option -a needs a whole number from 1 to 8, not `9'.\n"},
    {"samples_in_a_window", {"-a", "2"}, "Option -a works only with -o (a picture or a movie).\n"},
    {"seconds_for_a_picture",
     {"-o", "a.png", "-t", "5"},
     "Option -t works only with a movie (-o NAME.mp4, NAME.mkv or NAME.webm).\n"},
    {"seconds_zero",
     {"-o", "a.mp4", "-t", "0"},
     "Option -t needs a number of seconds from 0.1 to 86400, not `0'.\n"},
    {"seconds_text",
     {"-o", "a.mp4", "-t", "ten"},
     "Option -t needs a number of seconds from 0.1 to 86400, not `ten'.\n"},
    {"seconds_last",
     {"-t"},
     "mandel: option requires an argument -- 't'\nOption -t requires an argument.\n" + kUsage},
    {"z_negative", {"-z", "-1"}, "Option -z needs a finite number above 0, not `-1'.\n"},
    {"z_zero", {"-z", "0"}, "Option -z needs a finite number above 0, not `0'.\n"},
    {"z_nan", {"-z", "nan"}, "Option -z needs a finite number above 0, not `nan'.\n"},
    {"z_infinite", {"-z", "inf"}, "Option -z needs a finite number above 0, not `inf'.\n"},
    {"r_text", {"-r", "abc"}, "Option -r needs a finite number, not `abc'.\n"},
    {"r_overflowing", {"-r", "1e999"}, "Option -r needs a finite number, not `1e999'.\n"},
    {"r_empty", {"-r", ""}, "Option -r needs a finite number, not `'.\n"},
    {"i_infinite", {"-i", "-inf"}, "Option -i needs a finite number, not `-inf'.\n"},
    {"i_trailing_text", {"-i", "0.5i"}, "Option -i needs a finite number, not `0.5i'.\n"},
    // A long value is quoted by its first hundred characters, control bytes escaped.
    {"r_long_with_trailing_text",
     {"-r", kLongBad},
     "Option -r needs a finite number, not `" + kLongBad.substr(0, 100) + "...'.\n"},
    {"x_control_characters",
     {"-x", "12\n\x1b[2J"},
     "Option -x needs a whole number from 1 to 16384, not `12\\n\\x1b[2J'.\n"},
    {"n_long",
     {"-n", std::string(5000, '9')},
     "Option -n needs a whole number from 1 to 1073741824, not `" + std::string(100, '9') +
         "...'.\n"},
    {"z_long",
     {"-z", std::string(300, '-')},
     "Option -z needs a finite number above 0, not `" + std::string(100, '-') + "...'.\n"},
    {"r_too_long",
     {"-r", kTooLongCentre},
     "Option -r needs a finite number of at most 100010 characters, not `" +
         kTooLongCentre.substr(0, 100) + "...' (100011 characters).\n"},
    {"i_too_long_even_as_digits_only",
     {"-i", std::string(kMaxCentreLength + 1, '1')},
     "Option -i needs a finite number of at most 100010 characters, not `" + std::string(100, '1') +
         "...' (100011 characters).\n"},
    {"z_below_range",
     {"-z", "1e-100001"},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `1e-100001'.\n"},
    {"z_just_below_range",
     {"-z", "0.99e-100000"},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `0.99e-100000'.\n"},
    // Below even MPFR's exponents.
    {"z_underflowing",
     {"-z", "1e-5000000000"},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `1e-5000000000'.\n"},
    {"z_above_range",
     {"-z", "1e+4901"},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `1e+4901'.\n"},
    {"z_overflowing",
     {"-z", "1e5000"},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `1e5000'.\n"},
    {"z_hexadecimal_below_range",
     {"-z", "0x1p-400000"},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `0x1p-400000'.\n"},
    {"z_negative_underflowing",
     {"-z", "-1e-5000"},
     "Option -z needs a finite number above 0, not `-1e-5000'.\n"},
    {"z_minus_zero", {"-z", "-0"}, "Option -z needs a finite number above 0, not `-0'.\n"},
    {"n_zero", {"-n", "0"}, "Option -n needs a whole number from 1 to 1073741824, not `0'.\n"},
    {"n_too_large",
     {"-n", "1073741825"},
     "Option -n needs a whole number from 1 to 1073741824, not `1073741825'.\n"},
    {"n_negative",
     {"-n", "-3"},
     "Option -n needs a whole number from 1 to 1073741824, not `-3'.\n"},
    {"n_text",
     {"-n", "many"},
     "Option -n needs a whole number from 1 to 1073741824, not `many'.\n"},
    {"n_exponent",
     {"-n", "1e6"},
     "Option -n needs a whole number from 1 to 1073741824, not `1e6'.\n"},
    {"o_empty", {"-o", ""}, "Option -o needs a file name, not `'.\n"},
    {"l_empty", {"-l", ""}, "Option -l needs a file name, not `'.\n"},
    {"g_empty", {"-g", ""}, "Option -g needs a file name, not `'.\n"},
    {"k_unknown",
     {"-k", "Smooth"},
     "Option -k needs one of palette, smooth, distance or both, not `Smooth'.\n"},
    {"k_control_bytes",
     {"-k", "both\n\x1b[2J"},
     "Option -k needs one of palette, smooth, distance or both, not `both\\n\\x1b[2J'.\n"},
    {"k_last",
     {"-k"},
     "mandel: option requires an argument -- 'k'\nOption -k requires an argument.\n" + kUsage},
    {"o_last",
     {"-o"},
     "mandel: option requires an argument -- 'o'\nOption -o requires an argument.\n" + kUsage},
    {"n_last",
     {"-n"},
     "mandel: option requires an argument -- 'n'\nOption -n requires an argument.\n" + kUsage},
    {"l_last",
     {"-x", "5", "-l"},
     "mandel: option requires an argument -- 'l'\nOption -l requires an argument.\n" + kUsage},
};

void PrintTo(const OptionCase& row, std::ostream* os) { *os << row.name; }
void PrintTo(const ErrorCase& row, std::ostream* os) { *os << row.name; }

// Each case runs the parser afresh in the same process, so the tables also show that
// getopt is restarted between calls.
class OptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsTest, Settings) {
  const Parsed p = Parse(GetParam().args);
  EXPECT_EQ(p.result.exitStatus, 0);
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(p.result.settings == GetParam().expected);
}

// The loader's early call reads the command line without the parser: both must agree on
// whether the run is paced, for every line the parser accepts.
TEST_P(OptionsTest, RunsUnpacedAgreesWithTheParser) {
  const Parsed p = Parse(GetParam().args);
  ASSERT_EQ(p.result.exitStatus, 0);
  std::vector<std::string> storage{"mandel"};
  storage.insert(storage.end(), GetParam().args.begin(), GetParam().args.end());
  std::vector<char*> argv;
  for (auto& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  const Settings& s = p.result.settings;
  EXPECT_EQ(RunsUnpaced(static_cast<int>(storage.size()), argv.data()),
            s.benchmark || !s.outFile.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, OptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Lines whose words look like the options that make a run unpaced without being them, and
// the reverse: option arguments, operands (which getopt passes over), and "--".
const OptionCase kPacingCases[] = {
    {"l_takes_dash_b", {"-l", "-b"}, {.loadFile = "-b"}},
    {"l_glued_dash_b", {"-l-b"}, {.loadFile = "-b"}},
    {"grouped_l_takes_dash_j", {"-fl", "-j"}, {.videoFlags = SDL_FULLSCREEN, .loadFile = "-j"}},
    {"o_glued", {"-ob.png"}, {.outFile = "b.png"}},
    {"n_then_o", {"-n", "5", "-o", "x.png"}, {.outFile = "x.png", .renderCount = 5}},
    {"operand_then_b", {"stray", "-b"}, {.frameRate = 0, .benchmark = true, .iterLimit = 512}},
    {"b_after_double_dash", {"--", "-b"}, {}},
    {"dash_alone_then_j",
     {"-", "-j"},
     {.frameRate = 0, .benchmark = true, .jumpBenchmark = true, .iterLimit = 512}},
};

INSTANTIATE_TEST_SUITE_P(Pacing, OptionsTest, ::testing::ValuesIn(kPacingCases),
                         [](const auto& row) { return std::string(row.param.name); });

class OptionErrorsTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OptionErrorsTest, MessageAndStatus) {
  const Parsed p = Parse(GetParam().args);
  EXPECT_EQ(p.result.exitStatus, 1);
  EXPECT_EQ(p.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionErrorsTest, ::testing::ValuesIn(kErrors),
                         [](const auto& row) { return std::string(row.param.name); });

// A view's command line, as a saved picture carries it, read back into the settings.
struct ViewLineCase {
  const char* name;
  std::string line;
  bool ok;
  Settings expected;    // from default settings; unused when !ok
  std::string error{};  // when given, the whole error of a bad line
};

// The longest line a view may have: both centres and a scale at their longest.
const std::string kLongestScale = "1." + std::string(62, '0');
const std::string kLongestLine =
    "mandel -r " + kLongestCentre + " -i " + kLongestCentre + " -z " + kLongestScale;
// A line of repeated options far beyond any view's length.
std::string RepeatedLine() {
  std::string line = "mandel";
  for (int i = 0; i < 50000; ++i) line += " -r 0";
  return line;
}

const ViewLineCase kViewLines[] = {
    {"all_three",
     "mandel -r -0.75 -i 0.1 -z 0.001",
     true,
     {.viewScale = 0.001L,
      .startRe = -0.75L,
      .startIm = -static_cast<long double>(0.1),
      .startReText = "-0.75",
      .startImText = "0.1"}},
    {"deep_and_long",
     "mandel -r " + kLongCentre + " -i 0 -z 1e-300",
     true,
     {.viewScale = 1e-300L,
      .startRe = static_cast<long double>(std::strtod(kLongCentre.c_str(), nullptr)),
      .startIm = -0.0L,
      .startReText = kLongCentre,
      .startImText = "0"}},
    {"scale_only", "mandel -z 2", true, {.viewScale = 2}},
    // A saved scale is read in full, not as a double: 21 digits give a long double back.
    {"scale_of_long_double", "mandel -z 0.0500000000000000000007", true, {.viewScale = 0.05L}},
    {"scale_below_long_doubles_floor", "mandel -z 1e-4910", true, Scaled(1e-4910L)},
    {"scale_far_below",
     "mandel -z 0x1p-300000",
     true,
     {.viewScale = 0.5L, .scaleExponent = -299999}},
    {"scale_below_the_floor",
     "mandel -z 1e-100001",
     false,
     {},
     "Option -z needs a number from 1e-100000 to 1e+4900, not `1e-100001' in `mandel -z "
     "1e-100001'"},
    {"not_mandel", "other -z 2", false, {}},
    {"empty", "", false, {}},
    {"other_option", "mandel -x 5", false, {}},
    {"missing_value", "mandel -r 1 -i", false, {}},
    {"bad_value",
     "mandel -z 0",
     false,
     {},
     "Option -z needs a finite number above 0, not `0' in `mandel -z 0'"},
    {"longest",
     kLongestLine,
     true,
     {.viewScale = 1,
      .startRe = static_cast<long double>(1.0 / 3),
      .startIm = -static_cast<long double>(1.0 / 3),
      .startReText = kLongestCentre,
      .startImText = kLongestCentre}},
    {"one_character_longer_than_the_longest",
     kLongestLine + "0",
     false,
     {},
     "a view's command line has at most 200102 characters, not 200103 (`" +
         kLongestLine.substr(0, 100) + "...')"},
    {"repeated_options",
     RepeatedLine(),
     false,
     {},
     "a view's command line has at most 200102 characters, not 250006 (`" +
         RepeatedLine().substr(0, 100) + "...')"},
    {"centre_too_long",
     "mandel -r " + kTooLongCentre,
     false,
     {},
     "Option -r needs a finite number of at most 100010 characters, not `" +
         kTooLongCentre.substr(0, 100) + "...' (100011 characters) in `mandel -r " +
         kTooLongCentre.substr(0, 90) + "...'"},
    {"nul_byte",
     std::string("mandel -r 0\0 -z 1", 17),
     false,
     {},
     "`mandel -r 0\\x00 -z 1' is not a view's command line"},
    {"control_characters_escaped",
     "mandel -r 1\n -z \x1b[2J",
     false,
     {},
     "Option -r needs a finite number, not `1\\n' in `mandel -r 1\\n -z \\x1b[2J'"},
    {"two_spaces", "mandel  -z 2", false, {}},
    {"trailing_space", "mandel -z 2 ", false, {}},
};

void PrintTo(const ViewLineCase& row, std::ostream* os) { *os << row.name; }

class ViewLineTest : public ::testing::TestWithParam<ViewLineCase> {};

TEST_P(ViewLineTest, SettingsOrError) {
  Settings s;
  std::string error;
  EXPECT_EQ(ApplyViewLine(GetParam().line, s, error), GetParam().ok);
  if (GetParam().ok) {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(s == GetParam().expected);
    EXPECT_EQ(std::signbit(s.startIm), std::signbit(GetParam().expected.startIm));
  } else {
    EXPECT_NE(error, "");
    if (!GetParam().error.empty()) {
      EXPECT_EQ(error, GetParam().error);
    }
    EXPECT_TRUE(s == Settings{}) << "a bad line changed the settings";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ViewLineTest, ::testing::ValuesIn(kViewLines),
                         [](const auto& row) { return std::string(row.param.name); });

// Scales beyond long double: the nearest value of a 64-bit mantissa, as long double would
// round it with a wide enough exponent, against the decimal read at 1024 bits.
TEST(ScaleOption, BeyondLongDoubleTheNearestLongDoubleMantissa) {
  const struct {
    const char* text;
    std::int64_t exponent;  // 10^-6000 = 0.674... x 2^-19931
  } cases[] = {{"1e-6000", -19931}, {"1e-100000", -332192}, {"7.45e-60000", -199312}};
  for (const auto& c : cases) {
    const Parsed p = Parse({"-z", c.text});
    ASSERT_EQ(p.result.exitStatus, 0) << c.text << ": " << p.err;
    const Settings& s = p.result.settings;
    EXPECT_EQ(s.scaleExponent, c.exponent) << c.text;
    EXPECT_GE(s.viewScale, 0.5L) << c.text;
    EXPECT_LT(s.viewScale, 1.0L) << c.text;
    mpfr_t exact, got;
    mpfr_inits2(1024, exact, got, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(exact, c.text, 10, MPFR_RNDN);
    mpfr_set_ld(got, s.viewScale, MPFR_RNDN);
    mpfr_mul_2si(got, got, static_cast<long>(s.scaleExponent), MPFR_RNDN);
    mpfr_sub(got, got, exact, MPFR_RNDN);
    // Within half a unit in the 64th bit: rounded once, to nearest.
    mpfr_abs(got, got, MPFR_RNDN);
    mpfr_mul_2si(got, got, 65 - static_cast<long>(s.scaleExponent), MPFR_RNDN);
    EXPECT_LE(mpfr_cmp_ui(got, 1), 0) << c.text;
    mpfr_clears(exact, got, static_cast<mpfr_ptr>(nullptr));
    // A saved view reads it the same.
    Settings fromLine;
    std::string error;
    ASSERT_TRUE(ApplyViewLine(std::string("mandel -z ") + c.text, fromLine, error)) << error;
    EXPECT_TRUE(fromLine == s) << c.text;
  }
}

// Spans from a scale held as mantissa and exponent are those of the same scale in long
// double, wherever long double holds them: the Fx steps round as long double's do.
TEST(InitialViewTest, AScaleWithItsOwnExponentGivesLongDoublesSpans) {
  for (long double scale : {1.0L, 0.3L, 7.45e-22L, 1e-300L, 1e-4910L, 3e-4925L}) {
    for (const auto& [w, h] : {std::pair{640, 480}, {7, 3}, {1, 16384}}) {
      Settings plain;
      plain.viewScale = scale;
      plain.winWidth = w;
      plain.winHeight = h;
      Settings split = plain;
      int e = 0;
      split.viewScale = std::frexp(scale, &e);
      split.scaleExponent = e;
      const View a = InitialView(plain), b = InitialView(split);
      EXPECT_EQ(a.spanIm, b.spanIm) << static_cast<double>(scale) << " " << w << "x" << h;
      EXPECT_EQ(a.spanRe, b.spanRe) << static_cast<double>(scale) << " " << w << "x" << h;
      EXPECT_EQ(b.spanImX.To(), b.spanIm);
      EXPECT_EQ(b.spanReX.To(), b.spanRe);
    }
  }
}

TEST(InitialViewTest, SpansBeyondLongDoubleCarryTheirExponent) {
  Settings s;
  s.winWidth = 800;
  s.winHeight = 600;
  s.viewScale = 0.5L;
  s.scaleExponent = -30000;  // 2^-30001
  const View v = InitialView(s);
  // 2.5 x 2^-30001, then x 800 / 600 rounded as long double rounds 1.25 x 800 / 600.
  EXPECT_EQ(v.spanImX.m, 0.625L);
  EXPECT_EQ(v.spanImX.e, -29999);
  const long double re = (1.25L * 800) / 600;
  int e = 0;
  const long double m = std::frexp(re, &e);
  EXPECT_EQ(v.spanReX.m, m);
  EXPECT_EQ(v.spanReX.e, e - 30000);
  EXPECT_EQ(v.spanIm, 0.0L);
  EXPECT_EQ(v.spanRe, 0.0L);
}

TEST(InitialViewTest, SquarePixelsAroundTheRequestedCentre) {
  Settings s;
  View v = InitialView(s);
  EXPECT_EQ(v.centerRe, -0.5L);
  EXPECT_EQ(v.centerIm, 0.0L);
  EXPECT_EQ(v.spanIm, 2.5L);
  EXPECT_EQ(v.spanRe, 2.5L * 640 / 480);

  s.viewScale = 0.5L;
  s.winWidth = 800;
  s.winHeight = 600;
  s.startIm = -0.5L;
  v = InitialView(s);
  EXPECT_EQ(v.centerIm, -0.5L);
  EXPECT_EQ(v.spanIm, 1.25L);
  // Scaled by the width first, then divided by the height, in long double.
  EXPECT_EQ(v.spanRe, (1.25L * 800) / 600);
}

}  // namespace
