// The `s` key: the window as a PNG in the current directory, named for the local time.
// SDL surfaces, the PNG writer and the view interface; no model's insides.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>

#include "app/view_model.h"

// Writes the surface as mandel-DATE-TIME.png (with -2, -3 ... when a picture of that
// second is there already), carrying the view's command line, count, palette, colouring and
// gradient; the name goes to out, a failure to err. Returns whether it was written.
bool SaveSnapshot(SDL_Surface* surface, const ViewModel& view, FILE* out, FILE* err);
