// deep_find: finds deep views near the boundary for the deep-zoom tests and benchmarks by
// zooming, a small grid at a time, into the escaped pixel with the highest count. Uses
// the MPFR oracle (slow, exact), a plain perturbation of its own against the centre's
// orbit (long double deltas with rebasing, no BLA), or DeepModel; nothing else of the
// program.
//
//   deep_find mpfr|pert|deep RE IM SPAN_IM ROUNDS LOG2_ZOOM_PER_ROUND LIMIT [W H]
//
// Prints, per round, the view's centre strings, span and its escape counts (min, max,
// still active), so that a found centre can be written into a test or benchmark.
#include <mpfr.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deep/deep_model.h"
#include "model/row_partition.h"
#include "mpfr_oracle.h"

namespace {

using mpfr_oracle::Escape;

struct Grid {
  std::vector<int> count;
  std::vector<unsigned char> active;
};

Grid WithOracle(const std::string& re, const std::string& im, long double spanRe,
                long double spanIm, int w, int h, int limit) {
  mpfr_oracle::View view(re, im, spanRe, spanIm, w, h);
  Grid g{std::vector<int>(static_cast<std::size_t>(w) * h),
         std::vector<unsigned char>(static_cast<std::size_t>(w) * h)};
  ForEachRow(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const Escape e = view.At(x, y, limit);
      g.count[y * w + x] = e.count;
      g.active[y * w + x] = e.active;
    }
  });
  return g;
}

// The centre's orbit in MPFR, stored in long double up to its escape or the limit.
struct Orbit {
  std::vector<long double> re, im;
};

Orbit CentreOrbit(const std::string& reText, const std::string& imText, mpfr_prec_t bits,
                  int limit) {
  mpfr_t cr, ci, zr, zi, zr2, zi2, t;
  mpfr_inits2(bits, cr, ci, zr, zi, zr2, zi2, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_str(cr, reText.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, imText.c_str(), 10, MPFR_RNDN);
  mpfr_set_ui(zr, 0, MPFR_RNDN);
  mpfr_set_ui(zi, 0, MPFR_RNDN);
  Orbit o;
  for (int k = 0; k <= limit; ++k) {
    o.re.push_back(mpfr_get_ld(zr, MPFR_RNDN));
    o.im.push_back(mpfr_get_ld(zi, MPFR_RNDN));
    mpfr_sqr(zr2, zr, MPFR_RNDN);
    mpfr_sqr(zi2, zi, MPFR_RNDN);
    mpfr_add(t, zr2, zi2, MPFR_RNDN);
    if (mpfr_cmp_ui(t, 4) > 0) break;
    mpfr_mul(t, zr, zi, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
    mpfr_add(zi, t, ci, MPFR_RNDN);
    mpfr_sub(zr, zr2, zi2, MPFR_RNDN);
    mpfr_add(zr, zr, cr, MPFR_RNDN);
  }
  mpfr_clears(cr, ci, zr, zi, zr2, zi2, t, static_cast<mpfr_ptr>(nullptr));
  return o;
}

// Escape count of the pixel c = C + (dr, di) below limit, as a delta from the orbit of C,
// rebased to the orbit's start when the delta outgrows the iterate or the orbit ends.
Escape PerturbedCount(const Orbit& o, long double dr, long double di, int limit) {
  const int last = static_cast<int>(o.re.size()) - 1;
  long double zr = 0, zi = 0;
  int m = 0;
  for (int k = 0; k < limit; ++k) {
    const long double wr = o.re[m] + zr, wi = o.im[m] + zi;
    const long double w2 = wr * wr + wi * wi;
    if (w2 > 4) return {k, false};
    if (m == last || w2 < zr * zr + zi * zi) {
      zr = wr;
      zi = wi;
      m = 0;
    }
    const long double xr = 2 * o.re[m] + zr, xi = 2 * o.im[m] + zi;
    const long double nr = xr * zr - xi * zi + dr;
    zi = xr * zi + xi * zr + di;
    zr = nr;
    ++m;
  }
  return {limit, true};
}

Grid WithPerturbation(const std::string& re, const std::string& im, long double spanRe,
                      long double spanIm, int w, int h, int limit) {
  const Orbit o = CentreOrbit(re, im, mpfr_oracle::BitsFor(spanRe, spanIm, w, h), limit);
  Grid g{std::vector<int>(static_cast<std::size_t>(w) * h),
         std::vector<unsigned char>(static_cast<std::size_t>(w) * h)};
  ForEachRow(h, [&](int y) {
    const long double di = spanIm * (y - h / 2) / h;
    for (int x = 0; x < w; ++x) {
      const Escape e = PerturbedCount(o, spanRe * (x - w / 2) / w, di, limit);
      g.count[y * w + x] = e.count;
      g.active[y * w + x] = e.active;
    }
  });
  return g;
}

Grid WithModel(const std::string& re, const std::string& im, long double spanRe, long double spanIm,
               int w, int h, int limit) {
  DeepModel m(w, h, re, im, spanRe, spanIm);
  m.Jump(limit);
  Grid g{std::vector<int>(m.pixIter.get(), m.pixIter.get() + w * h),
         std::vector<unsigned char>(m.active.get(), m.active.get() + w * h)};
  return g;
}

// centre + span * (i - size / 2) / size as a decimal string that resolves the new view.
std::string Shifted(const std::string& centre, long double span, int i, int size,
                    mpfr_prec_t bits) {
  mpfr_t c, d;
  mpfr_inits2(bits, c, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_str(c, centre.c_str(), 10, MPFR_RNDN);
  mpfr_set_ld(d, span, MPFR_RNDN);
  mpfr_mul_si(d, d, i - size / 2, MPFR_RNDN);
  mpfr_div_si(d, d, size, MPFR_RNDN);
  mpfr_add(c, c, d, MPFR_RNDN);
  mpfr_exp_t e;
  const std::size_t digits = static_cast<std::size_t>(bits * 0.30103) + 8;
  char* s = mpfr_get_str(nullptr, &e, 10, digits, c, MPFR_RNDN);
  std::string m = s;
  mpfr_free_str(s);
  mpfr_clears(c, d, static_cast<mpfr_ptr>(nullptr));
  std::string sign;
  if (!m.empty() && m[0] == '-') {
    sign = "-";
    m.erase(0, 1);
  }
  if (m.find_first_not_of('0') == std::string::npos) return "0";
  // m is 0.m * 10^e; write it out without an exponent.
  std::string out;
  if (e <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-e), '0') + m;
  } else if (static_cast<std::size_t>(e) >= m.size()) {
    out = m + std::string(static_cast<std::size_t>(e) - m.size(), '0');
  } else {
    out = m.substr(0, static_cast<std::size_t>(e)) + "." + m.substr(static_cast<std::size_t>(e));
  }
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return sign + out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: deep_find mpfr|deep RE IM SPAN_IM ROUNDS LOG2_ZOOM LIMIT [W H]\n");
    return 1;
  }
  const std::string mode = argv[1];
  std::string re = argv[2], im = argv[3];
  long double spanIm = std::strtold(argv[4], nullptr);
  const int rounds = std::atoi(argv[5]);
  const int log2Zoom = std::atoi(argv[6]);
  const int limit = std::atoi(argv[7]);
  const int w = argc > 8 ? std::atoi(argv[8]) : 48;
  const int h = argc > 9 ? std::atoi(argv[9]) : 36;
  for (int r = 0; r <= rounds; ++r) {
    const long double spanRe = spanIm * w / h;
    const Grid g = mode == "deep"   ? WithModel(re, im, spanRe, spanIm, w, h, limit)
                   : mode == "pert" ? WithPerturbation(re, im, spanRe, spanIm, w, h, limit)
                                    : WithOracle(re, im, spanRe, spanIm, w, h, limit);
    int lo = limit, hi = -1, alive = 0, best = -1;
    for (int i = 0; i < w * h; ++i) {
      if (g.active[i]) {
        ++alive;
        continue;
      }
      lo = std::min(lo, g.count[i]);
      if (g.count[i] > hi) hi = g.count[i], best = i;
    }
    std::printf("round %d span %.6Le counts %d..%d active %d\n  re %s\n  im %s\n", r, spanIm, lo,
                hi, alive, re.c_str(), im.c_str());
    std::fflush(stdout);
    if (best < 0 || r == rounds) break;
    const mpfr_prec_t bits = mpfr_oracle::BitsFor(spanRe, spanIm, w, h) + 4L * log2Zoom;
    re = Shifted(re, spanRe, best % w, w, bits);
    im = Shifted(im, spanIm, best / w, h, bits);
    spanIm = std::ldexp(spanIm, -log2Zoom);
  }
  return 0;
}
