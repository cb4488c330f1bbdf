// DeepModel against direct MPFR iteration of its pixels (tests/mpfr_oracle.h), against
// the long double model where both resolve the view, and against itself (Step and Jump,
// thread counts, pan and zoom carry). Bad input and its messages.
#include "deep/deep_model.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/mandel_model.h"
#include "model/row_partition.h"
#include "deep_views.h"
#include "mpfr_oracle.h"
#include "test_util.h"

namespace {

using mpfr_oracle::Escape;

constexpr int kW = 32;
constexpr int kH = 24;

using deepviews::kMinibrot30Im;
using deepviews::kMinibrot30Re;

// A view near the boundary with the count its pictures are jumped to.
struct DeepView {
  const char* name;
  std::string re, im;
  long double spanIm;
  int n;
  int stride;   // 2 x 2 blocks of pixels checked every `stride` pixels (2: all of them)
  int partial;  // a count with pixels escaped and active, to check pan and zoom carry
                // from; 0 where the oracle is too costly to check them
};

std::ostream& operator<<(std::ostream& os, const DeepView& v) { return os << v.name; }

// The seahorse-valley point of many zoom sequences, and a spiral beside it at 1e-30 with
// counts near 20 000. The point itself lies so close to deep structure that its count
// changes by thousands when c moves by 1e-26, far below what a rounded delta resolves, so
// the shallow views keep it off their pixels: they are centred on a short rounding of it,
// with a minibrot in view.
const std::string kValleyRe = "-0.743643887038233596149921022183292566";
const std::string kValleyIm = "0.131825904208532998605007113722947116";
const std::string kNearValleyRe = "-0.7436438";
const std::string kNearValleyIm = "0.1318259";

// Beside the Misiurewicz point i.
DeepView BesideI(const char* name, int depth, int n, int stride, int partial) {
  return {name,
          deepviews::BesideIRe(depth),
          deepviews::BesideIIm(depth),
          std::pow(10.0L, static_cast<long double>(-depth)),
          n,
          stride,
          partial};
}

const std::vector<DeepView>& Views() {
  static const std::vector<DeepView> views = {
      // counts 140 .. 2912 around a minibrot
      {"Minibrot1e5", kNearValleyRe, kNearValleyIm, 1e-5L, 25000, 4, 1000},
      // the same zoomed in once
      {"Minibrot5e6", kNearValleyRe, kNearValleyIm, 1e-5L / 2, 25000, 4, 0},
      // counts 19942 .. 20540
      {"Spiral1e30", kValleyRe, kValleyIm, 1e-30L, 25000, 4, 0},
      // counts 37 759 .. 77 138 beside a minibrot of period 34 593 (bench/deep_find)
      {"Minibrot1e30", kMinibrot30Re, kMinibrot30Im, std::ldexp(1e-5L, -80), 80000, 4, 0},
      BesideI("BesideI1e100", 100, 2000, 2, 280),  // counts 268 .. 289
      BesideI("BesideI1e250", 250, 3000, 2, 0),    // 666 .. 692, deltas still in double
      BesideI("BesideI1e300", 300, 3000, 2, 810),  // 800 .. 822, deltas in long double
      BesideI("BesideI1e1000", 1000, 6000, 8, 0),  // 2659 .. 2680
  };
  return views;
}

long double SpanRe(const DeepView& v) { return v.spanIm * kW / kH; }

struct Pixel {
  int x, y;
};

// 2 x 2 blocks at every `stride` pixels, so that neighbouring mismatches can be seen.
std::vector<Pixel> Blocks(int stride) {
  std::vector<Pixel> out;
  for (int y = 0; y < kH; y += stride)
    for (int x = 0; x < kW; x += stride)
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) out.push_back({x + dx, y + dy});
  return out;
}

// The oracle's answer for each sampled pixel of the model's current view, on all threads.
std::vector<Escape> OracleOf(const DeepModel& m, const std::vector<Pixel>& sample, int n) {
  const mpfr_oracle::View view(m.CenterRe(), m.CenterIm(), m.spanRe, m.spanIm, m.width, m.height);
  std::vector<Escape> out(sample.size());
  ForEachRow(static_cast<int>(sample.size()),
             [&](int i) { out[i] = view.At(sample[i].x, sample[i].y, n); });
  return out;
}

Escape StateOf(const DeepModel& m, int x, int y) {
  const int i = y * m.width + x;
  return {m.pixIter[i], m.active[i] != 0};
}

// Every sampled pixel agrees: the model certifies each count it shows.
::testing::AssertionResult AgreesWithOracle(const DeepModel& m, const std::vector<Pixel>& sample,
                                            const std::vector<Escape>& want) {
  int bad = 0;
  std::ostringstream first;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const Escape got = StateOf(m, sample[i].x, sample[i].y);
    if (got == want[i]) continue;
    if (++bad <= 8)
      first << " (" << sample[i].x << "," << sample[i].y << "): " << got.count
            << (got.active ? " active" : "") << " vs " << want[i].count
            << (want[i].active ? " active" : "") << ";";
  }
  if (bad > 0)
    return ::testing::AssertionFailure()
           << bad << " of " << sample.size() << " pixels differ from the oracle:" << first.str();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AgreesWithOracle(const DeepModel& m, const std::vector<Pixel>& sample,
                                            int n) {
  return AgreesWithOracle(m, sample, OracleOf(m, sample, n));
}

// Counts and flags of two pictures of the same size agree for at least 99 % of pixels.
::testing::AssertionResult MostlySame(const int* countA, const unsigned char* activeA,
                                      const int* countB, const unsigned char* activeB, int pixels) {
  int bad = 0;
  std::ostringstream first;
  for (int i = 0; i < pixels; ++i) {
    if (countA[i] == countB[i] && (activeA[i] != 0) == (activeB[i] != 0)) continue;
    if (++bad <= 8) first << " #" << i << ": " << countA[i] << " vs " << countB[i] << ";";
  }
  if (100L * bad > pixels)
    return ::testing::AssertionFailure() << bad << " of " << pixels << " differ:" << first.str();
  return ::testing::AssertionSuccess();
}

std::unique_ptr<DeepModel> Fresh(const DeepView& v) {
  return std::make_unique<DeepModel>(kW, kH, v.re, v.im, SpanRe(v), v.spanIm);
}

// The oracle itself, where long double iteration resolves the view: the same pixel grid
// and the same counts on every third row of the minibrot view at 1e-5, where at most two
// pixels may differ by long double's own rounding.
TEST(MpfrOracle, AgreesWithLongDoubleIteration) {
  const DeepView& v = Views()[0];
  const mpfr_oracle::View view(v.re, v.im, SpanRe(v), v.spanIm, kW, kH);
  const long double re = std::strtold(v.re.c_str(), nullptr);
  const long double im = std::strtold(v.im.c_str(), nullptr);
  const auto cols = reference::Axis<long double>(re, SpanRe(v), kW);
  const auto rows = reference::Axis<long double>(im, v.spanIm, kH);
  const int n = 2000;
  int bad = 0, escaped = 0;
  for (int y = 0; y < kH; y += 3)
    for (int x = 0; x < kW; ++x) {
      const int want = reference::EscapeCount(cols[x], rows[y], n);
      const Escape got = view.At(x, y, n);
      escaped += !got.active;
      bad += got.count != want || got.active != (want == n);
    }
  EXPECT_GT(escaped, 100);
  EXPECT_LE(bad, 2);
}

class DeepOracleTest : public ::testing::TestWithParam<DeepView> {};

TEST_P(DeepOracleTest, FreshViewMatchesOracle) {
  const DeepView& v = GetParam();
  auto m = Fresh(v);
  m->Jump(v.n);
  EXPECT_EQ(m->curIter, v.n);
  EXPECT_TRUE(AgreesWithOracle(*m, Blocks(v.stride), v.n));
}

// Zoom(0.5), Zoom(2) and pans after a partial jump: the carried pixels keep their state
// (a zoom-in carries escaped pixels only, as the long double model does), continue to the
// final count and agree with the oracle for the new view.
TEST_P(DeepOracleTest, CarriedPixelsContinue) {
  const DeepView& v = GetParam();
  if (v.partial == 0) GTEST_SKIP() << "costly oracle; the cheaper views cover the carry";
  auto m = Fresh(v);
  const int partial = v.partial;
  const auto sample = Blocks(4);
  struct Op {
    const char* name;
    float zoom, dx, dy;
    int scale;  // 2: old pixel = centre + 2 (new - centre); -2: half that; 1: a shift
    int sx, sy;
  };
  const Op ops[] = {
      {"Zoom(0.5)", 0.5f, 0, 0, -2, 0, 0},
      {"Zoom(2)", 2.0f, 0, 0, 2, 0, 0},
      {"Pan(0.25, -0.125)", 0, 0.25f, -0.125f, 1, 8, -3},
      {"Pan(-0.125, 0.25)", 0, -0.125f, 0.25f, 1, -4, 6},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    m->Jump(partial);
    const std::vector<int> count(m->pixIter.get(), m->pixIter.get() + kW * kH);
    const std::vector<unsigned char> act(m->active.get(), m->active.get() + kW * kH);
    if (op.zoom != 0)
      m->Zoom(op.zoom);
    else
      m->Pan(op.dx, op.dy);
    int carried = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int ox = x + op.sx, oy = y + op.sy;
        if (op.scale == 2) {
          ox = kW / 2 + 2 * (x - kW / 2);
          oy = kH / 2 + 2 * (y - kH / 2);
        } else if (op.scale == -2) {
          if ((x - kW / 2) % 2 != 0 || (y - kH / 2) % 2 != 0) continue;
          ox = kW / 2 + (x - kW / 2) / 2;
          oy = kH / 2 + (y - kH / 2) / 2;
        }
        if (ox < 0 || ox >= kW || oy < 0 || oy >= kH) continue;
        const bool kept = op.scale != -2 || !act[oy * kW + ox];
        carried += kept && op.scale == -2;
        ASSERT_EQ(m->pixIter[y * kW + x], kept ? count[oy * kW + ox] : 0)
            << "pixel " << x << "," << y;
        ASSERT_EQ(m->active[y * kW + x], kept ? act[oy * kW + ox] : 1) << "pixel " << x << "," << y;
      }
    if (op.scale == -2) {
      EXPECT_GT(carried, 0) << "no escaped pixel to carry";
    }
    m->Jump(v.n);
    EXPECT_TRUE(AgreesWithOracle(*m, sample, v.n));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepOracleTest, ::testing::ValuesIn(Views()),
                         [](const auto& param) { return std::string(param.param.name); });

// The long double model resolves 1e-10 with two dozen bits to spare per pixel: both models
// see the same counts almost everywhere, and paint the same words.
class DeepVersusLongDouble : public ::testing::Test {
 protected:
  // Counts 374 .. 570; the long double model itself differs from the MPFR oracle at two
  // of these pixels. (Around the valley point its errors grow too fast with the count.)
  static constexpr int kPw = 64, kPh = 48, kN = 2000;
  static constexpr long double kSpanIm = 1e-10L;
  static constexpr char kRe[] = "-0.77568377", kIm[] = "0.13646737";
  MandelModel<long double> plain{kPw, kPh, -0.77568377L, 0.13646737L, kSpanIm* kPw / kPh, kSpanIm};
  DeepModel deep{kPw, kPh, kRe, kIm, kSpanIm* kPw / kPh, kSpanIm};
};

TEST_F(DeepVersusLongDouble, SameCounts) {
  plain.Jump(kN);
  deep.Jump(kN);
  int escaped = 0;
  for (int i = 0; i < kPw * kPh; ++i) escaped += !deep.active[i];
  EXPECT_GT(escaped, kPw * kPh / 4) << "the view should show structure";
  EXPECT_TRUE(MostlySame(plain.pixIter.get(), plain.active.get(), deep.pixIter.get(),
                         deep.active.get(), kPw * kPh));
}

TEST_F(DeepVersusLongDouble, SamePaintedWords) {
  plain.Jump(kN);
  deep.Jump(kN);
  SDL_Surface* s = testutil::DummySurface(kPw, kPh);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->pitch, 4 * kPw);
  auto* words = static_cast<Uint32*>(s->pixels);
  plain.Draw(s);
  const std::vector<Uint32> want(words, words + kPw * kPh);
  std::fill_n(words, kPw * kPh, 0x12345678u);
  deep.Draw(s);
  int bad = 0;
  for (int i = 0; i < kPw * kPh; ++i) bad += words[i] != want[i];
  EXPECT_LE(100 * bad, kPw * kPh) << bad << " painted words differ";
}

// Rebasing: the centre escapes after about 150 iterations while a minibrot beside it keeps
// pixels alive to the end, so a centre reference runs out long before those pixels.
TEST(DeepRebase, ReferenceEscapingFirst) {
  const DeepView v{"", "-0.7436471333", kNearValleyIm, 1e-5L, 25000, 2, 0};
  const auto sample = Blocks(2);
  for (bool centre : {true, false}) {
    SCOPED_TRACE(centre ? "centre reference" : "model's own reference");
    auto m = Fresh(v);
    m->forceCentreReference = centre;
    m->Clear();
    m->Jump(v.n);
    const auto want = OracleOf(*m, sample, v.n);
    // The view needs the rule: its centre dies early and many pixels outlive it.
    const mpfr_oracle::View view(v.re, v.im, SpanRe(v), v.spanIm, kW, kH);
    ASSERT_LT(view.Count(kW / 2, kH / 2, v.n), 300);
    int longLived = 0;
    for (const Escape& e : want) longLived += e.count > 5000;
    ASSERT_GT(longLived, 20);
    EXPECT_TRUE(AgreesWithOracle(*m, sample, want));
  }
}

// Next to a minibrot at 1e-294 (found by bench/deep_find), deltas in long double, counts
// 232 049 .. 235 027: BLA does most of the work. Eight pixels in neighbouring pairs, since
// each costs the oracle about 2 * 10^5 MPFR steps of 1100 bits. The centre reference keeps
// the test short (no nucleus search at this period) and escapes first, so rebasing at its
// end is exercised as well.
const char kBlaRe[] =
    "-0.7436438870382335961499219853305119392456370579692400604925689588888206804580962333711"
    "5089136039203679890289539603145333296242334007076341210190307183141916851379414608393697"
    "4565648489152822717883374682714387417754677195608620740549275541103391874723895237351672"
    "5609874566825217764738092098700890898944382757719456067443321209309396803111534678311518"
    "953";
const char kBlaIm[] =
    "0.13182590420853299860501072778916849493346349734563690663829208668625518264793716049633"
    "5814682427462782433808666914133526404595552153805989109123244263326135634830265654327072"
    "8788526789316799757643669048301148142621900484336211844417593270963705626077132304232800"
    "6060835642623506153734456319991717672782132307218894570537497815500855302342562959988666"
    "24";

TEST(DeepBla, LongOrbitsAt1e294) {
  const DeepView v{"", kBlaRe, kBlaIm, std::ldexp(1e-5L, -960), 240000, 2, 0};
  auto m = Fresh(v);
  m->forceCentreReference = true;
  m->Clear();
  m->Jump(v.n);
  std::vector<Pixel> sample;
  for (int i = 0; i < 4; ++i) {
    sample.push_back({(7 * i + 1) % kW, (5 * i + 2) % kH});
    sample.push_back({(7 * i + 2) % kW, (5 * i + 2) % kH});
  }
  const auto want = OracleOf(*m, sample, v.n);
  for (const Escape& e : want) ASSERT_GT(e.count, 200000) << "the view should need BLA";
  EXPECT_TRUE(AgreesWithOracle(*m, sample, want));
}

// Single Steps against Jump(n), with BLA and without: identical, since both certify every
// count; in both delta types. The double view steps from 0; the long double one jumps
// (without BLA) close to its escapes and steps through them.
TEST(DeepStepJump, StepsEqualJump) {
  for (const DeepView& v : {Views()[2], Views()[4]}) {
    SCOPED_TRACE(v.name);
    const int n = v.partial, start = v.partial < 500 ? 0 : v.partial - 40;
    auto stepped = Fresh(v);
    stepped->blaEnabled = false;
    stepped->Jump(start);
    while (stepped->curIter < n) stepped->Step();
    for (bool bla : {false, true}) {
      auto jumped = Fresh(v);
      jumped->blaEnabled = bla;
      jumped->Jump(n);
      EXPECT_TRUE(std::equal(jumped->pixIter.get(), jumped->pixIter.get() + kW * kH,
                             stepped->pixIter.get()));
      EXPECT_TRUE(std::equal(jumped->active.get(), jumped->active.get() + kW * kH,
                             stepped->active.get()));
    }
  }
}

// One thread and three give the same counts, flags and painted words.
TEST(DeepThreads, SamePictureOnAnyTeam) {
  const DeepView& v = Views()[1];
  std::vector<std::vector<Uint32>> painted;
  std::vector<std::vector<int>> counts;
  const int saved = omp_get_max_threads();
  for (int threads : {1, 3}) {
    omp_set_num_threads(threads);
    auto m = Fresh(v);
    m->Jump(v.n / 2);
    m->Zoom(2.0f);
    m->Jump(v.n);
    counts.emplace_back(m->pixIter.get(), m->pixIter.get() + kW * kH);
    for (int i = 0; i < kW * kH; ++i) counts.back().push_back(m->active[i]);
    SDL_Surface* s = testutil::DummySurface(kW, kH);
    ASSERT_NE(s, nullptr);
    m->Draw(s);
    auto* words = static_cast<Uint32*>(s->pixels);
    painted.emplace_back(words, words + kW * kH);
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(painted[0], painted[1]);
}

// Bad centre strings, spans and sizes: std::invalid_argument naming what was wrong.
TEST(DeepInput, BadStringsAreNamed) {
  for (const char* bad :
       {"", "abc", "1e", "0x1p3", " 1", "1 ", "nan", "inf", "--1", "1.2.3", "-", "."}) {
    SCOPED_TRACE(std::string("'") + bad + "'");
    for (bool inRe : {true, false}) {
      try {
        DeepModel m(8, 6, inRe ? bad : "-0.5", inRe ? "0" : bad, 3.0L, 2.5L);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        EXPECT_FALSE(what.empty());
        if (*bad != '\0') {
          EXPECT_NE(what.find(bad), std::string::npos) << what;
        }
      }
    }
  }
}

TEST(DeepInput, BadSpansAndSizes) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  for (long double span : {0.0L, -1.0L, -0.0L, inf, -inf, nan}) {
    SCOPED_TRACE(static_cast<double>(span));
    EXPECT_THROW(DeepModel(8, 6, "0", "0", span, 2.5L), std::invalid_argument);
    EXPECT_THROW(DeepModel(8, 6, "0", "0", 3.0L, span), std::invalid_argument);
  }
  for (int size : {0, -1, 16385}) {
    SCOPED_TRACE(size);
    for (bool inWidth : {true, false}) {
      try {
        DeepModel m(inWidth ? size : 8, inWidth ? 6 : size, "0", "0", 3.0L, 2.5L);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(size)), std::string::npos) << e.what();
      }
    }
  }
}

TEST(DeepInput, GoodStringsAndSizes) {
  for (const char* good : {"0", "-0.5", "0.25", "2", "-1.999999999999999999999999999999"}) {
    SCOPED_TRACE(good);
    EXPECT_NO_THROW(DeepModel(1, 1, good, good, 1e-3L, 1e-3L));
  }
  EXPECT_NO_THROW(DeepModel(16384, 1, "0", "0", 1.0L, 1.0L));
}

}  // namespace
