// The command line of mandel -> start-up Settings. Every value is checked before it is
// used, so a bad size or scale never reaches the model.
#include "app/options.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "app/excerpt.h"
#include "deep/decimal.h"

namespace {

constexpr char kOptionString[] = "bjfr:i:z:x:y:o:n:l:k:g:a:t:";
constexpr char kArgumentLetters[] = "rizxyonlkgat";
constexpr char kUsage[] =
    "usage: mandel [-b] [-j] [-f] [-r real] [-i imag] [-z scale] [-x width] [-y height]"
    " [-o file] [-n count] [-l file] [-k colouring] [-g gradient.ggr] [-a samples]"
    " [-t seconds]\n";

// A value as the messages quote it: whole when short, an excerpt when long or not printable.
std::string Quoted(std::string_view text) { return "`" + Excerpt(text) + "'"; }

// A whole number from 1 to maxValue, written in full with no sign or spaces.
template <typename Int>
bool ParseWhole(const char* text, Int maxValue, Int& value) {
  const char* end = text + std::strlen(text);
  Int parsed = 0;
  const auto [ptr, ec] = std::from_chars(text, end, parsed);
  if (ec != std::errc() || ptr != end || parsed < 1 || parsed > maxValue) return false;
  value = parsed;
  return true;
}

// A finite number, converted as atof converts it (to double), with nothing left over.
bool ParseReal(const char* text, double& value) {
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

enum class ScaleCheck { Ok, NotAboveZero, OutOfRange };

// The floor of -z, as ReadScaleText reads its text.
deep::Fx<long double> MinScale() {
  deep::Fx<long double> floor;
  ReadScaleText(("1e" + std::to_string(kMinScaleExponent)).c_str(), floor);
  return floor;
}

// A scale as long double holds it; with asDouble, as atof converts it where a double holds
// it in full, so that the views the long double model draws keep their bits. Below
// kMinLongDoubleScale, as MPFR reads it, with an exponent of its own.
ScaleCheck ParseScale(const char* text, bool asDouble, long double& value, std::int64_t& exponent) {
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) {
    return ScaleCheck::NotAboveZero;
  }
  char* end = nullptr;
  errno = 0;
  const long double wide = std::strtold(text, &end);
  const bool range = errno == ERANGE;
  if (*end != '\0' || std::isnan(wide) || std::signbit(wide)) return ScaleCheck::NotAboveZero;
  // Infinity as text is not a number; as a number too large to hold, out of range.
  if (std::isinf(wide) && !range) return ScaleCheck::NotAboveZero;
  if (wide == 0 && !range) return ScaleCheck::NotAboveZero;
  if (wide > kMaxScale) return ScaleCheck::OutOfRange;
  if (!range && wide >= kMinLongDoubleScale) {
    const double narrow = std::strtod(text, nullptr);
    value = asDouble && std::isfinite(narrow) && narrow >= DBL_MIN ? narrow : wide;
    exponent = 0;
    return ScaleCheck::Ok;
  }
  // Below long double's reach (an underflow, or too close to it): the digits themselves.
  deep::Fx<long double> deep;
  if (!ReadScaleText(text, deep) || deep < MinScale()) return ScaleCheck::OutOfRange;
  value = deep.m;
  exponent = deep.e;
  return ScaleCheck::Ok;
}

// The text a precise centre is read from: the option's own text when it is decimal, else
// the decimal of the double value that the long double model gets.
std::string CentreText(const char* text, double value) {
  if (deep::IsDecimal(text)) return text;
  char decimal[64];
  std::snprintf(decimal, sizeof decimal, "%.17g", value);
  return decimal;
}

// Applies the value of -r, -i or -z to s; false with the message for a bad one. A typed
// scale is atof's where a double holds it; a saved view's digits are read in full.
bool ApplyViewValue(char letter, const char* text, bool typed, Settings& s, std::string& message) {
  char line[160];
  const std::size_t length = std::strlen(text);
  if (letter != 'z' && length > kMaxCentreLength) {
    std::snprintf(line, sizeof line,
                  "Option -%c needs a finite number of at most %zu characters, not ", letter,
                  kMaxCentreLength);
    message = line + Quoted(text) + " (" + std::to_string(length) + " characters).\n";
    return false;
  }
  if (letter == 'z') {
    switch (ParseScale(text, typed, s.viewScale, s.scaleExponent)) {
      case ScaleCheck::Ok:
        return true;
      case ScaleCheck::NotAboveZero:
        message = "Option -z needs a finite number above 0, not `";
        break;
      case ScaleCheck::OutOfRange:
        std::snprintf(line, sizeof line, "Option -z needs a number from 1e%d to %Lg, not `",
                      kMinScaleExponent, kMaxScale);
        message = line;
        break;
    }
    message += Excerpt(text);
    message += "'.\n";
    return false;
  }
  double real = 0;
  if (!ParseReal(text, real)) {
    std::snprintf(line, sizeof line, "Option -%c needs a finite number, not ", letter);
    message = line + Quoted(text) + ".\n";
    return false;
  }
  if (letter == 'r') {
    s.startRe = real;
    s.startReText = CentreText(text, real);
  } else {
    s.startIm = -static_cast<long double>(real);
    s.startImText = CentreText(text, real);
  }
  return true;
}

// The offending character of a '?' from getopt: a letter that lacks its argument, a
// printable character or another byte. glibc hands bytes above 0x7f over as negative
// values, so only the byte itself is ever looked up.
void ReportBadOption(int optionChar, FILE* err) {
  const unsigned char byte = static_cast<unsigned char>(optionChar);
  if (byte != '\0' && std::strchr(kArgumentLetters, byte) != nullptr)
    std::fprintf(err, "Option -%c requires an argument.\n", byte);
  else if (byte < 0x80 && std::isprint(byte))
    std::fprintf(err, "Unknown option `-%c'.\n", byte);
  else
    std::fprintf(err, "Unknown option character `\\x%x'.\n", static_cast<unsigned>(byte));
  std::fputs(kUsage, err);
}

}  // namespace

namespace {

// Applies one option that getopt returned (not '?') to s; false with the message for a
// bad value.
bool ApplyOption(int c, const char* arg, Settings& s, std::string& message) {
  char line[96];
  switch (c) {
    case 'j':
      s.jumpBenchmark = true;
      [[fallthrough]];
    case 'b':
      s.benchmark = true;
      if (s.iterLimit < kMaxIterLimit) s.iterLimit *= 2;
      s.frameRate = 0;
      return true;
    case 'f':
      // ORed rather than added, so that a second -f keeps full screen.
      s.videoFlags |= SDL_FULLSCREEN;
      return true;
    case 'r':
    case 'i':
    case 'z':
      return ApplyViewValue(static_cast<char>(c), arg, true, s, message);
    case 'x':
    case 'y':
      // Up to a poster's side here; a window's is checked once every option is read.
      if (!ParseWhole(arg, kMaxPosterSide, c == 'x' ? s.winWidth : s.winHeight)) {
        std::snprintf(line, sizeof line, "Option -%c needs a whole number from 1 to %d, not ", c,
                      WritesPicture(s) ? kMaxPosterSide : kMaxWindowSide);
        message = line + Quoted(arg) + ".\n";
        return false;
      }
      (c == 'x' ? s.widthGiven : s.heightGiven) = true;
      return true;
    case 'a':
      if (!ParseWhole(arg, kMaxSamples, s.samples)) {
        std::snprintf(line, sizeof line, "Option -a needs a whole number from 1 to %d, not ",
                      kMaxSamples);
        message = line + Quoted(arg) + ".\n";
        return false;
      }
      s.samplesGiven = true;
      return true;
    case 't':
      if (!ParseReal(arg, s.movieSeconds) || !(s.movieSeconds >= kMinMovieSeconds) ||
          !(s.movieSeconds <= kMaxMovieSeconds)) {
        std::snprintf(line, sizeof line, "Option -t needs a number of seconds from %g to %g, not ",
                      kMinMovieSeconds, kMaxMovieSeconds);
        message = line + Quoted(arg) + ".\n";
        s.movieSeconds = 0;
        return false;
      }
      return true;
    case 'n':
      if (!ParseWhole(arg, kMaxRenderCount, s.renderCount)) {
        std::snprintf(line, sizeof line, "Option -n needs a whole number from 1 to %ld, not ",
                      kMaxRenderCount);
        message = line + Quoted(arg) + ".\n";
        return false;
      }
      return true;
    case 'k':
      if (const auto named = colour::ColouringNamed(arg)) {
        s.colouring = *named;
        s.colouringGiven = true;
        return true;
      }
      message =
          "Option -k needs one of palette, smooth, distance or both, not " + Quoted(arg) + ".\n";
      return false;
    default:  // 'o', 'l' and 'g'
      if (*arg == '\0') {
        std::snprintf(line, sizeof line, "Option -%c needs a file name, not `'.\n", c);
        message = line;
        return false;
      }
      (c == 'o' ? s.outFile : c == 'l' ? s.loadFile : s.gradientFile) = arg;
      return true;
  }
}

// What the options together ask for, once all are read: a window's sides, and -a and -t
// only where they mean something. False with the message otherwise.
// widthText, heightText: the values -x and -y were given as.
bool CheckTogether(const Settings& s, const char* widthText, const char* heightText,
                   std::string& message) {
  char line[96];
  for (const auto& [letter, side, text] :
       {std::tuple{'x', s.winWidth, widthText}, std::tuple{'y', s.winHeight, heightText}}) {
    if (text != nullptr && side > kMaxWindowSide && !WritesPicture(s)) {
      std::snprintf(line, sizeof line, "Option -%c needs a whole number from 1 to %d, not ", letter,
                    kMaxWindowSide);
      message = line + Quoted(text) + ".\n";
      return false;
    }
  }
  if (s.samplesGiven && s.outFile.empty()) {
    message = "Option -a works only with -o (a picture or a movie).\n";
    return false;
  }
  if (s.movieSeconds > 0 && !IsMovieName(s.outFile)) {
    message = "Option -t works only with a movie (-o NAME.mp4, NAME.mkv or NAME.webm).\n";
    return false;
  }
  return true;
}

}  // namespace

bool IsMovieName(const std::string& name) {
  for (const char* tail : {".mp4", ".mkv", ".webm"}) {
    const std::size_t n = std::strlen(tail);
    if (name.size() > n && name.compare(name.size() - n, n, tail) == 0) return true;
  }
  return false;
}

bool WritesPicture(const Settings& s) { return !s.outFile.empty() && !IsMovieName(s.outFile); }

ParsedOptions ParseOptions(int argc, char* argv[], FILE* err) {
  ParsedOptions result;
  // glibc's full reset: optind = 1 would keep a pointer into the previous argv.
  optind = 0;
  int c;
  const char* widthText = nullptr;
  const char* heightText = nullptr;
  while ((c = getopt(argc, argv, kOptionString)) != -1) {
    if (c == 'x') widthText = optarg;
    if (c == 'y') heightText = optarg;
    if (c == '?') {
      ReportBadOption(optopt, err);
      result.exitStatus = 1;
      return result;
    }
    std::string message;
    if (!ApplyOption(c, optarg, result.settings, message)) {
      std::fputs(message.c_str(), err);
      result.exitStatus = 1;
      return result;
    }
  }
  std::string message;
  if (!CheckTogether(result.settings, widthText, heightText, message)) {
    std::fputs(message.c_str(), err);
    result.exitStatus = 1;
  }
  return result;
}

// As getopt reads kOptionString: operands are passed over (GNU getopt permutes them to the
// end), "--" ends the options, and an option's argument is the rest of its word or else
// the next word.
bool RunsUnpaced(int argc, char* const argv[]) {
  bool unpaced = false;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const char* word = argv[i];
    if (word[0] != '-' || word[1] == '\0') continue;
    if (word[1] == '-' && word[2] == '\0') break;
    for (const char* p = word + 1; *p != '\0'; ++p) {
      if (*p == 'b' || *p == 'j' || *p == 'o') unpaced = true;
      if (std::strchr(kArgumentLetters, *p) != nullptr) {
        if (p[1] == '\0') ++i;
        break;
      }
    }
  }
  return unpaced;
}

bool ApplyViewLine(const std::string& line, Settings& s, std::string& error) {
  // Before the words are split: a line of any length must cost no more than its check.
  if (line.size() > kMaxViewLineLength) {
    error = "a view's command line has at most " + std::to_string(kMaxViewLineLength) +
            " characters, not " + std::to_string(line.size()) + " (" + Quoted(line) + ")";
    return false;
  }
  const std::string notAView = Quoted(line) + " is not a view's command line";
  // A NUL byte would end a value early where it is read as C text.
  if (line.find('\0') != std::string::npos) {
    error = notAView;
    return false;
  }
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t space = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  if (words.empty() || words[0] != "mandel" || words.size() % 2 != 1) {
    error = notAView;
    return false;
  }
  Settings changed = s;
  for (std::size_t i = 1; i < words.size(); i += 2) {
    const std::string& option = words[i];
    if (option.size() != 2 || option[0] != '-' || std::strchr("riz", option[1]) == nullptr) {
      error = notAView;
      return false;
    }
    std::string message;
    if (!ApplyViewValue(option[1], words[i + 1].c_str(), false, changed, message)) {
      error = message.substr(0, message.size() - 2) + " in " + Quoted(line);
      return false;
    }
  }
  s = changed;
  return true;
}

View InitialView(const Settings& settings) {
  using Fx = deep::Fx<long double>;
  if (settings.scaleExponent == 0) {
    // In this order and in long double, so that the spans are the same on every platform.
    const long double spanIm = settings.viewScale * 2.5L;
    const long double spanRe = spanIm * settings.winWidth / settings.winHeight;
    return {settings.startRe, settings.startIm, spanRe, spanIm, Fx::Of(spanRe), Fx::Of(spanIm)};
  }
  // The same steps in Fx, which rounds as long double would with a wider exponent.
  const Fx spanIm = SettingsScale(settings) * Fx::Of(2.5L);
  const Fx spanRe = spanIm * Fx::Of(settings.winWidth) / Fx::Of(settings.winHeight);
  return {settings.startRe, settings.startIm, spanRe.To(), spanIm.To(), spanRe, spanIm};
}
