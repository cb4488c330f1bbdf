// deep_edge: finds ill-conditioned pixels for the deep-zoom tests. Moves a view's centre
// along the real axis, by bisection with the MPFR oracle, until pixel (X, Y) lies within
// 2^-72 of a pixel of a change in its escape count, then checks that moving c by 1e-15 of
// a pixel changes the count. No delta arithmetic of any precision can then certify that
// pixel's count: it must be in doubt in the double tier.
//
//   deep_edge RE IM SPAN_IM W H X Y LIMIT
//
// SPAN_IM is a decimal (any depth). Prints the moved centre and both counts.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mpfr_oracle.h"

namespace {

// A decimal text of v with `digits` significant digits, or every digit its precision holds.
std::string Text(mpfr_srcptr v, int digits = 0) {
  if (digits == 0) digits = static_cast<int>(mpfr_get_prec(v) * 0.30103) + 2;
  char* s = nullptr;
  mpfr_asprintf(&s, "%.*Re", digits - 1, v);
  std::string out(s);
  mpfr_free_str(s);
  return out;
}

// Significant digits that place v to 1e-26 of a pixel.
int DigitsFor(mpfr_srcptr v, mpfr_srcptr pixel) {
  mpfr_t r;
  mpfr_init2(r, 64);
  mpfr_div(r, v, pixel, MPFR_RNDN);
  mpfr_abs(r, r, MPFR_RNDN);
  mpfr_log10(r, r, MPFR_RNDN);
  const int digits = static_cast<int>(std::ceil(std::max(0.0, mpfr_get_d(r, MPFR_RNDN)))) + 27;
  mpfr_clear(r);
  return digits;
}

struct Setup {
  std::string im;
  long double spanReM, spanImM;
  long spanReE, spanImE;
  int w, h, x, y, limit;
};

// The oracle's count of pixel (x, y) for a centre re.
int CountAt(const Setup& s, mpfr_srcptr re) {
  const mpfr_oracle::View view(Text(re), s.im, s.spanReM, s.spanReE, s.spanImM, s.spanImE, s.w,
                               s.h);
  return view.Count(s.x, s.y, s.limit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: deep_edge RE IM SPAN_IM W H X Y LIMIT\n");
    return 2;
  }
  Setup s;
  s.im = argv[2];
  s.w = std::atoi(argv[4]);
  s.h = std::atoi(argv[5]);
  s.x = std::atoi(argv[6]);
  s.y = std::atoi(argv[7]);
  s.limit = std::atoi(argv[8]);
  mpfr_t span, pixel, lo, hi, mid, shifted;
  mpfr_init2(span, 256);
  mpfr_set_str(span, argv[3], 10, MPFR_RNDN);
  long e = 0;
  s.spanImM = mpfr_get_ld_2exp(&e, span, MPFR_RNDN);
  s.spanImE = e;
  // spanIm x W / H rounded as the program rounds it: in long double, the exponent aside.
  int shift = 0;
  s.spanReM = std::frexp(s.spanImM * s.w / s.h, &shift);
  s.spanReE = s.spanImE + shift;
  mpfr_set_ld(span, s.spanReM, MPFR_RNDN);
  mpfr_mul_2si(span, span, s.spanReE, MPFR_RNDN);
  const mpfr_prec_t bits = mpfr_oracle::BitsFor(s.spanReM, s.spanReE, s.spanImM, s.spanImE, s.w,
                                                s.h) + 64;
  mpfr_inits2(bits, pixel, lo, hi, mid, shifted, static_cast<mpfr_ptr>(nullptr));
  mpfr_div_si(pixel, span, s.w, MPFR_RNDN);
  mpfr_set_str(lo, argv[1], 10, MPFR_RNDN);
  const int first = CountAt(s, lo);
  // A neighbour along the real axis with another count, up to 16 pixels away.
  int other = first;
  for (int k = 1; k <= 16 && other == first; ++k) {
    mpfr_mul_si(hi, pixel, k, MPFR_RNDN);
    mpfr_add(hi, hi, lo, MPFR_RNDN);
    other = CountAt(s, hi);
  }
  if (other == first) {
    std::fprintf(stderr, "no change of count within 16 pixels\n");
    return 1;
  }
  // Bisection to 2^-72 of a pixel.
  for (int step = 0; step < 80; ++step) {
    mpfr_sub(mid, hi, lo, MPFR_RNDN);
    mpfr_div(mid, mid, pixel, MPFR_RNDN);
    if (mpfr_cmp_d(mid, std::ldexp(1.0, -72)) < 0) break;
    mpfr_add(mid, lo, hi, MPFR_RNDN);
    mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
    mpfr_set(CountAt(s, mid) == first ? lo : hi, mid, MPFR_RNDN);
  }
  // Short enough for a test's table, and checked as written.
  const std::string text = Text(lo, DigitsFor(lo, pixel));
  mpfr_set_str(lo, text.c_str(), 10, MPFR_RNDN);
  const int at = CountAt(s, lo);
  mpfr_mul_d(shifted, pixel, 1e-15, MPFR_RNDN);
  mpfr_add(shifted, shifted, lo, MPFR_RNDN);
  const int moved = CountAt(s, shifted);
  std::printf("re %s\nim %s\ncount %d, moved by 1e-15 pixel %d%s\n", text.c_str(),
              s.im.c_str(), at, moved, at == moved ? " (NOT ill-conditioned)" : "");
  mpfr_clears(span, pixel, lo, hi, mid, shifted, static_cast<mpfr_ptr>(nullptr));
  return at == moved;
}
