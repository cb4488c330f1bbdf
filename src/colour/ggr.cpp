// Reading and writing .ggr files. The reader looks at each byte at most a few times and
// allocates in proportion to the segments it has read, so that no file can make it hang
// or claim much memory.
#include "colour/ggr.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace colour {

namespace {

// How far a number may miss its range or its neighbour and still be taken: 1.0000005 becomes 1,
// while 1.00001 is refused.
constexpr double kSlack = 1e-6;
constexpr char kHeader[] = "GIMP Gradient";

// The file's lines, one at a time, without their CR LF or LF.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    // A newline at the very end opens no further line: after "a\n" at_ is 2, the size, and ended_
    // is set. Without that newline at_ lands one past the size. An empty text has no lines at all.
    if (at_ > text_.size() || (at_ == text_.size() && (at_ == 0 || ended_))) return false;
    // With no newline left, find gives npos, which the minimum turns into the end of the text.
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ended_ = end < text_.size();
    at_ = end + 1;
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool ended_ = false;
  int number_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A name without the blanks and carriage returns at its ends: a carriage return left at
// the end would be taken for the line's CR LF when the name is written and read again.
std::string_view TrimmedName(std::string_view s) {
  const auto edge = [](char c) { return IsBlank(c) || c == '\r'; };
  while (!s.empty() && edge(s.front())) s.remove_prefix(1);
  while (!s.empty() && edge(s.back())) s.remove_suffix(1);
  return s;
}

// The words of a line, split at spaces and tabs; at most `limit` + 1 are kept, so that a
// line of many words costs no more than the count says.
std::vector<std::string_view> Words(std::string_view line, std::size_t limit) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  // The word past the limit is what lets the caller tell a line that is too long from one that
  // just fits.
  while (at < line.size() && words.size() <= limit) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool Whole(std::string_view word, int low, int high, int& value) {
  int v = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The number must use up the whole word, so "12x" and "1.5" both fail, as does a value too large
  // for int. On failure the caller's value is left alone.
  if (ec != std::errc() || ptr != word.data() + word.size() || v < low || v > high) return false;
  value = v;
  return true;
}

bool Finite(std::string_view word, double& value) {
  double v = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // from_chars also reads "inf" and "nan", so finiteness needs its own test. A NaN let through
  // would pass Unit, whose comparisons are both false for it.
  if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// A number from 0 to 1, or within the slack of that range (then taken as its end).
bool Unit(double& v) {
  if (v < -kSlack || v > 1 + kSlack) return false;
  v = std::fmin(std::fmax(v, 0.0), 1.0);
  return true;
}

// The line being read and where to report its faults. ReadGgr moves line and text on; text is a
// view into the caller's bytes, so Fail copies what it quotes.
struct Reader {
  GgrError& error;
  int line = 0;
  std::string_view text;

  // Returns false whatever it is given, so that a caller can report and give up in one statement.
  bool Fail(std::string what, bool quote = true) {
    error.line = line;
    error.what = std::move(what);
    error.text = quote ? std::string(text.substr(0, kMaxQuotedBytes)) : std::string();
    return false;
  }

  // One segment line: 13 or 15 fields.
  bool ReadSegment(int index, double start, Segment& s) {
    const std::vector<std::string_view> w = Words(text, 15);
    if (w.size() != 13 && w.size() != 15)
      return Fail("a segment of 13 or 15 numbers expected, not");
    double v[11];
    for (int i = 0; i < 11; ++i)
      if (!Finite(w[i], v[i]))
        return Fail("a finite number expected in field " + std::to_string(i + 1) + ", not");
    // Unit also pulls each value into the range in place, so the checks and assignments below work
    // on the corrected points.
    for (int i = 0; i < 3; ++i)
      if (!Unit(v[i])) return Fail("points from 0 to 1 expected, not");
    if (!(v[0] <= v[1] + kSlack && v[1] <= v[2] + kSlack))
      return Fail("points in the order left, middle, right expected, not");
    // start is the previous segment's stored right end, or 0 for the first, so small gaps cannot
    // add up from segment to segment.
    if (std::fabs(v[0] - start) > kSlack)
      return Fail(index == 0 ? "the first segment must begin at 0, not"
                             : "a segment must begin where the one before ends, not");
    for (int i = 3; i < 11; ++i)
      if (!Unit(v[i])) return Fail("colour components from 0 to 1 expected, not");
    int blend = 0, space = 0;
    if (!Whole(w[11], 0, kBlendCount - 1, blend))
      return Fail("a blending type from 0 to " + std::to_string(kBlendCount - 1) +
                  " expected in field 12, not");
    if (!Whole(w[12], 0, kSpaceCount - 1, space))
      return Fail("a colour type from 0 to " + std::to_string(kSpaceCount - 1) +
                  " expected in field 13, not");
    // The two source fields come together or not at all. With 13 fields they keep their default of
    // 0.
    s.hasSources = w.size() == 15;
    if (s.hasSources && (!Whole(w[13], 0, 4, s.leftSource) || !Whole(w[14], 0, 4, s.rightSource)))
      return Fail("colour sources from 0 to 4 expected in fields 14 and 15, not");
    s.left = start;  // exactly where the one before ends
    // The slack lets points be slightly out of order, so right is settled first and middle then
    // held between the ends. With start 0.5, a line giving 0.5000004, 0.4999996 and 1 is stored as
    // 0.5, 0.5 and 1.
    s.right = std::fmax(v[2], s.left);
    s.middle = std::fmin(std::fmax(v[1], s.left), s.right);
    s.leftColour = {v[3], v[4], v[5], v[6]};
    s.rightColour = {v[7], v[8], v[9], v[10]};
    s.blend = static_cast<Blend>(blend);
    s.space = static_cast<Space>(space);
    return true;
  }
};

void Append(std::string& out, double v) {
  char buf[32];
  // Without a precision, to_chars writes the shortest digits that read back to the same double,
  // which fit the buffer with room to spare.
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, ec == std::errc() ? ptr : buf);
}

}  // namespace

bool ReadGgr(std::string_view text, Gradient& out, GgrError& error) {
  Reader r{error, 0, {}};
  if (text.size() > kMaxGgrBytes) {
    return r.Fail("a gradient file of at most " + std::to_string(kMaxGgrBytes) +
                      " bytes expected, not one of " + std::to_string(text.size()),
                  false);
  }
  Lines lines(text);
  auto next = [&] {
    const bool got = lines.Next(r.text);
    r.line = lines.Number() + (got ? 0 : 1);
    if (!got) r.text = {};
    return got;
  };
  if (!next()) return r.Fail("an empty file, not a GIMP gradient", false);
  if (Trimmed(r.text) != kHeader) return r.Fail("`GIMP Gradient' expected, not");
  // Filled apart from out and moved there only once the whole file has passed, which keeps out
  // unchanged on failure.
  Gradient g;
  if (!next()) return r.Fail("a segment count expected, but the file ends", false);
  // The name is optional: any other line here is taken as the count itself.
  if (r.text.substr(0, 5) == "Name:") {
    g.name = std::string(TrimmedName(r.text.substr(5)));
    if (!next()) return r.Fail("a segment count expected, but the file ends", false);
  }
  int count = 0;
  if (!Whole(Trimmed(r.text), 1, kMaxSegments, count))
    return r.Fail("a segment count from 1 to " + std::to_string(kMaxSegments) + " expected, not");
  double start = 0;
  // The count is not used to reserve memory; a file that claims 4096 segments and holds two costs
  // two.
  for (int i = 0; i < count; ++i) {
    if (!next())
      return r.Fail(std::to_string(count) + " segments expected, but the file ends after " +
                        std::to_string(i),
                    false);
    Segment s;
    if (!r.ReadSegment(i, start, s)) return false;
    g.segments.push_back(s);
    start = s.right;
  }
  // The count is at least 1, so there is a last segment. An end of 0.9999995 passes and is then
  // set to exactly 1, so that the segments cover the whole range.
  if (std::fabs(start - 1.0) > kSlack) return r.Fail("the last segment must end at 1, not");
  g.segments.back().right = 1.0;
  g.segments.back().middle = std::fmin(g.segments.back().middle, 1.0);
  while (next())
    if (!Trimmed(r.text).empty()) return r.Fail("nothing expected after the last segment, not");
  out = std::move(g);
  return true;
}

std::string WriteGgr(const Gradient& g) {
  std::string out =
      std::string(kHeader) + "\nName: " + g.name + "\n" + std::to_string(g.segments.size()) + "\n";
  for (const Segment& s : g.segments) {
    // The same order as the fields ReadSegment takes: three points, then the left and the right
    // RGBA.
    const double v[11] = {s.left,          s.middle,        s.right,        s.leftColour.r,
                          s.leftColour.g,  s.leftColour.b,  s.leftColour.a, s.rightColour.r,
                          s.rightColour.g, s.rightColour.b, s.rightColour.a};
    for (double x : v) {
      Append(out, x);
      out += ' ';
    }
    out +=
        std::to_string(static_cast<int>(s.blend)) + " " + std::to_string(static_cast<int>(s.space));
    // Written only if the segment had them, so a line of 13 fields stays one of 13.
    if (s.hasSources)
      out += " " + std::to_string(s.leftSource) + " " + std::to_string(s.rightSource);
    out += '\n';
  }
  return out;
}

}  // namespace colour
