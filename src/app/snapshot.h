// The `s` key: the window as a PNG in the current directory, named for the local time.
// SDL surfaces and the PNG writer; no model.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>

#include "app/png_io.h"
#include "app/view_model.h"

// Writes the surface as mandel-DATE-TIME.png (with -2, -3 ... when a picture of that
// second is there already), carrying the view line, count, palette, colouring and gradient;
// the name goes to out, a failure to err. Returns whether it was written.
bool SaveSnapshot(SDL_Surface* surface, const std::string& viewLine, int count, int palette,
                  const PictureColouring& colouring, FILE* out, FILE* err);

// The colouring a picture of the model records: its name, and the gradient's .ggr text.
PictureColouring ColouringOf(const ViewModel& model);
