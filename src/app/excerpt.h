// Text from a file or the command line as a message may quote it: short, and on one line.
// Plain string handling; no SDL, no libpng, no model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How much of a value or a line a message quotes, and of a file's name (longer names
// cannot be opened: PATH_MAX).
inline constexpr std::size_t kExcerptLength = 100;
inline constexpr std::size_t kNameExcerptLength = 4096;

// The text with its control bytes escaped (\n, \r, \t, else \xHH), cut after at most limit
// characters of that with "..." added. Printable text within the limit comes back as it is,
// so the messages of ordinary values do not change; other bytes above 0x7f are kept, and
// a cut never splits a UTF-8 sequence.
std::string Excerpt(std::string_view text, std::size_t limit = kExcerptLength);
