// The deep-zoom oracle: direct MPFR iteration of single pixels of a view, one step at a
// time. Depends on MPFR alone and shares no code with the model it checks.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mpfr_oracle {

// Where a pixel stands after iterating to a count: escaped at `count`, or still active
// with count == the target.
struct Escape {
  int count;
  bool active;
  bool operator==(const Escape&) const = default;
};

// Where a pixel's iteration stopped, in long double: the iterate, dw/dc and c.
struct Last {
  long double wr, wi, dr, di, cr, ci;
};

// Bits that resolve the smallest pixel side of the view with a margin of 128 bits.
inline mpfr_prec_t BitsFor(long double spanRe, long double spanIm, int width, int height) {
  const long double s = std::min(spanRe / width, spanIm / height);
  const long double below = -std::log2(s);
  return static_cast<mpfr_prec_t>(std::max(0.0L, std::ceil(below))) + 128;
}

// The same for spans m * 2^e beyond long double's range.
inline mpfr_prec_t BitsFor(long double spanReM, long spanReE, long double spanImM, long spanImE,
                           int width, int height) {
  const long double re = -std::log2(spanReM / width) - spanReE;
  const long double im = -std::log2(spanImM / height) - spanImE;
  return static_cast<mpfr_prec_t>(std::max(0.0L, std::ceil(std::max(re, im)))) + 128;
}

// One view: centre strings, spans and size, as a model is given them. Read-only after
// construction, so several threads may call At at once.
class View {
 public:
  View(const std::string& centerRe, const std::string& centerIm, long double spanRe,
       long double spanIm, int width, int height)
      : View(centerRe, centerIm, spanRe, 0, spanIm, 0, width, height) {}
  // Spans spanReM * 2^spanReE and spanImM * 2^spanImE, at any depth.
  View(const std::string& centerRe, const std::string& centerIm, long double spanReM,
       long spanReE, long double spanImM, long spanImE, int width, int height)
      : width_(width),
        height_(height),
        bits_(BitsFor(spanReM, spanReE, spanImM, spanImE, width, height)) {
    mpfr_inits2(bits_, re_, im_, spanRe_, spanIm_, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ld(spanRe_, spanReM, MPFR_RNDN);
    mpfr_mul_2si(spanRe_, spanRe_, spanReE, MPFR_RNDN);
    mpfr_set_ld(spanIm_, spanImM, MPFR_RNDN);
    mpfr_mul_2si(spanIm_, spanIm_, spanImE, MPFR_RNDN);
    if (mpfr_set_str(re_, centerRe.c_str(), 10, MPFR_RNDN) != 0) Fail(centerRe);
    if (mpfr_set_str(im_, centerIm.c_str(), 10, MPFR_RNDN) != 0) Fail(centerIm);
  }
  ~View() { mpfr_clears(re_, im_, spanRe_, spanIm_, static_cast<mpfr_ptr>(nullptr)); }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  mpfr_prec_t Bits() const { return bits_; }

  // Pixel (x, y) iterated from w = 0 towards count n, testing |w|^2 > 4 before each step.
  // With `last`, also the iterate where it stopped, dw/dc there and c, rounded.
  Escape At(int x, int y, int n, Last* last = nullptr) const {
    mpfr_t cr, ci, wr, wi, wr2, wi2, t, dr, di, u;
    mpfr_inits2(bits_ + 64, cr, ci, wr, wi, wr2, wi2, t, dr, di, u,
                static_cast<mpfr_ptr>(nullptr));
    Coordinate(cr, re_, spanRe_, x, width_);
    Coordinate(ci, im_, spanIm_, y, height_);
    mpfr_set_ui(wr, 0, MPFR_RNDN);
    mpfr_set_ui(wi, 0, MPFR_RNDN);
    mpfr_set_ui(dr, 0, MPFR_RNDN);
    mpfr_set_ui(di, 0, MPFR_RNDN);
    Escape e{n, true};
    for (int k = 0; k < n; ++k) {
      mpfr_sqr(wr2, wr, MPFR_RNDN);
      mpfr_sqr(wi2, wi, MPFR_RNDN);
      mpfr_add(t, wr2, wi2, MPFR_RNDN);
      if (mpfr_cmp_ui(t, 4) > 0) {
        e = {k, false};
        break;
      }
      if (last) {  // dw' = 2 w dw + 1
        mpfr_mul(t, wr, dr, MPFR_RNDN);
        mpfr_mul(u, wi, di, MPFR_RNDN);
        mpfr_sub(t, t, u, MPFR_RNDN);
        mpfr_mul(u, wr, di, MPFR_RNDN);
        mpfr_mul(di, wi, dr, MPFR_RNDN);
        mpfr_add(di, di, u, MPFR_RNDN);
        mpfr_mul_2ui(di, di, 1, MPFR_RNDN);
        mpfr_mul_2ui(dr, t, 1, MPFR_RNDN);
        mpfr_add_ui(dr, dr, 1, MPFR_RNDN);
      }
      mpfr_mul(t, wr, wi, MPFR_RNDN);
      mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
      mpfr_add(wi, t, ci, MPFR_RNDN);
      mpfr_sub(wr, wr2, wi2, MPFR_RNDN);
      mpfr_add(wr, wr, cr, MPFR_RNDN);
    }
    if (last)
      *last = {mpfr_get_ld(wr, MPFR_RNDN), mpfr_get_ld(wi, MPFR_RNDN), mpfr_get_ld(dr, MPFR_RNDN),
               mpfr_get_ld(di, MPFR_RNDN), mpfr_get_ld(cr, MPFR_RNDN), mpfr_get_ld(ci, MPFR_RNDN)};
    mpfr_clears(cr, ci, wr, wi, wr2, wi2, t, dr, di, u, static_cast<mpfr_ptr>(nullptr));
    return e;
  }

  // The count below limit at which pixel (x, y) escapes, or limit when it does not.
  int Count(int x, int y, int limit) const {
    Escape e = At(x, y, limit);
    return e.count;
  }

 private:
  [[noreturn]] static void Fail(const std::string& text) {
    throw std::invalid_argument("oracle: not a number: " + text);
  }
  // centre + span * (i - size / 2) / size, the last two operations rounded at the
  // working precision (the product of a long double and a small integer is exact).
  static void Coordinate(mpfr_ptr out, mpfr_srcptr centre, mpfr_srcptr span, int i, int size) {
    mpfr_mul_si(out, span, i - size / 2, MPFR_RNDN);
    mpfr_div_si(out, out, size, MPFR_RNDN);
    mpfr_add(out, out, centre, MPFR_RNDN);
  }

  int width_;
  int height_;
  mpfr_prec_t bits_;
  mpfr_t re_, im_, spanRe_, spanIm_;
};

}  // namespace mpfr_oracle
