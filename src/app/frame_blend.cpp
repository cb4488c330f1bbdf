// The frame blend: box filters over each keyframe's pixels, one row of weights per axis.
#include "app/frame_blend.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/linear_light.h"
#include "model/row_partition.h"

namespace {

// The inner keyframe fades in over this many frame pixels from its edge when the frame is
// half way; nothing at the keyframes themselves.
constexpr double kFeather = 16;

// The keyframe pixels a frame pixel's footprint covers along one axis, and by how much: the
// footprint is `size` keyframe pixels wide about `centre`, pixel i covers [i - 0.5, i + 0.5],
// and pixels beyond the edge are the edge's.
struct Cover {
  int first = 0;
  int count = 0;
  double weight[4] = {0, 0, 0, 0};
};

Cover CoverOf(double centre, double size) {
  Cover c;
  const double lo = centre - size / 2, hi = centre + size / 2;
  const int first = static_cast<int>(std::floor(lo + 0.5));
  for (int i = first; i <= first + 3 && i - 0.5 < hi; ++i) {
    const double part = std::min(hi, i + 0.5) - std::max(lo, i - 0.5);
    if (part <= 0) continue;
    if (c.count == 0) c.first = i;
    c.weight[i - c.first] = part / size;
    c.count = i - c.first + 1;
  }
  return c;
}

// The covers of every column and row of the frame in a keyframe shown `scale` times as large.
struct Covers {
  std::vector<Cover> cols, rows;
  Covers(int width, int height, double scale) {
    for (int x = 0; x < width; ++x)
      cols.push_back(CoverOf((x - width / 2) * scale + width / 2, scale));
    for (int y = 0; y < height; ++y)
      rows.push_back(CoverOf((y - height / 2) * scale + height / 2, scale));
  }
};

// The light of a frame pixel from a keyframe, channel by channel.
void Filtered(const Keyframe& k, const Cover& cx, const Cover& cy, double light[3]) {
  light[0] = light[1] = light[2] = 0;
  for (int j = 0; j < cy.count; ++j) {
    const int y = std::clamp(cy.first + j, 0, k.height - 1);
    const float* row = k.light.data() + static_cast<std::size_t>(y) * k.width * 3;
    for (int i = 0; i < cx.count; ++i) {
      const double w = cx.weight[i] * cy.weight[j];
      if (w == 0) continue;
      const float* p = row + 3 * std::clamp(cx.first + i, 0, k.width - 1);
      light[0] += w * p[0];
      light[1] += w * p[1];
      light[2] += w * p[2];
    }
  }
}

// How far inside the inner keyframe's part of the frame pixel (x, y) lies, in frame pixels,
// counted from the far side of the pixel: 1 for a pixel at the edge of an unshrunk keyframe.
double Inside(double x, double y, int width, int height, double shrink) {
  const double dx = std::min(x + 0.5, width - 0.5 - x), dy = std::min(y + 0.5, height - 0.5 - y);
  return std::min(dx, dy) / shrink + 0.5;
}

}  // namespace

Keyframe MakeKeyframe(int width, int height, std::vector<std::uint32_t> pixels) {
  Keyframe k{width, height, std::move(pixels), {}};
  k.light.reserve(k.pixels.size() * 3);
  for (std::uint32_t p : k.pixels)
    for (int shift : {16, 8, 0}) k.light.push_back(DecodeSrgb((p >> shift) & 0xFF));
  return k;
}

void BlendFrame(const Keyframe& inner, const Keyframe& outer, double ratio, double u,
                std::vector<unsigned char>& rgb) {
  const int w = outer.width, h = outer.height;
  rgb.resize(static_cast<std::size_t>(w) * h * 3);
  // A frame pixel covers inShrink pixels of the inner keyframe and outScale of the outer.
  const double inShrink = std::pow(ratio, 1 - u), outScale = std::pow(ratio, -u);
  const Covers in(w, h, inShrink), out(w, h, outScale);
  const double feather = 1 + (1 - u) * kFeather;
  ForEachRow(h, [&](int y) {
    unsigned char* dst = rgb.data() + static_cast<std::size_t>(y) * w * 3;
    const double yi = (y - h / 2) * inShrink + h / 2;
    for (int x = 0; x < w; ++x) {
      const double xi = (x - w / 2) * inShrink + w / 2;
      const double weight = u * std::clamp(Inside(xi, yi, w, h, inShrink) / feather, 0.0, 1.0);
      double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      if (weight > 0) Filtered(inner, in.cols[x], in.rows[y], a);
      if (weight < 1) Filtered(outer, out.cols[x], out.rows[y], b);
      for (int c = 0; c < 3; ++c) dst[3 * x + c] = EncodeSrgb(weight * a[c] + (1 - weight) * b[c]);
    }
  });
}
