// Deep views shared by the deep-zoom tests: centres written out in full beside i and
// beside a minibrot at 1e-30.
#pragma once

#include <string>

namespace deepviews {

// A decimal string for offset * 10^-digits with the given integer part, written out in
// full: "1.000...00021" for (1, 100, 21) means 1 + 0.21e-100.
inline std::string Beside(const std::string& whole, int digits, const std::string& offset) {
  return whole + "." + std::string(static_cast<std::size_t>(digits), '0') + offset;
}

// c = i is a Misiurewicz point: no interior, every pixel escapes, and the counts grow only
// like log(1/s) (about 2700 at 1e-1000). The centre 0.37e-depth + (1 + 0.21e-depth) i is
// kept off i itself.
inline std::string BesideIRe(int depth) { return Beside("0", depth, "37"); }
inline std::string BesideIIm(int depth) { return Beside("1", depth, "21"); }

// Counts 37 759 .. 77 138 beside a minibrot of period 34 593 (bench/deep_find), at
// spanIm 2^-80 * 1e-5.
inline const std::string kMinibrot30Re =
    "-0.743643905408516346139167777362895954483452896535197220871259274292089139245683381876";
inline const std::string kMinibrot30Im =
    "0.131825884707101357396512236123580497158549899797886746498052704322805940025765770742";

}  // namespace deepviews
