// The command line of mandel -> start-up Settings, and the initial view they describe.
// No SDL calls and no model; messages go to the stream given (getopt's own to stderr).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/place.h"
#include "colour/colouring.h"
#include "deep/floatexp.h"
#include "palette/palette.h"

// Largest window side accepted by -x and -y: 16384 x 16384 pixels keeps the pixel count
// (2^28) and every per-pixel array index far below INT_MAX.
inline constexpr int kMaxWindowSide = 16384;
// Largest side of a picture written by -o (a poster, rendered in bands).
inline constexpr int kMaxPosterSide = 65536;
// -a takes 1 to this many samples a side.
inline constexpr int kMaxSamples = 8;
// -t takes a movie's length in seconds from kMinMovieSeconds to kMaxMovieSeconds.
inline constexpr double kMinMovieSeconds = 0.1;
inline constexpr double kMaxMovieSeconds = 86400;
// -b and -j double iterLimit up to this value and no further, so that a long run of
// repeated options cannot overflow it.
inline constexpr int kMaxIterLimit = 1 << 30;
// -n takes counts from 1 to this (the largest count -b can reach).
inline constexpr long kMaxRenderCount = kMaxIterLimit;
// -z takes scales from 10^kMinScaleExponent to kMaxScale: above, long double's spans would
// overflow; below, a centre of kMaxCentreLength characters no longer places a pixel. Under
// kMinLongDoubleScale (place.h) the scale carries an exponent of its own.
inline constexpr int kMinScaleExponent = -100000;
inline constexpr long double kMaxScale = 1e4900L;
// -r and -i take texts of at most this many characters, on the command line and in a
// picture: the sign, "0." and the 100 007 decimals that put a centre within a thousandth
// of a pixel at a scale of 1e-100000 on the widest window. Longer would only make the deep
// model compute with more bits than any view needs.
inline constexpr std::size_t kMaxCentreLength = 100010;
// A view's command line as ViewCommandLine writes it: "mandel -r RE -i IM -z SCALE", the
// centres at their longest and a scale of up to 64 characters (it needs 30 at most).
inline constexpr std::size_t kMaxViewLineLength =
    sizeof "mandel -r  -i  -z " - 1 + 2 * kMaxCentreLength + 64;

struct Settings {
  int winWidth = 640;
  int winHeight = 480;
  Uint32 videoFlags = 0;
  float frameRate = 30.0f;  // frames per second of the interactive loop; 0 is unpaced
  bool benchmark = false;
  bool jumpBenchmark = false;
  int iterLimit = 256;  // the -b run ends when curIter reaches it
  // The scale is viewScale x 2^scaleExponent. From kMinLongDoubleScale up the exponent is
  // 0 and viewScale is the scale itself, as long double reads it; below, viewScale is the
  // mantissa (0.5 up to 1) and the exponent as deep as the scale needs.
  long double viewScale = 1.0L;
  std::int64_t scaleExponent = 0;
  long double startRe = -0.5L;
  long double startIm = 0.0L;  // as the model stores it: minus the -i value
  // The -r and -i texts as given, whole, for views deeper than long double resolves (a
  // number in another form, such as hexadecimal, as the decimal of its double value);
  // empty when the option was not given (the defaults above hold).
  std::string startReText{};
  std::string startImText{};
  std::string outFile{};   // -o: render to this PNG without a window; empty for none
  long renderCount = 0;    // -n: the count -o renders to; 0 for "until it stops changing"
  std::string loadFile{};  // -l: a PNG whose text chunk holds the view to open
  int startPalette = 0;    // palette of the first picture (from -l)
  int startCount = 0;      // count to jump to at start-up (from -l); 0 for none
  int samples = 1;         // -a: samples a side of each pixel of -o (from -l unless given)
  bool samplesGiven = false;
  double movieSeconds = 0;  // -t: a movie's length; 0 for one second per halving of scale
  // Whether -x and -y were given: a picture opened by -l gives the sides that were not.
  bool widthGiven = false;
  bool heightGiven = false;
  // -k: the colouring of the first picture; -l gives it where no -k did.
  colour::Colouring colouring = colour::Colouring::kPalette;
  bool colouringGiven = false;
  std::string gradientFile{};  // -g: a .ggr file, read by LoadGradient (gradient_file.h)
  // The gradient to start with, as .ggr text (from -g, or from -l where no -g is given);
  // empty for the first built-in one.
  std::string gradientText{};

  bool operator==(const Settings&) const = default;
};

struct ParsedOptions {
  Settings settings;
  int exitStatus = 0;  // non-zero: the run ends at once with this status
};

// Reads argv with getopt "bjfr:i:z:x:y:o:n:l:k:g:a:t:" (getopt's own diagnostics stay on and
// go to stderr); the program's messages go to err. Restarts getopt, so it may be called
// again. -l and -g are only recorded here: the picture is read by LoadPicture (bookmark.h),
// the gradient by LoadGradient (gradient_file.h). A value that a message quotes is quoted as
// Excerpt gives it.
ParsedOptions ParseOptions(int argc, char* argv[], FILE* err);

// Whether a file name asks for a movie: it ends in .mp4, .mkv or .webm.
bool IsMovieName(const std::string& name);
// Whether the settings write a picture (-o of a name that is not a movie's): sides up to
// kMaxPosterSide.
bool WritesPicture(const Settings& s);

// True when the command line asks for a run without pacing (-b, -j or -o), read the way
// ParseOptions reads a line that it accepts. No messages, no state, no allocation: the
// loader's early call (main.cpp) asks before the C library has started.
bool RunsUnpaced(int argc, char* const argv[]);

// Sets the view of s (centre texts and values, scale) from a view's command line, as
// ViewCommandLine writes it: "mandel" and then -r, -i and -z with their values, one space
// between words. The scale is read in full (its digits give it exactly: as long double, or
// below its range as MPFR reads it), the centre as -r and -i read it. A line longer than
// kMaxViewLineLength is refused before it is looked at. False with error saying why (one line,
// quoting at most an excerpt of the line) for anything else, s unchanged.
bool ApplyViewLine(const std::string& line, Settings& s, std::string& error);

// The scale of the settings as one number, at any depth.
inline deep::Fx<long double> SettingsScale(const Settings& s) {
  return ScaleValue(s.viewScale, s.scaleExponent);
}

// The model's view for the settings: centre and spans, square pixels. The spans at any
// depth are spanReX and spanImX; spanRe and spanIm are them in long double (0 or subnormal
// below its range).
struct View {
  long double centerRe;
  long double centerIm;
  long double spanRe;
  long double spanIm;
  deep::Fx<long double> spanReX;
  deep::Fx<long double> spanImX;
};
View InitialView(const Settings& settings);
