// Writing pictures through libpng: 8-bit RGB rows with the view in text chunks, made row by
// row as they are written, under a temporary name renamed when complete. libpng reports
// errors by longjmp, so every libpng call sits in a frame of its own that holds nothing
// with a destructor.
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

bool BeginImage(png_structp png, png_infop info, PngJob& job, int width, int height,
                png_textp texts, int textCount) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, job.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, texts, textCount);
  png_write_info(png, info);
  return true;
}

bool WriteRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool EndImage(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

// The text chunks of a picture, with the keys and texts they point into; the colouring and
// the gradient only where they are given.
struct PictureTexts {
  explicit PictureTexts(const PictureText& t)
      : view(t.viewLine),
        countText(std::to_string(t.count)),
        paletteText(std::to_string(t.palette)),
        samplesText(std::to_string(t.samples)),
        colouringText(t.colouring.colouring),
        gradientText(t.colouring.gradient) {
    std::memcpy(viewKey, kViewKey, sizeof kViewKey);
    std::memcpy(countKey, kCountKey, sizeof kCountKey);
    std::memcpy(paletteKey, kPaletteKey, sizeof kPaletteKey);
    std::memcpy(samplesKey, kSamplesKey, sizeof kSamplesKey);
    std::memcpy(colouringKey, kColouringKey, sizeof kColouringKey);
    std::memcpy(gradientKey, kGradientKey, sizeof kGradientKey);
    std::pair<char*, char*> entries[kMost] = {{viewKey, view.data()},
                                              {countKey, countText.data()},
                                              {paletteKey, paletteText.data()},
                                              {softwareKey, softwareText}};
    // A picture of one sample a pixel, in no colouring, has the four chunks it always had.
    count = 4;
    if (t.samples > 1) entries[count++] = {samplesKey, samplesText.data()};
    if (!t.colouring.colouring.empty()) entries[count++] = {colouringKey, colouringText.data()};
    if (!t.colouring.gradient.empty()) entries[count++] = {gradientKey, gradientText.data()};
    for (int i = 0; i < count; ++i) {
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

  static constexpr int kMost = 7;
  std::string view, countText, paletteText, samplesText, colouringText, gradientText;
  char viewKey[sizeof kViewKey];
  char countKey[sizeof kCountKey];
  char paletteKey[sizeof kPaletteKey];
  char samplesKey[sizeof kSamplesKey];
  char colouringKey[sizeof kColouringKey];
  char gradientKey[sizeof kGradientKey];
  char softwareKey[9] = "Software";
  char softwareText[7] = "mandel";
  png_text texts[kMost] = {};
  int count = 0;
};

// The picture's rows through libpng into job's file; false when libpng failed (job.message
// says why) or a row stopped it (stopped is set).
bool Encode(PngJob& job, const PictureRows& rows, PictureTexts& texts, bool& stopped) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  bool ok = false;
  try {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(rows.width) * 3);
    ok = BeginImage(png, info, job, rows.width, rows.height, texts.texts, texts.count);
    for (int y = 0; ok && y < rows.height; ++y) {
      stopped = !rows.row(y, rgb.data());
      ok = !stopped && WriteRow(png, rgb.data());
    }
    ok = ok && EndImage(png, info);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

// Writes the picture through `encode` to a temporary file beside path (so that the
// rename cannot cross devices) and renames it over path once it is complete and synced.
// On failure, or an exception from encode, nothing is left behind and error says why.
template <typename EncodeFn>
bool WriteAtomically(const std::string& path, const PictureRows& rows, EncodeFn&& encode,
                     std::string& error) {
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
  bool ok = false;
  try {
    if (rows.writing) rows.writing(temp);
    ok = encode(job);
  } catch (...) {
    std::fclose(job.file);
    unlink(temp.c_str());
    throw;
  }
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
    if (error.empty())
      error = Named(path) + ": " + (reason.empty() ? "the picture could not be written" : reason);
  }
  return ok;
}

}  // namespace

bool WritePngRows(const std::string& path, const PictureRows& rows, const PictureText& text,
                  std::string& error) {
  PictureTexts texts(text);
  error.clear();
  return WriteAtomically(
      path, rows,
      [&](PngJob& job) {
        bool stopped = false;
        const bool ok = Encode(job, rows, texts, stopped);
        if (stopped) error = Named(path) + ": stopped";
        return ok;
      },
      error);
}

bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, std::string& error) {
  return WritePng(path, surface, viewLine, count, palette, PictureColouring{}, error);
}

bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, const PictureColouring& colouring, std::string& error) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) {
    error = Named(path) + ": the picture could not be read (" + SDL_GetError() + ")";
    return false;
  }
  // The surface's words as 8-bit RGB rows (bits 24-31 dropped).
  PictureRows rows{surface->w, surface->h,
                   [surface](int y, unsigned char* rgb) {
                     const auto* words = reinterpret_cast<const Uint32*>(
                         static_cast<const unsigned char*>(surface->pixels) +
                         static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch));
                     for (int x = 0; x < surface->w; ++x) {
                       rgb[3 * x] = static_cast<unsigned char>(words[x] >> 16);
                       rgb[3 * x + 1] = static_cast<unsigned char>(words[x] >> 8);
                       rgb[3 * x + 2] = static_cast<unsigned char>(words[x]);
                     }
                     return true;
                   },
                   nullptr};
  const bool ok = WritePngRows(path, rows, {viewLine, count, palette, 1, colouring}, error);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return ok;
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
