// What the picture reader and writer share: the keys of the program's text chunks, the
// state libpng's callbacks reach through its pointers, its error callback, and how a file
// is named in messages. Internal to the PNG unit; libpng only.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdio>
#include <string>

struct Decoded;

// Keywords of the text chunks; what identifies a picture as the program's is the view.
inline constexpr char kViewKey[] = "mandel view";
inline constexpr char kCountKey[] = "mandel count";
inline constexpr char kPaletteKey[] = "mandel palette";
inline constexpr char kColouringKey[] = "mandel colouring";
inline constexpr char kGradientKey[] = "mandel gradient";
inline constexpr char kSamplesKey[] = "mandel samples";

// Shared with libpng's callbacks through its error, io and user-chunk pointers. A picture
// is written to file, or read from file or, when file is null, from bytes in memory.
struct PngJob {
  FILE* file = nullptr;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  bool reading = false;
  Decoded* out = nullptr;  // where a read puts what it finds
  char message[200] = "";
};

// libpng's error callback: keeps the first reason in the job and jumps back.
void OnPngError(png_structp png, png_const_charp message);

// The name of a file as messages give it.
std::string Named(const std::string& name);
