// Pictures: a 32-bit surface written as an 8-bit RGB PNG that carries its view in text
// chunks, and their reader, from a file or memory. SDL surfaces, libpng and zlib; no model.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// What a picture written by WritePng carries besides its pixels.
struct PictureInfo {
  std::string viewLine;  // the command line of the view: "mandel -r RE -i IM -z SCALE"
  // The iteration count the picture shows and the palette id it was painted with, as
  // written: whole numbers from 0, wider than int so that a reader can say which is wrong.
  long long count = 0;
  long long palette = 0;
  int width = 0;
  int height = 0;
  long long samples = 1;  // per side of a pixel (-a); 1 when the picture does not say
  // The colouring's name and the gradient as .ggr text; empty where the picture holds none
  // (pictures from before the colourings).
  std::string colouring{};
  std::string gradient{};
};

// The colouring a picture is painted in, and its gradient as .ggr text, for WritePng.
struct PictureColouring {
  std::string colouring;
  std::string gradient;
};

// What reading a picture may take, whatever the file holds: text chunks (tEXt, zTXt, iTXt)
// in all, and bytes in any chunk but the image data (a compressed text's too, once
// inflated). A picture of ours has at most seven text chunks, its longest a view line of about
// 200 000 characters or a gradient of at most 1 MiB; the limits leave ample room and bound
// the memory a crafted file can claim to a few of these chunks.
inline constexpr int kMaxTextChunks = 64;
inline constexpr std::size_t kMaxChunkBytes = std::size_t{4} << 20;

// Writes the surface's 32-bit words (red in bits 16-23, green 8-15, blue 0-7; bits 24-31
// are dropped) as an 8-bit RGB PNG with the view line, the count and the palette in text
// chunks. The file is written under a temporary name in the same directory and renamed
// over path only when complete, so path ends up either the whole new picture or as it was,
// and nothing else is left behind. On failure returns false with error "PATH: reason".
bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, std::string& error);
// WritePng with the colouring and the gradient in two more text chunks.
bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, const PictureColouring& colouring, std::string& error);

// What a picture carries besides its pixels, as the writer takes it.
struct PictureText {
  std::string viewLine;
  int count = 0;
  int palette = 0;
  int samples = 1;  // written only when above 1, so that other pictures stay as they were
  PictureColouring colouring{};  // each part written only when given
};

// A picture made row by row as it is written: row(y, rgb) fills row y, top first, as 8-bit
// RGB (3 bytes a pixel), and returns false to stop the writing; writing(temp), when set, is
// told the temporary file's name first (to remove it should the process have to end).
struct PictureRows {
  int width = 0;
  int height = 0;
  std::function<bool(int y, unsigned char* rgb)> row;
  std::function<void(const std::string& temp)> writing;
};

// As WritePng, the rows made as they are written, so that memory stays that of one row
// whatever the size. A row that stops the writing leaves nothing behind and gives error
// "PATH: stopped". An exception from row leaves nothing behind either and goes on.
bool WritePngRows(const std::string& path, const PictureRows& rows, const PictureText& text,
                  std::string& error);

// Whether WritePng could write path now: a temporary file is made beside it and removed,
// and path must not be a directory. False with error as WritePng gives it.
bool CanWritePng(const std::string& path, std::string& error);

// Reads what a picture written by WritePng carries, up to its image data. False, with error
// naming the file and why, for a missing or unreadable file, a file that is not a PNG, and
// a PNG without the view ("PATH: not a picture saved by mandel"). Also refused, as not a
// picture saved by mandel: more than kMaxTextChunks text chunks, a text chunk longer than
// kMaxChunkBytes, and a view, count or palette longer than that once inflated, given twice
// or holding a NUL byte, and so are a colouring or a gradient that is given twice or holds
// a NUL byte (their meaning is checked by ApplyPicture). Another chunk that long is passed over; a
// damaged chunk (a wrong checksum) makes the file unreadable. Messages quote the name as Excerpt
// gives it.
bool ReadPictureInfo(const std::string& path, PictureInfo& info, std::string& error);

// As ReadPictureInfo, from the bytes of a picture in memory; name stands for the file in
// the messages.
bool ReadPictureInfo(std::span<const unsigned char> bytes, const std::string& name,
                     PictureInfo& info, std::string& error);

// As ReadPictureInfo, the whole file, and the pixels as words 0x00RRGGBB, row by row. Any
// PNG is read (as 8-bit RGB); info.viewLine stays empty and false is returned only when the
// file is not a PNG, cannot be read, or breaks the limits above.
bool ReadPicture(const std::string& path, PictureInfo& info, std::vector<std::uint32_t>& pixels,
                 std::string& error);
