// What the -l fuzz targets ask of every outcome: settings that the program can use, or one
// short line that says why. Plain checks that abort with the input; no libFuzzer calls.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/options.h"
#include "colour/ggr.h"

namespace loadcheck {

// A message quotes excerpts and a name, never a file's text in full.
inline constexpr std::size_t kMaxMessage = 512;

// The first 4096 bytes of an input, printable, the rest escaped as \xNN, for a failure's
// message.
inline std::string Shown(const std::string& text) {
  std::string out;
  char hex[8];
  for (unsigned char c : text.substr(0, 4096)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

[[noreturn]] inline void Fail(const char* target, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n[%s]\n", target, what, detail.c_str());
  std::abort();
}

inline void Require(bool ok, const char* target, const char* what, const std::string& detail) {
  if (!ok) Fail(target, what, detail);
}

// One line: no control byte but the newline that ends it, when ended says there is one.
inline bool IsOneLine(const std::string& m, bool ended) {
  if (ended && (m.empty() || m.back() != '\n')) return false;
  const std::size_t body = ended ? m.size() - 1 : m.size();
  for (std::size_t i = 0; i < body; ++i) {
    const unsigned char c = static_cast<unsigned char>(m[i]);
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// A scale that -z could have given, held as the settings hold it: from kMinLongDoubleScale
// up as itself, below as a normalised mantissa and an exponent down to -z's floor
// (10^-100000 is 0.57 x 2^-332192).
inline bool IsScale(const Settings& s) {
  if (!std::isfinite(s.viewScale)) return false;
  if (s.scaleExponent == 0) return s.viewScale >= kMinLongDoubleScale && s.viewScale <= kMaxScale;
  deep::Fx<long double> floor;
  ReadScaleText(("1e" + std::to_string(kMinScaleExponent)).c_str(), floor);
  const deep::Fx<long double> x = SettingsScale(s);
  return s.viewScale >= 0.5L && s.viewScale < 1 && s.scaleExponent >= -332192 &&
         x < deep::Fx<long double>::Of(kMinLongDoubleScale) && !(x < floor);
}

// A text that -r or -i could have given: not too long, and read whole as a finite number.
inline bool IsCentreText(const std::string& text) {
  if (text.empty()) return true;
  if (text.size() > kMaxCentreLength) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(v);
}

// Settings after a successful load from `base`: the picture's view, count, palette, sides,
// colouring and gradient (and its samples), everything else as it was.
inline void CheckLoaded(const Settings& s, const Settings& base, const char* target,
                        const std::string& input) {
  auto require = [&](bool ok, const char* what) { Require(ok, target, what, input); };
  // With -o of a picture, a poster opens again as one.
  const int side = WritesPicture(base) ? kMaxPosterSide : kMaxWindowSide;
  require(s.winWidth >= 1 && s.winWidth <= side, "width");
  require(s.winHeight >= 1 && s.winHeight <= side, "height");
  require(s.samples >= 1 && s.samples <= kMaxSamples, "samples");
  require(!base.samplesGiven || s.samples == base.samples, "samples given were not kept");
  require(!base.widthGiven || s.winWidth == base.winWidth, "a width given was not kept");
  require(!base.heightGiven || s.winHeight == base.winHeight, "a height given was not kept");
  require(s.startCount >= 1 && s.startCount <= kMaxRenderCount, "count");
  require(s.startPalette >= 0 && s.startPalette < kPaletteCount, "palette");
  require(IsScale(s), "scale");
  require(std::isfinite(s.startRe) && std::isfinite(s.startIm), "centre");
  require(IsCentreText(s.startReText) && IsCentreText(s.startImText), "centre text");
  // The picture's view replaces the command line's: a centre without text is the default.
  require(!s.startReText.empty() || s.startRe == -0.5L, "re without text");
  require(!s.startImText.empty() || s.startIm == 0, "im without text");
  require(
      static_cast<int>(s.colouring) >= 0 && static_cast<int>(s.colouring) < colour::kColouringCount,
      "colouring");
  require(!base.colouringGiven || s.colouring == base.colouring, "a colouring given was not kept");
  colour::Gradient gradient;
  colour::GgrError problem;
  require(s.gradientText.empty() || colour::ReadGgr(s.gradientText, gradient, problem),
          "a gradient that does not read");
  Settings rest = s;
  rest.winWidth = base.winWidth;
  rest.winHeight = base.winHeight;
  rest.startCount = base.startCount;
  rest.startPalette = base.startPalette;
  rest.viewScale = base.viewScale;
  rest.scaleExponent = base.scaleExponent;
  rest.startRe = base.startRe;
  rest.startIm = base.startIm;
  rest.startReText = base.startReText;
  rest.startImText = base.startImText;
  rest.colouring = base.colouring;
  rest.gradientText = base.gradientText;
  rest.samples = base.samples;
  require(rest == base, "a setting besides the picture's changed");
}

}  // namespace loadcheck
