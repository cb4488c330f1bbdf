// libFuzzer target for -l: the input is the file, read from memory as a file is read, into
// settings or one short line (also with its chunk checksums made right, so that mutations
// get past libpng's checks). Anything else aborts.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/bookmark.h"
#include "load_checks.h"

namespace {

constexpr char kTarget[] = "picture_fuzz";
constexpr char kName[] = "fuzz.png";

std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < bytes.size() && i < 4096; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// The bytes with the checksum of every whole chunk after the signature recomputed.
std::vector<unsigned char> WithChecksums(std::vector<unsigned char> bytes) {
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::size_t length = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                               (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 12) break;
    const uLong crc = crc32(0, bytes.data() + at + 4, static_cast<uInt>(length + 4));
    unsigned char* field = bytes.data() + at + 8 + length;
    field[0] = static_cast<unsigned char>(crc >> 24);
    field[1] = static_cast<unsigned char>(crc >> 16);
    field[2] = static_cast<unsigned char>(crc >> 8);
    field[3] = static_cast<unsigned char>(crc);
    at += 12 + length;
  }
  return bytes;
}

struct Outcome {
  bool ok;
  std::string message;
  Settings settings;
};

Outcome Load(const std::vector<unsigned char>& bytes, const Settings& base) {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* err = open_memstream(&text, &size);
  if (err == nullptr) std::abort();
  Outcome o{false, "", base};
  o.ok = LoadPicture(bytes, o.settings, err);
  std::fclose(err);
  o.message.assign(text, size);
  std::free(text);
  return o;
}

bool StartsWith(const std::string& s, const std::string& head) {
  return s.compare(0, head.size(), head) == 0;
}

void Check(const std::vector<unsigned char>& bytes, const Settings& base) {
  const std::string input = Hex(bytes);
  const Outcome o = Load(bytes, base);
  using loadcheck::Require;
  if (o.ok) {
    Require(o.message.empty(), kTarget, "a message with success", input + "\n" + o.message);
    loadcheck::CheckLoaded(o.settings, base, kTarget, input);
  } else {
    const std::string& m = o.message;
    Require(loadcheck::IsOneLine(m, true) && m.size() <= loadcheck::kMaxMessage, kTarget,
            "not one short line", input + "\n" + m);
    const std::string head = std::string("mandel: ") + kName + ": ";
    Require(StartsWith(m, head + "not a PNG picture\n") ||
                StartsWith(m, head + "not a readable PNG picture (") ||
                StartsWith(m, head + "not a picture saved by mandel (") ||
                (StartsWith(m, head + "a ") &&
                 m.find(" picture is larger than a window can be; give -x and -y\n") !=
                     std::string::npos),
            kTarget, "not one of the messages of -l", input + "\n" + m);
    Require(o.settings == base, kTarget, "settings changed by a refused picture", input);
  }
  // Nothing is left over from one reading to the next.
  const Outcome again = Load(bytes, base);
  Require(again.ok == o.ok && again.message == o.message && again.settings == o.settings, kTarget,
          "a second reading differs", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  // A view on the command line, which a picture's view replaces, and a width given, which
  // stays.
  Settings base;
  base.loadFile = kName;
  base.startReText = "2";
  base.startRe = 2;
  base.viewScale = 4;
  base.winWidth = 64;
  base.widthGiven = true;
  Check(bytes, base);
  const std::vector<unsigned char> fixed = WithChecksums(bytes);
  if (fixed != bytes) Check(fixed, base);
  return 0;
}
