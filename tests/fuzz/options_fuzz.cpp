// libFuzzer target for the command line: the input, split at NUL bytes, is the argument list
// after "mandel", parsed as the program parses it. Each input must give settings the program
// can use, with RunsUnpaced agreeing on its pacing, or status 1 with exactly one of the
// documented messages; anything else aborts.
#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/excerpt.h"
#include "app/options.h"
#include "load_checks.h"

namespace {

const std::string kUsage =
    "usage: mandel [-b] [-j] [-f] [-r real] [-i imag] [-z scale] [-x width] [-y height] [-o file] "
    "[-n count] [-l file] [-k colouring] [-g gradient.ggr] [-a samples] [-t seconds]\n";

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "options_fuzz: %s\n[%s]\n", what, detail.c_str());
  std::abort();
}

void Require(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) Fail(what, detail);
}

struct Run {
  ParsedOptions result;
  std::string messages;  // getopt's lines and the program's, in the order written
};

// Parses "mandel args..." with standard error itself pointed at a memory stream, so that
// getopt's own line is captured along with the program's.
Run Parse(const std::vector<std::string>& args) {
  std::vector<std::string> storage{"mandel"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  char* text = nullptr;
  size_t size = 0;
  FILE* capture = open_memstream(&text, &size);
  Require(capture != nullptr, "open_memstream failed");
  FILE* const savedStderr = stderr;
  stderr = capture;
  Run run{ParseOptions(static_cast<int>(storage.size()), argv.data(), capture), ""};
  stderr = savedStderr;
  std::fclose(capture);
  run.messages.assign(text, size);
  std::free(text);
  return run;
}

// RunsUnpaced over "mandel args...", as the loader's early call sees the command line.
bool Unpaced(const std::vector<std::string>& args) {
  std::vector<std::string> storage{"mandel"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return RunsUnpaced(static_cast<int>(storage.size()), argv.data());
}

bool Finite(long double v) { return std::isfinite(v); }

// Settings that the program can build a window and a model from.
void CheckSettings(const Settings& s, const std::string& input) {
  // A picture of -o may be a poster; a window or a movie has a window's sides.
  const int side = WritesPicture(s) ? kMaxPosterSide : kMaxWindowSide;
  Require(s.winWidth >= 1 && s.winWidth <= side, "width out of range", input);
  Require(s.winHeight >= 1 && s.winHeight <= side, "height out of range", input);
  Require(s.samples >= 1 && s.samples <= kMaxSamples, "samples out of range", input);
  Require(!s.samplesGiven || !s.outFile.empty(), "-a without -o", input);
  Require(s.samplesGiven || s.samples == 1, "samples without -a", input);
  Require(s.movieSeconds == 0 || (s.movieSeconds >= kMinMovieSeconds &&
                                  s.movieSeconds <= kMaxMovieSeconds && IsMovieName(s.outFile)),
          "-t", input);
  Require(s.videoFlags == 0 || s.videoFlags == SDL_FULLSCREEN, "video flags", input);
  Require(!s.jumpBenchmark || s.benchmark, "-j without benchmark", input);
  Require(s.frameRate == (s.benchmark ? 0.0f : 30.0f), "frame rate", input);
  // 256 doubled once per -b or -j, and never past kMaxIterLimit.
  Require(s.iterLimit >= 256 && s.iterLimit <= kMaxIterLimit &&
              (s.iterLimit & (s.iterLimit - 1)) == 0 && (s.iterLimit > 256) == s.benchmark,
          "iterLimit", input);
  Require(loadcheck::IsScale(s), "viewScale", input);
  Require(Finite(s.startRe) && Finite(s.startIm), "centre", input);
  // A centre's text is given with its value, and reads back to that value as a double.
  Require(!s.startReText.empty() || s.startRe == -0.5L, "re without text", input);
  Require(!s.startImText.empty() || s.startIm == 0, "im without text", input);
  for (const std::string* text : {&s.startReText, &s.startImText}) {
    Require(text->size() <= kMaxCentreLength, "centre text too long", input);
    if (text->empty()) continue;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    Require(*end == '\0' && std::isfinite(v), "centre text", input);
  }
  if (!s.startReText.empty())
    Require(static_cast<long double>(std::strtod(s.startReText.c_str(), nullptr)) == s.startRe,
            "re text and value", input);
  if (!s.startImText.empty())
    Require(-static_cast<long double>(std::strtod(s.startImText.c_str(), nullptr)) == s.startIm,
            "im text and value", input);
  Require(s.renderCount >= 0 && s.renderCount <= kMaxRenderCount, "renderCount", input);
  Require(s.startCount == 0 && s.startPalette == 0, "-l is read later", input);
  Require(s.widthGiven || s.winWidth == 640, "widthGiven", input);
  // -k sets a colouring of its four; -g is read later.
  Require(
      static_cast<int>(s.colouring) >= 0 && static_cast<int>(s.colouring) < colour::kColouringCount,
      "colouring", input);
  Require(s.colouringGiven || s.colouring == colour::Colouring::kPalette, "colouringGiven", input);
  Require(s.gradientText.empty(), "-g is read later", input);
  Require(s.heightGiven || s.winHeight == 480, "heightGiven", input);
  const View v = InitialView(s);
  // Long double holds the spans of a scale it holds; the deep model takes any other.
  if (s.scaleExponent == 0)
    Require(Finite(v.spanRe) && Finite(v.spanIm) && v.spanRe > 0 && v.spanIm > 0, "spans", input);
  Require(Finite(v.spanReX.m) && Finite(v.spanImX.m) && v.spanReX.m > 0 && v.spanImX.m > 0,
          "spans at any depth", input);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& s, std::size_t at, const std::string& head) {
  return s.size() >= at + head.size() && s.compare(at, head.size(), head) == 0;
}

// optarg is a whole argument, or the rest of one after its option letter, and a message
// quotes it as Excerpt gives it: whether quoted is such a value's excerpt, and if length
// is given, whether some such value has that length.
bool IsQuotedArgument(const std::string& quoted, const std::vector<std::string>& args,
                      long length = -1) {
  for (const std::string& a : args)
    for (std::size_t start = 0; start <= a.size(); ++start)
      if ((length < 0 || static_cast<long>(a.size() - start) == length) &&
          Excerpt(std::string_view(a).substr(start)) == quoted)
        return true;
  return false;
}

// The one-line messages about a bad value: the letter, its rule and the value as quoted.
bool IsValueMessage(const std::string& m, const std::vector<std::string>& args) {
  if (m.size() < 9 || m.compare(0, 8, "Option -") != 0 || !EndsWith(m, ".\n")) return false;
  const char letter = m[8];
  std::string rule;
  if (letter == 'r' || letter == 'i')
    rule = " needs a finite number, not `";
  else if (letter == 'z')
    rule = " needs a finite number above 0, not `";
  else if (letter == 'x' || letter == 'y')
    rule = StartsWith(m, 9, " needs a whole number from 1 to 65536, not `")
               ? " needs a whole number from 1 to 65536, not `"
               : " needs a whole number from 1 to 16384, not `";
  else if (letter == 'a')
    rule = m == "Option -a works only with -o (a picture or a movie).\n"
               ? std::string()
               : " needs a whole number from 1 to 8, not `";
  else if (letter == 't')
    rule = m == "Option -t works only with a movie (-o NAME.mp4, NAME.mkv or NAME.webm).\n"
               ? std::string()
               : " needs a number of seconds from 0.1 to 86400, not `";
  else if (letter == 'n')
    rule = " needs a whole number from 1 to 1073741824, not `";
  else if (letter == 'o' || letter == 'l' || letter == 'g')
    return m.compare(9, std::string::npos, " needs a file name, not `'.\n") == 0;
  else if (letter == 'k')
    rule = " needs one of palette, smooth, distance or both, not `";
  else
    return false;
  // The messages about options that do not go together quote nothing.
  if (rule.empty()) return true;
  if (letter == 'z' && !StartsWith(m, 9, rule))
    rule = " needs a number from 1e-100000 to 1e+4900, not `";
  // A centre too long to take, with its length.
  const std::string tooLong = " needs a finite number of at most " +
                              std::to_string(kMaxCentreLength) + " characters, not `";
  if ((letter == 'r' || letter == 'i') && StartsWith(m, 9, tooLong)) {
    const std::size_t close = m.rfind("' (");
    if (close == std::string::npos || close < 9 + tooLong.size() || !EndsWith(m, " characters).\n"))
      return false;
    const std::string count = m.substr(close + 3, m.size() - close - 3 - 14);
    char* end = nullptr;
    const long length = std::strtol(count.c_str(), &end, 10);
    return *end == '\0' && length > static_cast<long>(kMaxCentreLength) &&
           IsQuotedArgument(m.substr(9 + tooLong.size(), close - 9 - tooLong.size()), args, length);
  }
  if (!StartsWith(m, 9, rule) || !EndsWith(m, "'.\n")) return false;
  const std::size_t start = 9 + rule.size();
  if (start + 3 > m.size()) return false;
  return IsQuotedArgument(m.substr(start, m.size() - start - 3), args);
}

// getopt's line, the program's line for the same character, and the usage line.
bool IsBadOptionMessage(const std::string& m) {
  const std::string missing = "mandel: option requires an argument -- '";
  const std::string invalid = "mandel: invalid option -- '";
  bool needsArgument;
  size_t at;
  if (m.compare(0, missing.size(), missing) == 0) {
    needsArgument = true;
    at = missing.size();
  } else if (m.compare(0, invalid.size(), invalid) == 0) {
    needsArgument = false;
    at = invalid.size();
  } else {
    return false;
  }
  if (at + 3 > m.size() || m.compare(at + 1, 2, "'\n") != 0) return false;
  const unsigned char c = static_cast<unsigned char>(m[at]);
  // Only the letters that take a value can lack one; they are never invalid.
  const bool takesValue = c != '\0' && std::strchr("rizxyonlkgat", c) != nullptr;
  if (takesValue != needsArgument) return false;
  char line[64];
  if (takesValue)
    std::snprintf(line, sizeof line, "Option -%c requires an argument.\n", c);
  else if (c < 0x80 && std::isprint(c))
    std::snprintf(line, sizeof line, "Unknown option `-%c'.\n", c);
  else
    std::snprintf(line, sizeof line, "Unknown option character `\\x%x'.\n", c);
  return m.substr(at + 3) == line + kUsage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    args.emplace_back();
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\0')
        args.emplace_back();
      else
        args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::string input;
  for (const std::string& a : args) input += " [" + a + "]";

  const Run run = Parse(args);
  if (run.result.exitStatus == 0) {
    Require(run.messages.empty(), "a message with status 0", input + "\n" + run.messages);
    CheckSettings(run.result.settings, input);
    // The wait is chosen from the command line before the parser runs; both must agree.
    const Settings& st = run.result.settings;
    Require(Unpaced(args) == (st.benchmark || !st.outFile.empty()),
            "RunsUnpaced disagrees with the parser", input);
  } else {
    Require(run.result.exitStatus == 1, "a status other than 0 and 1", input);
    const bool valueMessage = IsValueMessage(run.messages, args);
    Require(valueMessage || IsBadOptionMessage(run.messages), "not one of the documented messages",
            input + "\n" + run.messages);
    // A value's message is one short line, whatever the value holds.
    if (valueMessage)
      Require(run.messages.size() <= 256 && run.messages.find('\n') == run.messages.size() - 1,
              "a value's message longer than a line", input + "\n" + run.messages);
  }
  // getopt restarts: the same argv parses the same way a second time.
  const Run again = Parse(args);
  Require(again.result.exitStatus == run.result.exitStatus &&
              again.result.settings == run.result.settings && again.messages == run.messages,
          "a second parse differs", input);
  return 0;
}
