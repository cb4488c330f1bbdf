// Linear light: a decode table and the encode thresholds, built once.
#include "app/linear_light.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

double Decoded(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Cells of light the encoding starts its search from: no cell holds more than one
// threshold but near black, where two bytes lie a little over a cell apart.
constexpr int kCells = 4096;

struct Tables {
  std::array<float, 256> light;
  // threshold[b]: the light at which the encoding goes from b to b + 1, (b + 0.5) / 255.
  std::array<double, 255> threshold;
  // start[i]: the encoding of the light i / kCells.
  std::array<std::uint8_t, kCells + 1> start;
  Tables() {
    for (int b = 0; b < 256; ++b) light[b] = static_cast<float>(Decoded(b / 255.0));
    for (int b = 0; b < 255; ++b) threshold[b] = Decoded((b + 0.5) / 255.0);
    for (int i = 0; i <= kCells; ++i)
      start[i] = static_cast<std::uint8_t>(
          std::upper_bound(threshold.begin(), threshold.end(), static_cast<double>(i) / kCells) -
          threshold.begin());
  }
};

// Read only once made: the same for every caller.
const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

float DecodeSrgb(std::uint8_t byte) { return TheTables().light[byte]; }

std::uint8_t EncodeSrgb(double light) {
  const Tables& t = TheTables();
  if (!(light > 0)) return 0;
  if (light >= 1) return 255;
  // From the encoding of the cell's start, up past every threshold at or below the light.
  int b = t.start[static_cast<int>(light * kCells)];
  while (b < 255 && light >= t.threshold[b]) ++b;
  return static_cast<std::uint8_t>(b);
}

void AverageBlocks(const std::uint32_t* const* rows, int n, int width, unsigned char* rgb) {
  if (n == 1) {
    // One sample a pixel: the bytes themselves, which decoding and encoding would give back.
    for (int x = 0; x < width; ++x) {
      const std::uint32_t w = rows[0][x];
      rgb[3 * x] = static_cast<unsigned char>(w >> 16);
      rgb[3 * x + 1] = static_cast<unsigned char>(w >> 8);
      rgb[3 * x + 2] = static_cast<unsigned char>(w);
    }
    return;
  }
  const Tables& t = TheTables();
  const double scale = 1.0 / (n * n);
  for (int x = 0; x < width; ++x) {
    double sum[3] = {0, 0, 0};
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const std::uint32_t w = rows[j][x * n + i];
        sum[0] += t.light[(w >> 16) & 0xFF];
        sum[1] += t.light[(w >> 8) & 0xFF];
        sum[2] += t.light[w & 0xFF];
      }
    for (int c = 0; c < 3; ++c) rgb[3 * x + c] = EncodeSrgb(sum[c] * scale);
  }
}
