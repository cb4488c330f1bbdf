// What the -l fuzz targets ask of every outcome: settings that the program can use, or one
// short line that says why. Plain checks that abort with the input; no libFuzzer calls.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/options.h"

namespace loadcheck {

// A message quotes excerpts and a name, never a file's text in full.
inline constexpr std::size_t kMaxMessage = 512;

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

// A text that -r or -i could have given: not too long, and read whole as a finite number.
inline bool IsCentreText(const std::string& text) {
  if (text.empty()) return true;
  if (text.size() > kMaxCentreLength) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(v);
}

// Settings after a successful load from `base`: the picture's view, count, palette and
// sides (and its samples), everything else as it was.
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
  require(std::isfinite(s.viewScale) && s.viewScale >= kMinScale && s.viewScale <= kMaxScale,
          "scale");
  require(std::isfinite(s.startRe) && std::isfinite(s.startIm), "centre");
  require(IsCentreText(s.startReText) && IsCentreText(s.startImText), "centre text");
  // The picture's view replaces the command line's: a centre without text is the default.
  require(!s.startReText.empty() || s.startRe == -0.5L, "re without text");
  require(!s.startImText.empty() || s.startIm == 0, "im without text");
  Settings rest = s;
  rest.winWidth = base.winWidth;
  rest.winHeight = base.winHeight;
  rest.startCount = base.startCount;
  rest.startPalette = base.startPalette;
  rest.viewScale = base.viewScale;
  rest.startRe = base.startRe;
  rest.startIm = base.startIm;
  rest.startReText = base.startReText;
  rest.startImText = base.startImText;
  rest.samples = base.samples;
  require(rest == base, "a setting besides the picture's changed");
}

}  // namespace loadcheck
