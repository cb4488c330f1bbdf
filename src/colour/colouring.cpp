// The names of the colourings.
#include "colour/colouring.h"

namespace colour {

namespace {

// Indexed by the enum's value, so the order must be that of Colouring.
constexpr const char* kNames[kColouringCount] = {"palette", "smooth", "distance", "both"};

}  // namespace

const char* NameOf(Colouring c) { return kNames[static_cast<int>(c)]; }

std::optional<Colouring> ColouringNamed(std::string_view name) {
  for (int i = 0; i < kColouringCount; ++i)
    if (name == kNames[i]) return static_cast<Colouring>(i);
  return std::nullopt;
}

Colouring Next(Colouring c) {
  // The remainder wraps the end: kBoth is 3, and (3 + 1) % 4 is 0, kPalette.
  return static_cast<Colouring>((static_cast<int>(c) + 1) % kColouringCount);
}

}  // namespace colour
