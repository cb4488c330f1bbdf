// libFuzzer target for -g: the input is a gradient file's bytes, read as -g reads them. Each
// must give a gradient that tiles [0, 1] with colours in range, writes out and reads back to
// itself and makes a table, or one short line that says why. Anything else aborts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/gradient_file.h"
#include "colour/gradient.h"
#include "load_checks.h"

namespace {

constexpr char kTarget[] = "gradient_fuzz";
// ReadGradientText is given this name, and each refusal must start with it: "fuzz.ggr: ".
constexpr char kName[] = "fuzz.ggr";

// NaN fails both comparisons, so it counts as out of range.
bool InUnit(double v) { return v >= 0 && v <= 1; }

void CheckGradient(const colour::Gradient& g, const std::string& input) {
  using loadcheck::Require;
  // This goes first because front() and back() below are undefined on an empty list.
  Require(!g.segments.empty() && g.segments.size() <= colour::kMaxSegments, kTarget,
          "segment count", input);
  Require(g.segments.front().left == 0 && g.segments.back().right == 1, kTarget, "ends", input);
  for (std::size_t i = 0; i < g.segments.size(); ++i) {
    const colour::Segment& s = g.segments[i];
    // Equal points pass, so a segment may have no width and Evaluate has to cope with one.
    Require(s.left <= s.middle && s.middle <= s.right, kTarget, "points out of order", input);
    // The match is exact, with no tolerance: 0 to 0.4 followed by 0.4 to 1 passes, while a second
    // segment starting at 0.41 or 0.39 aborts.
    Require(i == 0 || s.left == g.segments[i - 1].right, kTarget, "a gap", input);
    for (const colour::Rgba& c : {s.leftColour, s.rightColour})
      Require(InUnit(c.r) && InUnit(c.g) && InUnit(c.b) && InUnit(c.a), kTarget,
              "a colour out of range", input);
  }
  // Both ends are sampled as well as points between; the results need only be finite, not within
  // [0, 1].
  for (double x : {0.0, 0.25, 0.5, 0.999, 1.0}) {
    const colour::Rgba c = colour::Evaluate(g, x);
    Require(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a),
            kTarget, "a colour that is not finite", input);
  }
  const colour::GradientTable t = colour::MakeTable(g);
  for (std::uint32_t w : t.words) Require(w <= 0xFFFFFFu, kTarget, "a word beyond 24 bits", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using loadcheck::Require;
  // Built from pointer and length, so NUL bytes in the input are kept.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string input = loadcheck::Shown(text);
  colour::Gradient g;
  std::string error;
  if (ReadGradientText(text, kName, g, error)) {
    Require(error.empty(), kTarget, "a message with success", input + "\n" + error);
    CheckGradient(g, input);
    colour::Gradient again;
    // The && compares the gradients only once the second read has succeeded.
    Require(ReadGradientText(colour::WriteGgr(g), kName, again, error) && again == g, kTarget,
            "written out, it does not read back to itself", input + "\n" + error);
  } else {
    const std::string head = std::string(kName) + ": ";
    // compare stops at the end of a shorter error, so an empty one fails here instead of throwing.
    Require(error.compare(0, head.size(), head) == 0, kTarget, "a message without the name",
            input + "\n" + error);
    // With false, no closing newline is expected, and one anywhere fails as a control byte.
    Require(loadcheck::IsOneLine(error, false) && error.size() <= loadcheck::kMaxMessage, kTarget,
            "not one short line", input + "\n" + error);
  }
  return 0;
}
