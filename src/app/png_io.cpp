// Pictures on disk through libpng. libpng reports errors by longjmp, so each function that
// calls it holds nothing with a destructor; everything it needs lives in its caller.
#include "app/png_io.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Keywords of the text chunks; what identifies a picture as the program's is the view.
constexpr char kViewKey[] = "mandel view";
constexpr char kCountKey[] = "mandel count";
constexpr char kPaletteKey[] = "mandel palette";

// Shared with libpng's error callback through png_get_error_ptr.
struct PngJob {
  // Opened and closed by the caller of Encode or Decode; those two only hand it to libpng.
  FILE* file = nullptr;
  // Stays empty unless OnPngError has run, which is how WritePng knows to fall back on a general
  // reason.
  char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  // A failed write or read leaves errno; libpng's own text ("Write Error") says less.
  if (errno != 0)
    std::snprintf(job->message, sizeof job->message, "%s", std::strerror(errno));
  else
    std::snprintf(job->message, sizeof job->message, "%s", message);
  // libpng does not allow an error callback to return. The jump lands at the setjmp in Encode or
  // Decode, which frees the libpng structs; the message has to be copied before it.
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print to stderr; a warning does not stop the read
// or write.
void OnPngWarning(png_structp, png_const_charp) {}

bool Encode(PngJob& job, int width, int height, png_bytepp rows, png_textp texts, int textCount) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Set before the first libpng call that works on the file. png and info get their values before
  // this point and are not reassigned while a jump is possible, so they are still valid in the
  // cleanup branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Text set before png_write_info goes out ahead of the image data, so Decode finds it without
  // reading any pixels.
  png_set_text(png, info, texts, textCount);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// What Decode found; filled in the caller's frame, so a longjmp loses nothing.
struct Decoded {
  PictureInfo info;
  std::string count;
  std::string palette;
  bool hasView = false;
  bool hasCount = false;
  bool hasPalette = false;
  std::vector<unsigned char> rgb;
  // Pointers into rgb, one for each row; resizing rgb after they are filled would leave them
  // dangling.
  std::vector<png_bytep> rows;
};

// Copies the texts with known keywords into out and ignores the others. When a keyword occurs
// twice the later text wins. No libpng call is made while the local string exists, so a longjmp
// cannot skip its destructor.
void TakeTexts(png_structp png, png_infop info, Decoded& out) {
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    const std::string text(texts[i].text, texts[i].text_length);
    if (std::strcmp(texts[i].key, kViewKey) == 0) {
      out.info.viewLine = text;
      out.hasView = true;
    } else if (std::strcmp(texts[i].key, kCountKey) == 0) {
      out.count = text;
      out.hasCount = true;
    } else if (std::strcmp(texts[i].key, kPaletteKey) == 0) {
      out.palette = text;
      out.hasPalette = true;
    }
  }
}

// The header and the text chunks before the image; with pixels, the image as 8-bit RGB.
bool Decode(PngJob& job, bool pixels, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, job.file);
  // Read has already consumed the 8 signature bytes, so libpng must start at the first chunk.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  out.info.width = static_cast<int>(png_get_image_width(png, info));
  out.info.height = static_cast<int>(png_get_image_height(png, info));
  TakeTexts(png, info, out);
  if (pixels) {
    // These transformations bring palette, grey, 16-bit and alpha images to three bytes a pixel,
    // which the stride below relies on. They must be requested before png_read_update_info, which
    // puts them into effect.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Lets png_read_image run all the passes of an interlaced picture itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(out.info.width) * 3;
    out.rgb.resize(stride * static_cast<std::size_t>(out.info.height));
    out.rows.resize(static_cast<std::size_t>(out.info.height));
    for (std::size_t y = 0; y < out.rows.size(); ++y) out.rows[y] = out.rgb.data() + y * stride;
    png_read_image(png, out.rows.data());
    png_read_end(png, info);
    // After png_read_end the list also holds text chunks that followed the image, which the first
    // call could not see.
    TakeTexts(png, info, out);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A whole number from 0 to INT_MAX, written in full.
bool ParseCount(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  int parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  // Empty text, "12a", " 12" and "+12" fail here, as does a number too large for int; "-1" parses
  // but is refused by the sign test. value is written only on success.
  if (ec != std::errc() || ptr != end || parsed < 0) return false;
  value = parsed;
  return true;
}

// Opens the file, checks its signature, decodes and closes it again whatever the outcome. out
// belongs to the caller and may be partly filled when the result is false.
bool Read(const std::string& path, bool pixels, Decoded& out, std::string& error) {
  PngJob job;
  job.file = std::fopen(path.c_str(), "rb");
  if (job.file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  unsigned char signature[8] = {};
  const bool isPng = std::fread(signature, 1, sizeof signature, job.file) == sizeof signature &&
                     png_sig_cmp(signature, 0, sizeof signature) == 0;
  // OnPngError prefers errno over libpng's text, so a value left by an earlier call would be
  // reported as the cause.
  errno = 0;
  const bool ok = isPng && Decode(job, pixels, out);
  std::fclose(job.file);
  if (!isPng) {
    error = path + ": not a PNG picture";
    return false;
  }
  if (!ok) {
    error = path + ": not a readable PNG picture (" + job.message + ")";
    return false;
  }
  return true;
}

}  // namespace

// Copies the surface to packed RGB, encodes it with its texts into a temporary file, then renames
// that over path. Until the rename, a picture already at path is untouched; on failure the
// temporary file is removed.
bool WritePng(const std::string& path, SDL_Surface* surface, const std::string& viewLine, int count,
              int palette, std::string& error) {
  const int width = surface->w;
  const int height = surface->h;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3 *
                                 static_cast<std::size_t>(height));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) {
    error = path + ": the picture could not be read (" + SDL_GetError() + ")";
    return false;
  }
  for (int y = 0; y < height; ++y) {
    // pitch counts bytes and may include padding, so each row is located by it and not by width.
    // The pixels are read as 32-bit words with red in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7.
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

  // png_text takes pointers to non-const char, hence these local copies of the values and
  // keywords. They must outlive the Encode call, since texts only points at them.
  std::string countText = std::to_string(count);
  std::string paletteText = std::to_string(palette);
  std::string view = viewLine;
  char software[] = "Software";
  char softwareText[] = "mandel";
  char viewKey[sizeof kViewKey];
  char countKey[sizeof kCountKey];
  char paletteKey[sizeof kPaletteKey];
  std::memcpy(viewKey, kViewKey, sizeof kViewKey);
  std::memcpy(countKey, kCountKey, sizeof kCountKey);
  std::memcpy(paletteKey, kPaletteKey, sizeof kPaletteKey);
  png_text texts[4] = {};
  const std::pair<char*, std::string*> entries[4] = {
      {viewKey, &view}, {countKey, &countText}, {paletteKey, &paletteText}, {software, nullptr}};
  for (int i = 0; i < 4; ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = entries[i].first;
    texts[i].text = entries[i].second ? entries[i].second->data() : softwareText;
    texts[i].text_length = std::strlen(texts[i].text);
  }

  // The temporary file sits beside the target, so that the rename cannot cross devices.
  std::string temp = path + ".XXXXXX";
  // mkstemp replaces the X characters inside temp, so from here on temp is the name of the file
  // that exists.
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; a picture gets the usual mode under the umask.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
  // picture mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  PngJob job;
  job.file = fdopen(fd, "wb");
  if (job.file == nullptr) {
    error = path + ": " + std::strerror(errno);
    // Only here is the descriptor closed directly; once fdopen succeeds, the stream owns it and
    // fclose closes it.
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  errno = 0;
  bool ok = Encode(job, width, height, rows.data(), texts, 4);
  std::string reason = job.message;
  // fflush hands the stream's buffer to the system and fsync then pushes it to the disk. Both come
  // before the rename, so that path does not come to name a file whose data is still pending.
  if (ok && (std::fflush(job.file) != 0 || fsync(fd) != 0)) {
    ok = false;
    reason = std::strerror(errno);
  }
  // Runs after a failed encode as well, to release the stream, but then keeps the earlier reason.
  if (std::fclose(job.file) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) {
    unlink(temp.c_str());
    error = path + ": " + (reason.empty() ? "the picture could not be written" : reason);
  }
  return ok;
}

// Tries out what WritePng will need by creating and removing a temporary file beside the target;
// an existing picture is not opened or changed. A directory is refused first, because the trial
// file could be made beside it while the final rename would fail.
bool CanWritePng(const std::string& path, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(temp.c_str());
  return true;
}

// Reads only as far as the image data and insists on view, count and palette. info is assigned
// after all the checks, so it is unchanged on failure.
bool ReadPictureInfo(const std::string& path, PictureInfo& info, std::string& error) {
  Decoded d;
  if (!Read(path, false, d, error)) return false;
  if (!d.hasView) {
    error = path + ": not a picture saved by mandel (it carries no view)";
    return false;
  }
  if (!d.hasCount || !ParseCount(d.count, d.info.count)) {
    error = path + ": not a picture saved by mandel (no whole count in it)";
    return false;
  }
  if (!d.hasPalette || !ParseCount(d.palette, d.info.palette)) {
    error = path + ": not a picture saved by mandel (no palette number in it)";
    return false;
  }
  info = d.info;
  return true;
}

bool ReadPicture(const std::string& path, PictureInfo& info, std::vector<std::uint32_t>& pixels,
                 std::string& error) {
  Decoded d;
  if (!Read(path, true, d, error)) return false;
  // Unlike ReadPictureInfo, this accepts a PNG without the program's texts: an absent or malformed
  // number leaves the field as PictureInfo initialised it.
  if (d.hasCount) ParseCount(d.count, d.info.count);
  if (d.hasPalette) ParseCount(d.palette, d.info.palette);
  info = d.info;
  pixels.resize(d.rgb.size() / 3);
  // Packs three bytes into one word with the top byte zero: 255, 128, 0 becomes 0xFF8000, the
  // layout WritePng takes apart.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (std::uint32_t{d.rgb[3 * i]} << 16) | (std::uint32_t{d.rgb[3 * i + 1]} << 8) |
                d.rgb[3 * i + 2];
  return true;
}
