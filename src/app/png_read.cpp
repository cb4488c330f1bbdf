// Reading pictures through libpng, their text chunks by our own code under explicit limits.
// libpng reports errors by longjmp, so no frame it can jump over holds anything with a
// destructor.
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "app/excerpt.h"
#include "app/png_io.h"
#include "app/png_job.h"

// The sides libpng accepts by its usual build, said here so that no build can take more.
constexpr png_uint_32 kMaxPictureSide = 1000000;

// What Decode found; filled in the caller's frame, so a longjmp loses nothing.
struct Decoded {
  PictureInfo info;
  std::string count;
  std::string palette;
  std::string samples;
  bool hasView = false;
  bool hasCount = false;
  bool hasPalette = false;
  bool hasColouring = false;
  bool hasGradient = false;
  bool hasSamples = false;
  int textChunks = 0;
  // Why the texts are not those of a picture of ours; reading stops where it is set.
  std::string refusal;
  std::vector<unsigned char> rgb;
  std::vector<png_bytep> rows;
};

// Shared with libpng's callbacks through its error, io and user-chunk pointers. A picture
namespace {

bool IsTextChunk(std::string_view type) {
  return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

// libpng passes over a chunk it cannot hold (longer than kMaxChunkBytes) with a warning. A
// text chunk passed over could be one of ours, so a read stops there and refuses the file.
void OnPngWarning(png_structp png, png_const_charp) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  const png_uint_32 name = png_get_io_chunk_type(png);
  const char type[4] = {static_cast<char>(name >> 24), static_cast<char>(name >> 16),
                        static_cast<char>(name >> 8), static_cast<char>(name)};
  if (!job->reading || !IsTextChunk(std::string_view(type, 4))) return;
  try {
    job->out->refusal = "a " + std::string(type, 4) + " chunk of more than " +
                        std::to_string(kMaxChunkBytes) + " bytes";
  } catch (const std::bad_alloc&) {
    std::snprintf(job->message, sizeof job->message, "out of memory");
  }
  png_error(png, "refused");
}
// The next n bytes of the picture; false at its end or on a failed read, which then says why.
bool Take(PngJob& job, unsigned char* to, std::size_t n) {
  if (n == 0) return true;
  if (job.file != nullptr) {
    if (std::fread(to, 1, n, job.file) == n) return true;
    if (std::ferror(job.file))
      std::snprintf(job.message, sizeof job.message, "%s", std::strerror(errno));
    return false;
  }
  if (job.size - job.at < n) return false;
  std::memcpy(to, job.bytes + job.at, n);
  job.at += n;
  return true;
}

void ReadBytes(png_structp png, png_bytep to, std::size_t n) {
  // libpng's own text for a picture that ends early.
  if (!Take(*static_cast<PngJob*>(png_get_io_ptr(png)), to, n)) png_error(png, "Read Error");
}

// A zlib stream inflated whole into text; false when it is broken or inflates to more than
// kMaxChunkBytes (then tooLong), so that a small chunk cannot claim much memory.
bool Inflate(std::string_view data, std::string& text, bool& tooLong) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  unsigned char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = sizeof buffer - z.avail_out;
    if (text.size() + made > kMaxChunkBytes) {
      tooLong = true;
      return false;
    }
    text.append(reinterpret_cast<const char*>(buffer), made);
  }
  return status == Z_STREAM_END;
}

// The text of a zTXt or iTXt chunk after its keyword; false when it cannot be read.
bool CompressedText(std::string_view type, std::string_view rest, std::string& text,
                    bool& tooLong) {
  if (type == "zTXt") {
    // The compression method (0, zlib), then the stream.
    if (rest.empty() || rest[0] != 0) return false;
    return Inflate(rest.substr(1), text, tooLong);
  }
  // iTXt: a compression flag and method, a language tag and a translated keyword (each
  // ended by NUL), then the text, compressed when the flag says so.
  if (rest.size() < 2 || static_cast<unsigned char>(rest[0]) > 1 || (rest[0] == 1 && rest[1] != 0))
    return false;
  const bool compressed = rest[0] == 1;
  rest.remove_prefix(2);
  for (int field = 0; field < 2; ++field) {
    const std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return false;
    rest.remove_prefix(nul + 1);
  }
  if (compressed) return Inflate(rest, text, tooLong);
  text.assign(rest);
  return true;
}

// One text chunk: the keyword, and for the keys of ours the text, inflated where compressed.
// Sets out.refusal where the chunk breaks a rule of ours.
void TakeText(Decoded& out, std::string_view type, std::string_view data) {
  if (++out.textChunks > kMaxTextChunks) {
    out.refusal = "more than " + std::to_string(kMaxTextChunks) + " text chunks";
    return;
  }
  // A keyword ends at the first NUL: a NUL inside a keyword of ours makes it another one.
  const std::size_t keyEnd = data.find('\0');
  const std::string_view key = data.substr(0, keyEnd);
  std::string* text = nullptr;
  bool* has = nullptr;
  if (key == kViewKey) {
    text = &out.info.viewLine;
    has = &out.hasView;
  } else if (key == kCountKey) {
    text = &out.count;
    has = &out.hasCount;
  } else if (key == kPaletteKey) {
    text = &out.palette;
    has = &out.hasPalette;
  } else if (key == kColouringKey) {
    text = &out.info.colouring;
    has = &out.hasColouring;
  } else if (key == kGradientKey) {
    text = &out.info.gradient;
    has = &out.hasGradient;
  } else if (key == kSamplesKey) {
    text = &out.samples;
    has = &out.hasSamples;
  } else {
    return;
  }
  const std::string quotedKey = "`" + std::string(key) + "'";
  if (*has) {
    out.refusal = quotedKey + " appears more than once";
    return;
  }
  const std::string_view rest = keyEnd == std::string_view::npos ? "" : data.substr(keyEnd + 1);
  std::string value;
  bool tooLong = false;
  if (type == "tEXt") {
    value.assign(rest);
  } else if (!CompressedText(type, rest, value, tooLong)) {
    out.refusal =
        quotedKey + (tooLong ? " inflates to more than " + std::to_string(kMaxChunkBytes) + " bytes"
                             : " is a compressed text that cannot be read");
    return;
  }
  if (value.find('\0') != std::string::npos) {
    out.refusal = quotedKey + " holds a NUL byte: `" + Excerpt(value) + "'";
    return;
  }
  *text = std::move(value);
  *has = true;
}

// The chunks libpng does not handle itself, the text chunks among them (see Decode). Others
// are dropped when ancillary; a critical one is left unhandled, and libpng refuses it.
int OnUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* job = static_cast<PngJob*>(png_get_user_chunk_ptr(png));
  const std::string_view type(reinterpret_cast<const char*>(chunk->name), 4);
  if (!IsTextChunk(type)) return (chunk->name[0] & 0x20) != 0;
  try {
    TakeText(*job->out, type,
             std::string_view(reinterpret_cast<const char*>(chunk->data), chunk->size));
  } catch (const std::bad_alloc&) {
    std::snprintf(job->message, sizeof job->message, "out of memory for a text chunk");
    return -1;
  }
  // A negative answer makes libpng stop with an error.
  return job->out->refusal.empty() ? 1 : -1;
}

// Limits that bound what a crafted file can make libpng take, and the text chunks read by
// TakeText rather than by libpng, which would cut a text at a NUL byte without a word.
void SetReadLimits(png_structp png, PngJob& job) {
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // What libpng itself would still store: sPLT chunks.
  png_set_chunk_cache_max(png, kMaxTextChunks);
  // A damaged ancillary chunk is refused, not skipped: a text of ours reaches TakeText
  // before libpng could drop it.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  static constexpr png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
  png_set_read_user_chunk_fn(png, &job, OnUnknownChunk);
}

// The header and the text chunks before the image; with pixels, the image as 8-bit RGB and
// the text chunks after it.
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
  png_set_read_fn(png, &job, ReadBytes);
  png_set_sig_bytes(png, 8);
  SetReadLimits(png, job);
  png_read_info(png, info);
  out.info.width = static_cast<int>(png_get_image_width(png, info));
  out.info.height = static_cast<int>(png_get_image_height(png, info));
  if (pixels) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(out.info.width) * 3;
    out.rgb.resize(stride * static_cast<std::size_t>(out.info.height));
    out.rows.resize(static_cast<std::size_t>(out.info.height));
    for (std::size_t y = 0; y < out.rows.size(); ++y) out.rows[y] = out.rgb.data() + y * stride;
    png_read_image(png, out.rows.data());
    png_read_end(png, info);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A whole number from 0, written in full.
bool ParseCount(const std::string& text, long long& value) {
  const char* end = text.data() + text.size();
  long long parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < 0) return false;
  value = parsed;
  return true;
}

// Reads the picture from job's file or bytes; false with error naming it and why.
bool Read(PngJob& job, const std::string& name, bool pixels, Decoded& out, std::string& error) {
  job.reading = true;
  job.out = &out;
  unsigned char signature[8] = {};
  const bool isPng =
      Take(job, signature, sizeof signature) && png_sig_cmp(signature, 0, sizeof signature) == 0;
  const bool ok = isPng && Decode(job, pixels, out);
  if (!isPng) {
    error = Named(name) + ": not a PNG picture";
    return false;
  }
  if (!out.refusal.empty()) {
    error = Named(name) + ": not a picture saved by mandel (" + out.refusal + ")";
    return false;
  }
  if (!ok) {
    error = Named(name) + ": not a readable PNG picture (" + Excerpt(job.message) + ")";
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, bool pixels, Decoded& out, std::string& error) {
  PngJob job;
  job.file = std::fopen(path.c_str(), "rb");
  if (job.file == nullptr) {
    error = Named(path) + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = Read(job, path, pixels, out, error);
  std::fclose(job.file);
  return ok;
}

// The view, count and palette that make a picture one of ours.
bool TakeInfo(Decoded& d, const std::string& name, PictureInfo& info, std::string& error) {
  if (!d.hasView) {
    error = Named(name) + ": not a picture saved by mandel (it carries no view)";
    return false;
  }
  if (!d.hasCount || !ParseCount(d.count, d.info.count)) {
    error = Named(name) + ": not a picture saved by mandel (no whole count in it)";
    return false;
  }
  if (!d.hasPalette || !ParseCount(d.palette, d.info.palette)) {
    error = Named(name) + ": not a picture saved by mandel (no palette number in it)";
    return false;
  }
  // Pictures of one sample a pixel do not say so.
  if (d.hasSamples && !ParseCount(d.samples, d.info.samples)) {
    error = Named(name) + ": not a picture saved by mandel (no number of samples in it)";
    return false;
  }
  info = std::move(d.info);
  return true;
}

}  // namespace

bool ReadPictureInfo(const std::string& path, PictureInfo& info, std::string& error) {
  Decoded d;
  return ReadFile(path, false, d, error) && TakeInfo(d, path, info, error);
}

bool ReadPictureInfo(std::span<const unsigned char> bytes, const std::string& name,
                     PictureInfo& info, std::string& error) {
  PngJob job;
  job.bytes = bytes.data();
  job.size = bytes.size();
  Decoded d;
  return Read(job, name, false, d, error) && TakeInfo(d, name, info, error);
}

bool ReadPicture(const std::string& path, PictureInfo& info, std::vector<std::uint32_t>& pixels,
                 std::string& error) {
  Decoded d;
  if (!ReadFile(path, true, d, error)) return false;
  if (d.hasCount) ParseCount(d.count, d.info.count);
  if (d.hasPalette) ParseCount(d.palette, d.info.palette);
  info = d.info;
  pixels.resize(d.rgb.size() / 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (std::uint32_t{d.rgb[3 * i]} << 16) | (std::uint32_t{d.rgb[3 * i + 1]} << 8) |
                d.rgb[3 * i + 2];
  return true;
}
