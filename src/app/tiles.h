// Tiles of a picture too large for one model: one model the size of a tile is moved from
// tile to tile, each tile rendered afresh at the same count with the pixel coordinates of
// the whole picture. The long double model gets the whole picture's coordinates in its own
// tables; the deep model is moved by whole tiles, so that it keeps its reference orbit.
// Drives the models' public interfaces; knows none of their insides.
#pragma once

#include <SDL.h>

#include <memory>

#include "app/options.h"
#include "app/watch.h"

class Tiles {
 public:
  virtual ~Tiles() = default;
  // The long work before the first tile (a deep view's reference orbit and tables), with
  // its progress on watch's line; false when a quit request stopped it.
  virtual bool Prepare(int count, Watch& watch) = 0;
  // Renders tile (tx, ty), tiles counted from the top left, at count and paints it onto
  // surface (of the tile's size).
  virtual void Render(int tx, int ty, int count, SDL_Surface*& surface) = 0;
  // Where every tile's bands start, from the next tile on (0: at each tile's own lowest
  // count).
  virtual void SetBandBase(int base) = 0;
};

// The tiles of the picture of `whole` (its sides are those of the whole picture, in
// samples) in tiles of tileWidth x tileHeight, drawn by the model that resolves the whole
// picture's pixel spacing, with whole's palette and colouring.
std::unique_ptr<Tiles> MakeTiles(const Settings& whole, int tileWidth, int tileHeight);

// Where the bands of the picture of `whole` start at count: its lowest count below count
// (0 for the palettes, or where none escapes so soon). A deep view's reference is prepared
// first, with its progress on watch's line; false when a quit request stopped it.
bool BandBaseOf(const Settings& whole, int count, Watch& watch, int& base);
