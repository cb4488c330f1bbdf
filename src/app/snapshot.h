// The `s` key: the window as a PNG in the current directory, named for the local time.
// SDL surfaces and the PNG writer; no model.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>

// Writes the surface as mandel-DATE-TIME.png (with -2, -3 ... when a picture of that
// second is there already), carrying the view line, count and palette; the name goes to
// out, a failure to err. Returns whether it was written.
bool SaveSnapshot(SDL_Surface* surface, const std::string& viewLine, int count, int palette,
                  FILE* out, FILE* err);
