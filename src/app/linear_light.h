// Linear light: the sRGB bytes of a picture as light intensities and back, for averaging
// samples (-a) and blending a movie's keyframes so that brightness is kept. Numbers only.
#pragma once

#include <cstdint>

// The light of an sRGB byte, 0 to 1 (the sRGB transfer function).
float DecodeSrgb(std::uint8_t byte);
// The sRGB byte nearest in its own scale to a light: round(255 x sRGB(light)), clamped;
// EncodeSrgb(DecodeSrgb(b)) == b for every byte.
std::uint8_t EncodeSrgb(double light);

// One row of pixels, each the average in linear light of an n x n block of samples: sample
// rows rows[0 .. n-1] of 0x00RRGGBB words, block x made of their words n x to n x + n - 1.
// Writes width pixels of 8-bit RGB.
void AverageBlocks(const std::uint32_t* const* rows, int n, int width, unsigned char* rgb);
