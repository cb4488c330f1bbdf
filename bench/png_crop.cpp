// Cuts a rectangle out of a PNG of any size, reading it row by row (a 30000 x 20000 poster
// never whole in memory), and writes it as a PNG; with a second picture of the crop's size,
// prints how many of its pixels equal the crop's instead.
// Usage: png_crop IN X Y W H OUT.png | png_crop IN X Y W H --compare OTHER.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/png_io.h"

namespace {

// The rows y0 .. y0 + h of the 8-bit RGB picture in path, columns x0 .. x0 + w, as words.
bool Crop(const char* path, int x0, int y0, int w, int h, std::vector<std::uint32_t>& words) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(f);
    return false;
  }
  png_set_user_limits(png, 1000000, 1000000);
  png_init_io(png, f);
  png_read_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  words.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < y0 + h; ++y) {
    png_read_row(png, row.data(), nullptr);
    if (y < y0) continue;
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = row.data() + 3 * (x0 + x);
      words[static_cast<std::size_t>(y - y0) * w + x] = (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: png_crop IN X Y W H OUT.png | --compare OTHER.png\n");
    return 2;
  }
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]);
  const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  std::vector<std::uint32_t> crop;
  if (!Crop(argv[1], x0, y0, w, h, crop)) return 1;
  std::string error;
  if (std::string(argv[6]) == "--compare" && argc > 7) {
    PictureInfo info;
    std::vector<std::uint32_t> other;
    if (!ReadPicture(argv[7], info, other, error) || other.size() != crop.size()) return 1;
    long same = 0;
    for (std::size_t i = 0; i < crop.size(); ++i) same += crop[i] == other[i];
    std::printf("%ld of %zu pixels equal (%.3f %%)\n", same, crop.size(),
                100.0 * same / crop.size());
    return 0;
  }
  PictureRows rows{w, h,
                   [&](int y, unsigned char* rgb) {
                     for (int x = 0; x < w; ++x) {
                       const std::uint32_t p = crop[static_cast<std::size_t>(y) * w + x];
                       rgb[3 * x] = p >> 16;
                       rgb[3 * x + 1] = p >> 8;
                       rgb[3 * x + 2] = p;
                     }
                     return true;
                   },
                   nullptr};
  if (!WritePngRows(argv[6], rows, {"", 0, 0, 1}, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
