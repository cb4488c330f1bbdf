// Posters: pictures too large for one model, rendered in bands of rows, each band in tiles
// of one tile-sized model that keeps one reference orbit for the whole picture, and written
// to the PNG row by row, so that memory stays bounded whatever the size; supersampled
// pictures (-a) alike. Drives the models' public interfaces; knows none of their insides.
#pragma once

#include <cstdio>

#include "app/options.h"
#include "app/watch.h"

// What a picture of this size needs: one model of all its samples, or bands and tiles.
struct PicturePlan {
  int samples = 1;      // per side of a pixel
  bool banded = false;  // false: one model of the whole (sampled) picture
  int tileWidth = 0;    // pixels of the picture (samples x this many samples) a tile covers
  int bandRows = 0;     // rows of the picture a band covers
  int tilesAcross = 0;
  int bands = 0;
};

// One model takes the picture while its samples fit an SDL surface (16383 across, a pitch
// of 16 bits), a window's height and 2^24 in all; beyond, tiles of at most 2^22 samples and
// bands whose rows take at most 64 MiB.
PicturePlan PlanPicture(int width, int height, int samples);

// Renders the picture of s (s.winWidth x s.winHeight pixels, s.samples a side) at count by
// the plan and writes it to s.outFile row by row. Returns the exit status (0, 1 when the
// file cannot be written, 130 after a quit request); messages go to err.
int RenderBanded(const Settings& s, const PicturePlan& plan, int count, Watch& watch, FILE* err);
