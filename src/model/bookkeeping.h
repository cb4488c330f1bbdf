// Bookkeeping that every model of a view shares, on the fields they have in common: the
// palette set-up and choice, and the counters after a pan or a zoom. Templates over the
// model's fields; no pixel is touched but the paint flags.
#pragma once

#include <algorithm>

#include "palette/palette.h"

namespace bookkeeping {

// The five palettes in the order c cycles through them, the first one chosen.
template <typename Model>
void InstallPalettes(Model& m) {
  m.palettes = MakePaletteTable();
  m.paletteCount = kPaletteCount;
  m.colorID = 0;
  m.colorFunc = m.palettes[0];
}

// Palette id (0 ... paletteCount - 1); any other id changes nothing.
template <typename Model>
void SelectPalette(Model& m, int id) {
  if (id < 0 || id >= m.paletteCount) return;
  m.colorID = id;
  m.colorFunc = m.palettes[id];
}

// After a pan: the level reached so far is kept as the catch-up level, the pass counter
// restarts, and the whole picture is due for painting.
template <typename Model>
void RestartAfterPan(Model& m, long pixels) {
  m.catchUpIter = std::max(m.curIter, m.catchUpIter);
  m.curIter = 0;
  m.repaintAll = true;
  std::fill_n(m.needsPaint.get(), pixels, static_cast<unsigned char>(1));
}

// After a zoom that carries pixels: the level reached becomes the catch-up level.
template <typename Model>
void RestartAfterZoom(Model& m) {
  m.catchUpIter = m.curIter;
  m.curIter = 0;
  m.repaintAll = true;
}

}  // namespace bookkeeping
