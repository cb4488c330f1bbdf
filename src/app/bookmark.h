// The -l bookmark: a picture saved by mandel -> the Settings of its view, count, palette and
// size. Reads through png_io; no SDL calls, no model.
#pragma once

#include <cstdio>

#include "app/options.h"

// Sets the view (centre, scale), the count and the palette of s from the picture named by
// s.loadFile, and the window sides that no -x or -y gave from the picture's size. The view
// replaces any -r, -i and -z. False after a message on err; s is then unchanged.
bool LoadPicture(Settings& s, FILE* err);
