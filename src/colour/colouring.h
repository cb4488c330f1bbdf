// The colourings a picture can be painted in: the five palettes, or one of the colourings
// by escape time and distance. Names only; sees no other layer.
#pragma once

#include <optional>
#include <string_view>

namespace colour {

// In the order the k key cycles through them.
enum class Colouring {
  kPalette,   // the five palettes, by the last iterate (the default)
  kSmooth,    // a cyclic gradient by the continuous escape time
  kDistance,  // the gradient's lightest colour, darkened near the boundary
  kBoth,      // smooth bands darkened near the boundary
};
inline constexpr int kColouringCount = 4;

// "palette", "smooth", "distance" or "both": what -k takes and a picture records.
const char* NameOf(Colouring c);
// The colouring of that name; none for any other text.
std::optional<Colouring> ColouringNamed(std::string_view name);
// The one after c, the last followed by the first.
Colouring Next(Colouring c);

// Whether painting needs the continuous escape time of escaped pixels.
inline bool NeedsEscapeData(Colouring c) { return c != Colouring::kPalette; }
// Whether it needs dz/dc, carried beside z through every iteration.
inline bool NeedsDerivative(Colouring c) {
  return c == Colouring::kDistance || c == Colouring::kBoth;
}

}  // namespace colour
