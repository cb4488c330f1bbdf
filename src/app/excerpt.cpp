// Quoting text in messages: escapes and a cut, so that a hostile value can neither fill the
// terminal nor break the line.
#include "app/excerpt.h"

#include <cstdio>

namespace {

// Bytes in the UTF-8 sequence that text[at] starts, when all of them are there; else 1.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    char escape[8] = "";
    if (byte == '\n')
      std::snprintf(escape, sizeof escape, "\\n");
    else if (byte == '\r')
      std::snprintf(escape, sizeof escape, "\\r");
    else if (byte == '\t')
      std::snprintf(escape, sizeof escape, "\\t");
    else if (byte < 0x20 || byte == 0x7f)
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
    // A character is copied whole or not at all.
    const std::size_t step = escape[0] != '\0' ? 1 : SequenceLength(text, at);
    const std::string_view piece =
        escape[0] != '\0' ? std::string_view(escape) : text.substr(at, step);
    if (out.size() + piece.size() > limit) return out + "...";
    out += piece;
    at += step;
  }
  return out;
}
