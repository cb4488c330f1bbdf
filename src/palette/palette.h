// Palette functions: hue, saturation and value of a pixel to a 32-bit pixel word
// (red in bits 16-23, green 8-15, blue 0-7). Pure functions; no model, no state.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

// The format argument is never consulted; it is part of the signature only so that a
// palette can stand where a surface-aware conversion would.
using PaletteFunc = Uint32 (*)(SDL_PixelFormat* format, float hue, float saturation, float value);

// The six-sector HSV to RGB conversion; the spare intensity goes to bits 24-31.
Uint32 realHSVtoRGB(SDL_PixelFormat* format, float hue, float saturation, float value);
// HSV with the fourth intensity ORed into blue.
Uint32 rainbow_sherbet(SDL_PixelFormat* format, float hue, float saturation, float value);
// HSV with most intensities ORed into green.
Uint32 yellow_custard(SDL_PixelFormat* format, float hue, float saturation, float value);
// HSV with the intensities ORed across the bytes in a shuffled order.
Uint32 circus(SDL_PixelFormat* format, float hue, float saturation, float value);
// Intensities at bit offsets 0, 2, 8 and 10, kept whole (64-bit truncation, low 32 bits).
Uint32 blue_ice(SDL_PixelFormat* format, float hue, float saturation, float value);

// The palettes a model cycles through, in order: rainbow_sherbet, circus, blue_ice,
// yellow_custard, realHSVtoRGB.
inline constexpr int kPaletteCount = 5;
std::unique_ptr<PaletteFunc[]> MakePaletteTable();

// words[j] = f(format, hue[j], saturation[j], value[j]) for j < n, bit for bit. For the
// five palettes above the intensities are formed in double and truncated directly
// wherever that provably gives the extended-precision truncation; any other function
// is called once per element.
void PaletteWords(PaletteFunc f, SDL_PixelFormat* format, const float* hue, const float* saturation,
                  const float* value, int n, Uint32* words);
// PaletteWords on the SSE2 route whatever the processor offers, so that the tests see
// both routes on any machine.
void PaletteWordsSse2(PaletteFunc f, SDL_PixelFormat* format, const float* hue,
                      const float* saturation, const float* value, int n, Uint32* words);
