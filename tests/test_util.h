// Helpers shared by the model tests: bit comparison, a reference picture mirroring a
// model's state, model invariants and a surface under SDL's dummy video driver.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "model/mandel_model.h"
#include "reference.h"

namespace testutil {

// The same value bit for bit. Two NaNs count as the same: which operand's NaN a
// product or sum passes on depends on the order the compiler gives the operands of a
// commutative operation, so no source code fixes a NaN's sign or payload (and painting
// gives every NaN the same colour).
template <typename T>
bool SameBits(T a, T b) {
  if (a != a && b != b) return true;
  // long double carries six padding bytes: compare the 80 value bits only.
  constexpr std::size_t kBytes = sizeof(T) == 16 ? 10 : sizeof(T);
  return std::memcmp(&a, &b, kBytes) == 0;
}

// The reference picture for a model's current view and pixel state.
template <typename T>
reference::Picture<T> PictureOf(const MandelModel<T>& m) {
  reference::Picture<T> p;
  p.width = m.width;
  p.height = m.height;
  p.colRe = reference::Axis<T>(m.centerRe, m.spanRe, m.width);
  p.rowIm = reference::Axis<T>(m.centerIm, m.spanIm, m.height);
  p.curIter = m.curIter;
  p.catchUpIter = m.catchUpIter;
  p.pixels.resize(static_cast<std::size_t>(m.width) * m.height);
  for (int i = 0; i < m.width * m.height; ++i)
    p.pixels[i] = {m.zRe[i], m.zIm[i], m.pixIter[i], m.active[i] != 0};
  return p;
}

// Every pixel of the model equals the reference bit for bit; reports the first mismatch.
template <typename T>
::testing::AssertionResult SamePixels(const MandelModel<T>& m, const reference::Picture<T>& p) {
  if (m.curIter != p.curIter || m.catchUpIter != p.catchUpIter)
    return ::testing::AssertionFailure()
           << "counters " << m.curIter << "/" << m.catchUpIter << " vs " << p.curIter << "/"
           << p.catchUpIter;
  for (int i = 0; i < m.width * m.height; ++i) {
    const auto& r = p.pixels[i];
    if (m.pixIter[i] != r.k || (m.active[i] != 0) != r.active || !SameBits(m.zRe[i], r.zr) ||
        !SameBits(m.zIm[i], r.zi))
      return ::testing::AssertionFailure()
             << "pixel (" << i % m.width << ", " << i / m.width << "): count " << m.pixIter[i]
             << " vs " << r.k << ", active " << int(m.active[i]) << " vs " << r.active
             << ", z " << static_cast<long double>(m.zRe[i]) << " "
             << static_cast<long double>(m.zIm[i]) << " vs "
             << static_cast<long double>(r.zr) << " " << static_cast<long double>(r.zi);
  }
  return ::testing::AssertionSuccess();
}

// The invariants every operation keeps.
template <typename T>
void ExpectModelInvariants(const MandelModel<T>& m) {
  const auto cols = reference::Axis<T>(m.centerRe, m.spanRe, m.width);
  const auto rows = reference::Axis<T>(m.centerIm, m.spanIm, m.height);
  for (int x = 0; x < m.width; ++x) ASSERT_TRUE(SameBits(m.colRe[x], cols[x])) << "column " << x;
  for (int y = 0; y < m.height; ++y) ASSERT_TRUE(SameBits(m.rowIm[y], rows[y])) << "row " << y;
  ASSERT_GE(m.colorID, 0);
  ASSERT_LT(m.colorID, m.paletteCount);
  ASSERT_EQ(m.colorFunc, m.palettes[m.colorID]);
  for (int i = 0; i < m.width * m.height; ++i) {
    ASSERT_GE(m.pixIter[i], 0) << "pixel " << i;
    ASSERT_TRUE(m.active[i] == 0 || m.active[i] == 1) << "pixel " << i;
    if (!m.active[i]) {
      ASSERT_GT(m.zRe[i] * m.zRe[i] + m.zIm[i] * m.zIm[i], m.radiusSq) << "pixel " << i;
    }
  }
}

// A 32-bit software surface under the dummy video driver, set up once per process.
inline SDL_Surface* DummySurface(int width, int height) {
  static bool ready = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return SDL_Init(SDL_INIT_VIDEO) == 0;
  }();
  if (!ready) return nullptr;
  return SDL_SetVideoMode(width, height, 32, 0);
}

}  // namespace testutil
