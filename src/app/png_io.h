// Pictures on disk: a 32-bit surface written as an 8-bit RGB PNG that carries its view in
// text chunks, and the reader of such pictures. SDL surfaces and libpng only; no model.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// What a picture written by WritePng carries besides its pixels.
struct PictureInfo {
  std::string viewLine;  // the command line of the view: "mandel -r RE -i IM -z SCALE"
  int count = 0;         // the iteration count the picture shows
  int palette = 0;       // the palette id it was painted with
  int width = 0;
  int height = 0;
};

// Writes the surface's 32-bit words (red in bits 16-23, green 8-15, blue 0-7; bits 24-31
// are dropped) as an 8-bit RGB PNG with the view line, the count and the palette in text
// chunks. The file is written under a temporary name in the same directory and renamed
// over path only when complete, so path ends up either the whole new picture or as it was,
// and nothing else is left behind. On failure returns false with error "PATH: reason".
bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, std::string& error);

// Whether WritePng could write path now: a temporary file is made beside it and removed,
// and path must not be a directory. False with error as WritePng gives it.
bool CanWritePng(const std::string& path, std::string& error);

// Reads what a picture written by WritePng carries. False, with error naming the file
// and why, for a missing or unreadable file, a file that is not a PNG, and a PNG without
// the view ("PATH: not a picture saved by mandel").
bool ReadPictureInfo(const std::string& path, PictureInfo& info, std::string& error);

// As ReadPictureInfo, and the pixels as words 0x00RRGGBB, row by row. Any PNG is read (as
// 8-bit RGB); info.viewLine stays empty and false is returned only when the file is not a
// PNG or cannot be read.
bool ReadPicture(const std::string& path, PictureInfo& info, std::vector<std::uint32_t>& pixels,
                 std::string& error);
