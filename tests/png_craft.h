// Crafted PNG files for the tests of the picture reader, built chunk by chunk so that each
// can break one rule: text chunks of any form, checksums right unless spoiled. zlib only.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace craft {

inline std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A chunk: length, type, data and the checksum over type and data (one off when spoiled).
inline std::string Chunk(const std::string& type, const std::string& data, bool spoiled = false) {
  const std::string typed = type + data;
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  if (spoiled) crc ^= 1;
  return BigEndian(static_cast<std::uint32_t>(data.size())) + typed + BigEndian(crc);
}

inline std::string Deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

// tEXt, zTXt and iTXt chunks of a keyword and a text.
inline std::string Text(const std::string& key, const std::string& text) {
  return Chunk("tEXt", key + std::string(1, '\0') + text);
}
inline std::string ZText(const std::string& key, const std::string& text) {
  return Chunk("zTXt", key + std::string(2, '\0') + Deflated(text));
}
inline std::string IText(const std::string& key, const std::string& text, bool compressed) {
  // Keyword, compression flag and method, empty language tag and translated keyword.
  const std::string head =
      key + std::string(1, '\0') + (compressed ? '\1' : '\0') + std::string(3, '\0');
  return Chunk("iTXt", head + (compressed ? Deflated(text) : text));
}

// The three texts of a picture of ours.
inline std::string Texts(const std::string& view, const std::string& count = "100",
                         const std::string& palette = "1") {
  return Text("mandel view", view) + Text("mandel count", count) + Text("mandel palette", palette);
}

inline const std::string kSignature = "\x89PNG\r\n\x1a\n";

// A width x height 8-bit RGB picture, all black, with the chunks given between its header
// and its image data.
inline std::string Picture(const std::string& chunks, std::uint32_t width = 3,
                           std::uint32_t height = 2) {
  const std::string header =
      BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5);
  // Each row: filter byte 0, then three bytes a pixel.
  const std::string rows(static_cast<std::size_t>(height) * (1 + 3 * width), '\0');
  return kSignature + Chunk("IHDR", header) + chunks + Chunk("IDAT", Deflated(rows)) +
         Chunk("IEND", "");
}

inline std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace craft
