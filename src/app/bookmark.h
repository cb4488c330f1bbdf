// The -l bookmark: a picture saved by mandel -> the Settings of its view, count, palette,
// colouring, gradient and size, every text it carries checked first. Reads through png_io;
// no SDL calls, no model.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "app/options.h"
#include "app/png_io.h"

// Sets the view (centre, scale), the count and the palette of s from the picture named by
// s.loadFile, and the window sides that no -x or -y gave from the picture's size. The view
// replaces any -r, -i and -z. False after one line on err; s is then unchanged.
bool LoadPicture(Settings& s, FILE* err);

// As LoadPicture, from the bytes of a picture in memory; s.loadFile names it in the message.
bool LoadPicture(std::span<const unsigned char> bytes, Settings& s, FILE* err);

// What LoadPicture does once the picture is read: the view line as ApplyViewLine reads it,
// a count from 1 to kMaxRenderCount (as -n takes), a palette below kPaletteCount, a size
// that a window can have where no -x or -y is given, and where the picture has them a
// colouring's name (unless -k gave one) and a gradient that ReadGgr reads (unless -g gave
// one). False with error "NAME: why", one line, and s unchanged.
bool ApplyPicture(const PictureInfo& info, Settings& s, std::string& error);
