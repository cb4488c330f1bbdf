// The scalar oracle: an independent one-pixel-at-a-time model of the iteration, the
// escape test, the visible-iteration query and the colouring. Shares no code with the
// model, so every optimised path is checked against it bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

template <typename T>
struct Pixel {
  T zr = 0;
  T zi = 0;
  int k = 0;
  bool active = true;
};

// One pass of Step's per-pixel rule (without the gate on the model's counter).
template <typename T>
void StepPixel(Pixel<T>& p, T cr, T ci) {
  if (!p.active) return;
  T zr2 = p.zr * p.zr;
  T zi2 = p.zi * p.zi;
  T m = zr2 + zi2;
  if (m > T(4)) {
    p.active = false;
    return;
  }
  T newZi = p.zi * (p.zr + p.zr);
  newZi = newZi + ci;
  T newZr = zr2 - zi2;
  newZr = newZr + cr;
  p.zr = newZr;
  p.zi = newZi;
  p.k = p.k + 1;
}

// Single steps with the escape test until the count reaches n or the pixel escapes.
template <typename T>
void RunTo(Pixel<T>& p, T cr, T ci, int n) {
  while (p.active && p.k < n) StepPixel(p, cr, ci);
}

// The escape count of c below limit, or limit if there is none.
template <typename T>
int EscapeCount(T cr, T ci, int limit) {
  Pixel<T> p;
  RunTo(p, cr, ci, limit);
  if (p.active) StepPixel(p, cr, ci);  // the test at count limit
  return p.active ? limit : p.k;
}

// A picture of pixels with their points, driven like the model.
template <typename T>
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<T> colRe, rowIm;
  std::vector<Pixel<T>> pixels;
  int curIter = 0;
  int catchUpIter = 0;

  Pixel<T>& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }

  void Step() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        Pixel<T>& p = at(x, y);
        if (p.k <= curIter) StepPixel(p, colRe[x], rowIm[y]);
      }
    if (catchUpIter <= curIter) catchUpIter = 0;
    ++curIter;
  }

  void Jump(int n) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) RunTo(at(x, y), colRe[x], rowIm[y], n);
    curIter = n;
  }

  // The visible-iteration query, written out sample by sample.
  int VisIter(int limit) {
    int best = limit;
    for (const Pixel<T>& p : pixels)
      if (!p.active && p.k < best) best = p.k;
    std::vector<std::pair<int, int>> samples;
    auto full = [&](int y) {
      for (int x = 0; x < width; ++x)
        if (x % 8 == 0 || x == width - 1) samples.push_back({x, y});
    };
    full(0);
    for (int y = 1; y < height - 1; ++y)
      if (y % 8 == 0) {
        samples.push_back({0, y});
        if (width > 1) samples.push_back({width - 1, y});
      }
    if (height >= 9) full(height - 1);
    for (auto [x, y] : samples) {
      Pixel<T> p = at(x, y);
      p.active = true;
      while (p.k < best) {
        T m = p.zr * p.zr + p.zi * p.zi;
        if (m > T(4)) {
          best = p.k;
          break;
        }
        Pixel<T> next = p;
        StepPixel(next, colRe[x], rowIm[y]);
        p = next;
      }
    }
    return best == limit ? 0 : best;
  }
};

// Coordinates of a view, as the model's formula gives them.
template <typename T>
std::vector<T> Axis(long double center, long double span, int size) {
  std::vector<T> out(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    long double offset = static_cast<long double>(i - size / 2);
    long double value = offset * span;
    value = value / static_cast<long double>(size);
    out[static_cast<std::size_t>(i)] = static_cast<T>(center + value);
  }
  return out;
}

// Hue, saturation and value of a painted pixel.
struct Colour {
  float hue, saturation, value;
  bool escaped;
};

template <typename T>
Colour ColourOf(T x, T y, int k, bool active) {
  T mT = x * x + y * y;
  float m = static_cast<float>(mT);
  float xs = static_cast<float>(x);
  float ys = static_cast<float>(y);
  float hue;
  if (ys == 0.0f) {
    hue = xs < 0.0f ? 0.0f : 0.5f;
  } else {
    float a = ys < 0.0f ? -ys : ys;
    float t;
    if (xs >= 0.0f) {
      float ratio = (xs - a) / (xs + a);
      t = 1.0f - ratio;
    } else {
      float ratio = (xs + a) / (a - xs);
      t = 3.0f - ratio;
    }
    if (ys < 0.0f) t = -t;
    hue = t * 0.125f + 0.5f;
  }
  // The radius is of type T, so the saturations are formed in T and rounded once.
  const T radius = 2;
  bool escaped = !active || m > 4.0f;
  if (!escaped)
    return {hue, static_cast<float>(T(1) - static_cast<T>(m) * radius), 1.0f - 0.5f * m, false};
  float root = std::sqrt(m);
  float sat = static_cast<float>(T(1) - (static_cast<T>(root) - radius) / radius);
  double s = std::sqrt(static_cast<double>(k));
  float twoS = static_cast<float>(2.0 * s);
  float inner = std::sin(twoS);
  float value = 0.5f * std::sin(inner) + 0.5f;
  return {hue, sat, value, true};
}

}  // namespace reference
