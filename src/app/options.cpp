// The command line of mandel -> start-up Settings. Every value is checked before it is
// used, so a bad size or scale never reaches the model.
#include "app/options.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kOptionString[] = "bjfr:i:z:x:y:";
constexpr char kArgumentLetters[] = "rizxy";
constexpr char kUsage[] =
    "usage: mandel [-b] [-j] [-f] [-r real] [-i imag] [-z scale] [-x width] [-y height]\n";

// A whole number from 1 to kMaxWindowSide, written in full with no sign or spaces.
bool ParseSide(const char* text, int& value) {
  const char* end = text + std::strlen(text);
  int parsed = 0;
  const auto [ptr, ec] = std::from_chars(text, end, parsed);
  if (ec != std::errc() || ptr != end || parsed < 1 || parsed > kMaxWindowSide) return false;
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

ParsedOptions ParseOptions(int argc, char* argv[], FILE* err) {
  ParsedOptions result;
  Settings& s = result.settings;
  // glibc's full reset: optind = 1 would keep a pointer into the previous argv.
  optind = 0;
  int c;
  while ((c = getopt(argc, argv, kOptionString)) != -1) {
    double real = 0;
    switch (c) {
      case 'j':
        s.jumpBenchmark = true;
        [[fallthrough]];
      case 'b':
        s.benchmark = true;
        if (s.iterLimit < kMaxIterLimit) s.iterLimit *= 2;
        s.frameRate = 0;
        break;
      case 'f':
        // ORed rather than added, so that a second -f keeps full screen.
        s.videoFlags |= SDL_FULLSCREEN;
        break;
      case 'r':
      case 'i':
        if (!ParseReal(optarg, real)) {
          std::fprintf(err, "Option -%c needs a finite number, not `%s'.\n", c, optarg);
          result.exitStatus = 1;
          return result;
        }
        if (c == 'r')
          s.startRe = real;
        else
          s.startIm = -static_cast<long double>(real);
        break;
      case 'z':
        if (!ParseReal(optarg, real) || !(real > 0)) {
          std::fprintf(err, "Option -z needs a finite number above 0, not `%s'.\n", optarg);
          result.exitStatus = 1;
          return result;
        }
        s.viewScale = real;
        break;
      case 'x':
      case 'y':
        if (!ParseSide(optarg, c == 'x' ? s.winWidth : s.winHeight)) {
          std::fprintf(err, "Option -%c needs a whole number from 1 to %d, not `%s'.\n", c,
                       kMaxWindowSide, optarg);
          result.exitStatus = 1;
          return result;
        }
        break;
      default:
        ReportBadOption(optopt, err);
        result.exitStatus = 1;
        return result;
    }
  }
  return result;
}

View InitialView(const Settings& settings) {
  // In this order and in long double, so that the spans are the same on every platform.
  const long double spanIm = settings.viewScale * 2.5L;
  const long double spanRe = spanIm * settings.winWidth / settings.winHeight;
  return {settings.startRe, settings.startIm, spanRe, spanIm};
}
