// The GIMP gradient file (.ggr): "GIMP Gradient", an optional "Name:" line, a segment count
// and one line per segment. Its reader takes untrusted bytes; its writer gives back text the
// reader reads to the same gradient. Text only; sees no other layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "colour/gradient.h"

namespace colour {

// A file holds at most this many bytes and segments: ample for gradients people make (a
// few dozen segments), and small enough that a picture can carry one in a text chunk.
inline constexpr std::size_t kMaxGgrBytes = std::size_t{1} << 20;
inline constexpr int kMaxSegments = 4096;

// Why a file is not a gradient: where, what was wrong and the text there. The text is the
// line as read (cut to kMaxQuotedBytes), for the caller to quote safely; empty when there
// is nothing to quote.
inline constexpr std::size_t kMaxQuotedBytes = 256;
struct GgrError {
  int line = 0;  // from 1; 0 for the file as a whole
  std::string what;
  std::string text;
};

// Reads a gradient: the header line "GIMP Gradient", "Name: ..." (optional), a count from 1
// to kMaxSegments, then per segment left, middle and right points, left and right RGBA
// (each a number from 0 to 1), the blending type (0 linear, 1 curved, 2 sine, 3 sphere
// increasing, 4 sphere decreasing, 5 step) and the colour type (0 RGB, 1 HSV
// counter-clockwise, 2 HSV clockwise), optionally two colour-source fields (0 to 4). The
// segments must tile [0, 1] in order; only blank lines may follow them. Lines may end in
// CR LF. Points and colours within 1e-6 of their range or of the segment before are taken
// as lying on it. False with error for anything else; out is then unchanged.
bool ReadGgr(std::string_view text, Gradient& out, GgrError& error);

// The gradient as a .ggr file, every number with the digits that read back to it.
std::string WriteGgr(const Gradient& g);

}  // namespace colour
