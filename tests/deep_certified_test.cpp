// The deep model's certified counts. On every pixel of small views each count equals direct
// MPFR iteration (tests/mpfr_oracle.h); pixels on the edge of a change of count are never
// decided by the double tier; the double and long double primaries give the same picture;
// views far below long double's range match the oracle too.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "deep/big_real.h"
#include "deep/deep_model.h"
#include "deep_views.h"
#include "model/row_partition.h"
#include "mpfr_oracle.h"

namespace {

using R = deep::Fx<long double>;
using mpfr_oracle::Escape;

struct CertView {
  const char* name;
  std::string re, im;
  R spanIm;
  int n;
  int width, height;
};

std::ostream& operator<<(std::ostream& os, const CertView& v) { return os << v.name; }

// spanIm x width / height, in the program's order.
R SpanRe(const CertView& v) { return v.spanIm * R::Of(v.width) / R::Of(v.height); }

std::unique_ptr<DeepModel> Fresh(const CertView& v) {
  return std::make_unique<DeepModel>(v.width, v.height, v.re, v.im, SpanRe(v), v.spanIm);
}

// The oracle for the model's current view, at its own spans whatever their depth.
mpfr_oracle::View OracleFor(const DeepModel& m, const std::string& re) {
  return mpfr_oracle::View(re, m.CenterIm(), m.SpanRe().m, m.SpanRe().e, m.SpanIm().m,
                           m.SpanIm().e, m.width, m.height);
}

struct Pixel {
  int x, y;
};

// Every sampled pixel's count and flag equal the oracle's, on all threads.
::testing::AssertionResult EqualsOracle(const DeepModel& m, const std::vector<Pixel>& sample,
                                        int n) {
  const mpfr_oracle::View view = OracleFor(m, m.CenterRe());
  std::vector<Escape> want(sample.size());
  ForEachItem(static_cast<int>(sample.size()),
              [&](int i) { want[i] = view.At(sample[i].x, sample[i].y, n); });
  int bad = 0;
  std::ostringstream first;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const long p = static_cast<long>(sample[i].y) * m.width + sample[i].x;
    const Escape got{m.pixIter[p], m.active[p] != 0};
    if (got == want[i]) continue;
    if (++bad <= 8)
      first << " (" << sample[i].x << "," << sample[i].y << ") tier "
            << static_cast<int>(m.TierOf(sample[i].x, sample[i].y)) << ": " << got.count
            << (got.active ? " active" : "") << " vs " << want[i].count
            << (want[i].active ? " active" : "") << ";";
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << bad << " of " << sample.size() << " pixels differ from the oracle:" << first.str();
}

std::vector<Pixel> EveryPixel(const DeepModel& m) {
  std::vector<Pixel> all;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) all.push_back({x, y});
  return all;
}

std::string Shares(const DeepModel& m) {
  const DeepStats s = m.Stats();
  std::ostringstream os;
  os << "tiers: primary " << s.pixelsPrimary << ", long double " << s.pixelsLongDouble
     << ", double-double " << s.pixelsDoubleDouble << ", direct " << s.pixelsDirect;
  return os.str();
}

// A span from its decimal text, rounded once to a long double mantissa (as bench/deep_edge
// reads it): any depth, and no library pow's last bit.
R SpanOf(const std::string& text) { return deep::BigReal::FromDecimal(text, 256).ToFx(); }

CertView BesideI(const char* name, int depth, int n, int width, int height) {
  return {name, deepviews::BesideIRe(depth), deepviews::BesideIIm(depth),
          SpanOf("1e-" + std::to_string(depth)), n, width, height};
}

const CertView kMinibrot30{"Minibrot1e30", deepviews::kMinibrot30Re, deepviews::kMinibrot30Im,
                           R::Of(std::ldexp(1e-5L, -80)), 80000, 32, 24};

// ---- Every pixel of a small view ---------------------------------------------------------

class CertifiedPicture : public ::testing::TestWithParam<CertView> {};

TEST_P(CertifiedPicture, EveryCountEqualsTheOracle) {
  const CertView& v = GetParam();
  auto m = Fresh(v);
  m->Jump(v.n);
  SCOPED_TRACE(Shares(*m));
  EXPECT_TRUE(EqualsOracle(*m, EveryPixel(*m), v.n));
}

INSTANTIATE_TEST_SUITE_P(
    Views, CertifiedPicture,
    ::testing::Values(kMinibrot30,                                     // a quarter in doubt
                      BesideI("BesideI1e100", 100, 3000, 64, 48),      // counts 268 .. 289
                      BesideI("BesideI1e300", 300, 3000, 64, 48),      // 800 .. 822
                      BesideI("BesideI1e1000", 1000, 6000, 32, 24)),   // 2659 .. 2680
    [](const auto& param) { return std::string(param.param.name); });

// Both primaries certify their counts, so where both hold a view they give one picture:
// double deltas rescaled (below double's range at 1e-1000) and long double ones.
TEST(CertifiedTiers, DoubleAndLongDoublePrimariesAgree) {
  for (const CertView& v : {kMinibrot30, BesideI("BesideI1e1000", 1000, 6000, 32, 24)}) {
    SCOPED_TRACE(v.name);
    std::vector<std::vector<int>> pictures;
    for (bool allowDouble : {true, false}) {
      auto m = Fresh(v);
      m->allowDoubleDeltas = allowDouble;
      m->Clear();
      m->Jump(v.n);
      ASSERT_EQ(m->Stats().longDoubleDeltas, !allowDouble);
      std::vector<int> picture(m->pixIter.get(), m->pixIter.get() + v.width * v.height);
      for (int i = 0; i < v.width * v.height; ++i) picture.push_back(m->active[i]);
      pictures.push_back(std::move(picture));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
  }
}

// ---- Ill-conditioned pixels ------------------------------------------------------------

// Pixels within 2^-72 of a pixel of a change of count, found by bench/deep_edge (bisection
// of the view's centre with the oracle): moving c by 1e-15 of a pixel changes the count, so
// no double delta (about 1e-16 of its size per rounding) can decide it.
struct Edge {
  const char* name;
  CertView view;
  int x, y;
};

std::vector<Edge> Edges() {
  const auto minibrot = [](const char* re) {
    CertView v = kMinibrot30;
    v.re = re;
    return v;
  };
  const auto besideI = [](int depth, const char* re) {
    CertView v = BesideI("", depth, 3000, 32, 24);
    v.re = re;
    return v;
  };
  return {
      {"Minibrot1e30_a", minibrot("-7.436439054085163461391677773628959543761351062192516561714e-01"),
       5, 7},
      {"Minibrot1e30_b", minibrot("-7.436439054085163461391677773628959544834524937153789902885e-01"),
       20, 13},
      {"BesideI1e100_a", besideI(100, "4.1730840392881314460911461167e-101"), 5, 7},
      {"BesideI1e100_b", besideI(100, "4.6273546498456133741854165023e-101"), 27, 18},
      {"BesideI1e300", besideI(300, "4.3268002794622234621147202854e-301"), 11, 3},
  };
}

// The centre moved along the real axis by `pixels` of the view's real spacing.
std::string Moved(const DeepModel& m, double pixels) {
  mpfr_t c, d;
  mpfr_inits2(static_cast<mpfr_prec_t>(m.CentreRe().Precision()) + 128, c, d,
              static_cast<mpfr_ptr>(nullptr));
  mpfr_set_str(c, m.CenterRe().c_str(), 10, MPFR_RNDN);
  mpfr_set_ld(d, m.SpanRe().m, MPFR_RNDN);
  mpfr_mul_2si(d, d, static_cast<long>(m.SpanRe().e), MPFR_RNDN);
  mpfr_div_si(d, d, m.width, MPFR_RNDN);
  mpfr_mul_d(d, d, pixels, MPFR_RNDN);
  mpfr_add(c, c, d, MPFR_RNDN);
  char* text = nullptr;
  mpfr_asprintf(&text, "%.*Re", static_cast<int>(mpfr_get_prec(c) * 0.30103), c);
  std::string out(text);
  mpfr_free_str(text);
  mpfr_clears(c, d, static_cast<mpfr_ptr>(nullptr));
  return out;
}

TEST(CertifiedEdges, IllConditionedPixelsAreInDoubtInTheDoubleTier) {
  for (const Edge& e : Edges()) {
    SCOPED_TRACE(e.name);
    auto m = Fresh(e.view);
    ASSERT_FALSE(m->Stats().longDoubleDeltas);
    m->Jump(e.view.n);
    const int here = OracleFor(*m, m->CenterRe()).Count(e.x, e.y, e.view.n);
    const int moved = OracleFor(*m, Moved(*m, 1e-15)).Count(e.x, e.y, e.view.n);
    ASSERT_NE(here, moved) << "the table's pixel is not on the edge of a change of count";
    EXPECT_NE(m->TierOf(e.x, e.y), DeepTier::kPrimary);
    EXPECT_EQ(m->pixIter[e.y * m->width + e.x], here);
  }
}

// ---- Below long double's range ---------------------------------------------------------

// Beside i at 1e-6000 and 1e-10000 (counts near 16 000 and 26 600): spans that only an
// exponent of their own holds, pixels in pairs against the oracle at 20 000 and 33 000 bits.
TEST(CertifiedBelowLongDouble, BesideIMatchesTheOracle) {
  struct Case {
    int depth, n, pairs;
    bool centreReference;  // the nucleus search at 1e-6000 only: it costs seconds
  };
  for (const Case& c : {Case{6000, 20000, 4, false}, Case{10000, 32000, 2, true}}) {
    SCOPED_TRACE(c.depth);
    const CertView v = BesideI("", c.depth, c.n, 16, 12);
    auto m = Fresh(v);
    ASSERT_EQ(m->spanIm, 0.0L) << "the span should lie below long double's range";
    m->forceCentreReference = c.centreReference;
    m->Clear();
    m->Jump(v.n);
    SCOPED_TRACE(Shares(*m));
    std::vector<Pixel> sample;
    for (int i = 0; i < c.pairs; ++i) {
      const int x = (5 * i + 1) % 15, y = (7 * i + 2) % 12;
      sample.push_back({x, y});
      sample.push_back({x + 1, y});
    }
    EXPECT_TRUE(EqualsOracle(*m, sample, v.n));
    EXPECT_EQ(m->Stats().reference,
              c.centreReference ? DeepStats::Reference::kCentre : DeepStats::Reference::kNucleus);
    int escaped = 0;
    for (int i = 0; i < 16 * 12; ++i) escaped += !m->active[i];
    EXPECT_EQ(escaped, 16 * 12) << "beside i every pixel escapes";
  }
}

}  // namespace
