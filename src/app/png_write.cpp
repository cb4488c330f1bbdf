// Writing pictures through libpng: the surface as 8-bit RGB rows with the view in text
// chunks, written under a temporary name and renamed when complete. libpng reports errors
// by longjmp, so no frame it can jump over holds anything with a destructor.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/png_io.h"
#include "app/png_job.h"

namespace {

void IgnoreWarning(png_structp, png_const_charp) {}

bool Encode(PngJob& job, int width, int height, png_bytepp rows, png_textp texts, int textCount) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, texts, textCount);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}


// The surface's words as 8-bit RGB rows (bits 24-31 dropped); false when it cannot be locked.
bool SurfaceRows(SDL_Surface* surface, std::vector<unsigned char>& rgb,
                 std::vector<png_bytep>& rows) {
  const int width = surface->w;
  const int height = surface->h;
  rgb.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
  rows.resize(static_cast<std::size_t>(height));
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) return false;
  for (int y = 0; y < height; ++y) {
    const auto* words = reinterpret_cast<const Uint32*>(
        static_cast<const unsigned char*>(surface->pixels) +
        static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch));
    unsigned char* row = rgb.data() + static_cast<std::size_t>(y) * 3 * width;
    rows[static_cast<std::size_t>(y)] = row;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<unsigned char>(words[x] >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(words[x] >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(words[x]);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return true;
}

// The text chunks of a picture, with the keys and texts they point into; the colouring and
// the gradient only where they are given.
struct PictureTexts {
  PictureTexts(const std::string& viewLine, int count, int palette, const PictureColouring& c)
      : view(viewLine),
        countText(std::to_string(count)),
        paletteText(std::to_string(palette)),
        colouringText(c.colouring),
        gradientText(c.gradient) {
    std::memcpy(viewKey, kViewKey, sizeof kViewKey);
    std::memcpy(countKey, kCountKey, sizeof kCountKey);
    std::memcpy(paletteKey, kPaletteKey, sizeof kPaletteKey);
    std::memcpy(colouringKey, kColouringKey, sizeof kColouringKey);
    std::memcpy(gradientKey, kGradientKey, sizeof kGradientKey);
    std::pair<char*, char*> entries[kMaxCount] = {{viewKey, view.data()},
                                                  {countKey, countText.data()},
                                                  {paletteKey, paletteText.data()},
                                                  {softwareKey, softwareText}};
    if (!c.colouring.empty()) entries[count_++] = {colouringKey, colouringText.data()};
    if (!c.gradient.empty()) entries[count_++] = {gradientKey, gradientText.data()};
    for (int i = 0; i < count_; ++i) {
      // A gradient's lines repeat much: compressed, it takes a few bytes a segment.
      texts[i].compression =
          entries[i].first == gradientKey ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
      texts[i].key = entries[i].first;
      texts[i].text = entries[i].second;
      texts[i].text_length = std::strlen(texts[i].text);
    }
  }
  PictureTexts(const PictureTexts&) = delete;
  PictureTexts& operator=(const PictureTexts&) = delete;

  int Count() const { return count_; }

  static constexpr int kMaxCount = 6;
  std::string view, countText, paletteText, colouringText, gradientText;
  char viewKey[sizeof kViewKey];
  char countKey[sizeof kCountKey];
  char paletteKey[sizeof kPaletteKey];
  char colouringKey[sizeof kColouringKey];
  char gradientKey[sizeof kGradientKey];
  char softwareKey[9] = "Software";
  char softwareText[7] = "mandel";
  png_text texts[kMaxCount] = {};

 private:
  int count_ = 4;
};

// Writes the picture through `encode` to a temporary file beside path (so that the
// rename cannot cross devices) and renames it over path once it is complete and synced.
// On failure nothing is left behind and error says why.
template <typename Encode>
bool WriteAtomically(const std::string& path, Encode&& encode, std::string& error) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = Named(path) + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; a picture gets the usual mode under the umask.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  PngJob job;
  job.file = fdopen(fd, "wb");
  if (job.file == nullptr) {
    error = Named(path) + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  errno = 0;
  bool ok = encode(job);
  std::string reason = job.message;
  auto failed = [&] {
    ok = false;
    reason = std::strerror(errno);
  };
  if (ok && (std::fflush(job.file) != 0 || fsync(fd) != 0)) failed();
  if (std::fclose(job.file) != 0 && ok) failed();
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) failed();
  if (!ok) {
    unlink(temp.c_str());
    error = Named(path) + ": " + (reason.empty() ? "the picture could not be written" : reason);
  }
  return ok;
}

}  // namespace

bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, std::string& error) {
  return WritePng(path, surface, viewLine, count, palette, PictureColouring{}, error);
}

bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, const PictureColouring& colouring, std::string& error) {
  std::vector<unsigned char> rgb;
  std::vector<png_bytep> rows;
  if (!SurfaceRows(surface, rgb, rows)) {
    error = Named(path) + ": the picture could not be read (" + SDL_GetError() + ")";
    return false;
  }
  PictureTexts texts(viewLine, count, palette, colouring);
  return WriteAtomically(
      path,
      [&](PngJob& job) {
        return Encode(job, surface->w, surface->h, rows.data(), texts.texts, texts.Count());
      },
      error);
}

bool CanWritePng(const std::string& path, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = Named(path) + ": " + std::strerror(EISDIR);
    return false;
  }
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = Named(path) + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(temp.c_str());
  return true;
}

