// Gradients: colour along [0, 1] in segments, as the GIMP gradient format describes them,
// and the table of pixel words that painting reads. Plain arithmetic; sees no other layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace colour {

// How a segment moves from its left colour to its right one: the blending function of the
// position (the step type is the format's later addition), and the colour space.
enum class Blend { kLinear, kCurved, kSine, kSphereIncreasing, kSphereDecreasing, kStep };
inline constexpr int kBlendCount = 6;
enum class Space { kRgb, kHsvCounterClockwise, kHsvClockwise };
inline constexpr int kSpaceCount = 3;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Rgba&) const = default;
};

struct Segment {
  double left = 0, middle = 0.5, right = 1;  // 0 <= left <= middle <= right <= 1
  Rgba leftColour, rightColour;
  Blend blend = Blend::kLinear;
  Space space = Space::kRgb;
  // Where the file says each end's colour comes from (0: as given; 1 to 4: a foreground or
  // background colour). There is none here, so the colours as given are used; the fields
  // are kept so that the file is written back as it was read.
  int leftSource = 0, rightSource = 0;
  bool hasSources = false;
  bool operator==(const Segment&) const = default;
};

// Segments that tile [0, 1] in order, each starting where the one before ends.
struct Gradient {
  std::string name;
  std::vector<Segment> segments;
  bool operator==(const Gradient&) const = default;
};

// The colour at x (clamped to [0, 1]), by the format's rules: the segment holding x, the
// blending of its position about the middle point, then the colour space.
Rgba Evaluate(const Gradient& g, double x);

// The table painting reads: the gradient at the middle of each of kTableSize equal steps,
// as words 0x00RRGGBB with alpha laid over black. A table is made once and only read.
inline constexpr int kTableSize = 1024;
struct GradientTable {
  std::string name;
  std::array<std::uint32_t, kTableSize> words{};
  std::uint32_t lightest = 0;  // the word of highest luminance: the distance colouring's
};
GradientTable MakeTable(const Gradient& g);

}  // namespace colour
