// Palette functions. Each computes the four HSV intensities in extended precision and
// places them by constant per-sector shift tables; nothing here knows about the model.
#include "palette/palette.h"

#include <cmath>
#include <cstring>

#include "palette/cpu.h"

namespace {

// Shift tables, indexed by sector 0..6. Sector 6 only occurs for hue exactly 1.
using ShiftRow = int[7];

struct Routing {
  ShiftRow v, p, q, t;
};

constexpr Routing kHsv = {{16, 8, 8, 0, 0, 16, 0},
                          {0, 0, 16, 16, 8, 8, 0},
                          {24, 16, 24, 8, 24, 0, 0},
                          {8, 24, 0, 24, 16, 24, 0}};
constexpr Routing kRainbowSherbet = {{16, 8, 8, 0, 0, 16, 0},
                                     {0, 0, 16, 16, 8, 8, 0},
                                     {0, 16, 0, 8, 0, 0, 0},
                                     {8, 0, 0, 0, 16, 0, 0}};
constexpr Routing kYellowCustard = {{16, 8, 8, 0, 0, 16, 0},
                                    {0, 0, 16, 16, 8, 8, 0},
                                    {8, 16, 8, 8, 8, 0, 0},
                                    {8, 8, 8, 0, 16, 8, 0}};
constexpr Routing kCircus = {{16, 8, 8, 0, 0, 16, 0},
                             {0, 0, 16, 16, 8, 8, 0},
                             {8, 8, 8, 16, 8, 0, 0},
                             {8, 0, 0, 0, 16, 0, 0}};
constexpr Routing kBlueIce = {
    {10, 8, 0, 0, 0, 2, 0}, {0, 0, 2, 10, 8, 0, 0}, {0, 2, 8, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 0, 0}};

struct Intensities {
  int sector;
  long double v, p, q, t;
};

Intensities ComputeIntensities(float hue, float saturation, float value) {
  const double h6 = 6.0 * static_cast<double>(hue);  // exact in double
  const float h6f = static_cast<float>(h6);
  // NaN (and any hue outside [0, 1], which painting never produces) uses sector 0.
  const int sector = (h6f >= 0.0f && h6f < 7.0f) ? static_cast<int>(h6f) : 0;
  const float f = static_cast<float>(h6 - std::floor(h6));
  // Every operand is widened before it is used: a float product of saturation and f
  // would be rounded to single precision before it reached the extended sum.
  const long double s = saturation;
  const long double fL = f;
  const long double v = 255.0L * static_cast<long double>(value);
  return {sector, v, v * (1.0L - s), v * (1.0L - s * fL), v * (1.0L - s * (1.0L - fL))};
}

// Truncation toward zero of |x| < 2^52 without touching the x87 control word (a plain
// conversion switches the rounding mode twice per value, which dominates a palette
// call). The nearest double is within half a unit of x, so the truncation of x is the
// integer below or above that double's, decided by one exact comparison.
std::int64_t TruncateSmall(long double x) {
  std::int64_t i = static_cast<std::int64_t>(static_cast<double>(x));
  const long double back = static_cast<long double>(i);
  if (x >= 0) {
    if (back > x) --i;
  } else if (back < x) {
    ++i;
  }
  return i;
}

// Truncation to a signed 16-bit integer, low 8 bits. Out of range and NaN behave as
// -32768, whose low byte is 0.
Uint32 Narrow(long double x) {
  if (!(x > -32768.0L && x < 32768.0L)) return 0;
  return static_cast<Uint32>(TruncateSmall(x)) & 0xFFu;
}

// Truncation to a signed 64-bit integer, low 32 bits whole. Out of range and NaN behave
// as -2^63, whose low 32 bits are 0.
Uint32 Wide(long double x) {
  if (!(x > -0x1p63L && x < 0x1p63L)) return 0;
  if (x > -0x1p52L && x < 0x1p52L) return static_cast<Uint32>(TruncateSmall(x));
  return static_cast<Uint32>(static_cast<std::int64_t>(x));
}

Uint32 PlaceNarrow(const Routing& r, float hue, float saturation, float value) {
  const Intensities i = ComputeIntensities(hue, saturation, value);
  const int s = i.sector;
  return (Narrow(i.v) << r.v[s]) | (Narrow(i.p) << r.p[s]) | (Narrow(i.q) << r.q[s]) |
         (Narrow(i.t) << r.t[s]);
}

}  // namespace

Uint32 realHSVtoRGB(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kHsv, hue, saturation, value);
}

Uint32 rainbow_sherbet(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kRainbowSherbet, hue, saturation, value);
}

Uint32 yellow_custard(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kYellowCustard, hue, saturation, value);
}

Uint32 circus(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kCircus, hue, saturation, value);
}

Uint32 blue_ice(SDL_PixelFormat*, float hue, float saturation, float value) {
  const Intensities i = ComputeIntensities(hue, saturation, value);
  const int s = i.sector;
  const Routing& r = kBlueIce;
  return (Narrow(i.v) << r.v[s]) | (Wide(i.p) << r.p[s]) | (Wide(i.q) << r.q[s]) |
         (Wide(i.t) << r.t[s]);
}

std::unique_ptr<PaletteFunc[]> MakePaletteTable() {
  return std::unique_ptr<PaletteFunc[]>(
      new PaletteFunc[kPaletteCount]{rainbow_sherbet, circus, blue_ice, yellow_custard, realHSVtoRGB});
}

namespace {

// The truncation toward zero of an intensity x formed in long double, found from its
// double counterpart xd: the same operations on the same exact operands (v = 255 value,
// s, f and 1 - f as given), so only roundings separate them. With u the unit roundoff,
// P = v (1 - s) and Q = v (1 - s f) (s f is exact) carry two roundings relative to the
// result, T = v (1 - s (1 - f)) up to four, and the rounding of s (1 - f) counts against
// |s (1 - f)|, not against the difference that may cancel; so on either route the error
// stays below 3.001 u |v| (|1 - s (1 - f)| + |s (1 - f)|) <= 3.001 u |v| (1 + 2 |s|), and
// |x - xd| < Tolerance(v, s) = 2^-50 |v| (1 + 2 |s|), a bound that also absorbs the
// rounding of the bound itself. When no integer other than 0 lies within it of xd, x and
// xd truncate alike (truncation is constant on each open interval between integers, and
// on (-1, 1)). Fails (returns false) near an integer, for a bound of 1/2 or more, beyond
// 2^31 in magnitude and for non-finite values.
inline double Tolerance(double v, double s) {
  return 0x1p-50 * std::fabs(v) * (1.0 + 2.0 * std::fabs(s));
}

inline bool TruncateFiltered(double xd, double tol, std::int32_t& out) {
  if (!(std::fabs(xd) < 0x1p31) || !(tol < 0.5)) return false;
  constexpr double kRound = 0x1.8p52;  // adding and subtracting it rounds to an integer
  const double r = (xd + kRound) - kRound;
  if (r != 0.0 && !(std::fabs(xd - r) > tol)) return false;
  out = static_cast<std::int32_t>(xd);
  return true;
}

// The narrow conversion of a filtered truncation; values beyond 2^31 count as out of
// the 16-bit range (their extended counterpart is too, by the bound above).
inline bool NarrowFiltered(double xd, double tol, Uint32& out) {
  if (!(tol < 0.5)) return false;  // also NaN and infinities: the exact route
  if (!(std::fabs(xd) < 0x1p31)) {
    if (!(std::fabs(xd) <= 0x1.fffffffffffffp1023)) return false;
    out = 0;
    return true;
  }
  std::int32_t t;
  if (!TruncateFiltered(xd, tol, t)) return false;
  out = (t >= -32768 && t <= 32767) ? (static_cast<Uint32>(t) & 0xFFu) : 0u;
  return true;
}

inline bool WideFiltered(double xd, double tol, Uint32& out) {
  std::int32_t t;
  if (!TruncateFiltered(xd, tol, t)) return false;
  out = static_cast<Uint32>(t);
  return true;
}

// One word by the double-precision route; false where that route cannot vouch for the
// extended-precision result (the caller then takes the exact route).
template <bool kWide>
inline bool WordFast(const Routing& r, float hue, float saturation, float value, Uint32& word) {
  const double h6 = 6.0 * static_cast<double>(hue);
  if (!(h6 >= 0.0 && h6 <= 6.0)) return false;  // NaN and hues outside [0, 1]
  const int sector = static_cast<int>(static_cast<float>(h6));
  const double whole = static_cast<double>(static_cast<int>(h6));  // floor, h6 >= 0
  const double f = static_cast<float>(h6 - whole);
  const double s = saturation;
  const double v = 255.0 * static_cast<double>(value);  // exact: 8 by 24 bits
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  const double tol = Tolerance(v, s);
  Uint32 nv, np, nq, nt;
  // V is exact in double, so only the range decides.
  nv = (v > -32768.0 && v < 32768.0) ? static_cast<Uint32>(static_cast<std::int32_t>(v)) & 0xFFu
                                     : 0u;
  if (kWide) {
    if (!WideFiltered(p, tol, np) || !WideFiltered(q, tol, nq) || !WideFiltered(t, tol, nt))
      return false;
  } else {
    if (!NarrowFiltered(p, tol, np) || !NarrowFiltered(q, tol, nq) || !NarrowFiltered(t, tol, nt))
      return false;
  }
  word = (nv << r.v[sector]) | (np << r.p[sector]) | (nq << r.q[sector]) | (nt << r.t[sector]);
  return true;
}

// Four words at a time on vectors: the same operations as WordFast, lane by lane, with
// the conversions of the filtered truncations done on the vector unit.
using VD [[gnu::vector_size(32)]] = double;
using VF [[gnu::vector_size(16)]] = float;
using VI [[gnu::vector_size(16)]] = std::int32_t;
using VU [[gnu::vector_size(16)]] = std::uint32_t;
using VL [[gnu::vector_size(32)]] = std::int64_t;

// The filter of TruncateFiltered on four lanes.
[[gnu::always_inline]] inline void FarFromIntegers(const VD& x, const VD& tol, VL& far) {
  constexpr double kRound = 0x1.8p52;  // adding and subtracting it rounds to an integer
  const VD r = (x + kRound) - kRound;
  const VD d = x - r;
  const VD magnitude = (VD)((VL)d & 0x7FFFFFFFFFFFFFFF);  // a bit cast, lane by lane
  far = (tol < 0.5) & ((r == 0.0) | (magnitude > tol));
}

// The narrow conversion of four intensities. A value beyond 32768.5 in magnitude is out
// of the 16-bit range on both routes once the filter's bound is below 1/2; clamped to
// +-32768.5, which lies 1/2 from any integer, it truncates to +-32768, whose low byte
// is 0 as it must be, so no range test remains. NaN, clamped too, only arises from
// inputs whose bound is not finite. `ok` marks the lanes the filter vouches for.
[[gnu::always_inline]] inline VI NarrowLanes(const VD& x, const VD& tol, VL& ok, bool exact) {
  const VD lo = {-32768.5, -32768.5, -32768.5, -32768.5};
  const VD hi = {32768.5, 32768.5, 32768.5, 32768.5};
  VD c = x > lo ? x : lo;  // NaN goes to lo
  c = c < hi ? c : hi;
  if (!exact) FarFromIntegers(c, tol, ok);
  return __builtin_convertvector(c, VI) & 0xFF;
}

// The wide conversion of four intensities below 2^31 in magnitude; larger ones, and
// those the filter cannot vouch for, are left out of `ok`.
[[gnu::always_inline]] inline VI WideLanes(const VD& x, const VD& tol, VL& ok) {
  const VD zero = {0.0, 0.0, 0.0, 0.0};
  const VL small = (x < 0x1p31) & (x > -0x1p31);
  const VD c = small ? x : zero;
  FarFromIntegers(c, tol, ok);
  ok &= small;
  return __builtin_convertvector(c, VI);
}

template <bool kWide>
[[gnu::always_inline]] inline void WordsOfVector(const Routing& r, const Uint32* packed,
                                                 PaletteFunc exact, SDL_PixelFormat* format,
                                                 const float* hue, const float* saturation,
                                                 const float* value, int n, Uint32* words) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    VF hf, sf, vf;
    std::memcpy(&hf, hue + j, sizeof hf);
    std::memcpy(&sf, saturation + j, sizeof sf);
    std::memcpy(&vf, value + j, sizeof vf);
    const VD zero = {0.0, 0.0, 0.0, 0.0};
    VD h6 = 6.0 * __builtin_convertvector(hf, VD);
    const VL hueOk = (h6 >= 0.0) & (h6 <= 6.0);  // NaN and hues outside [0, 1] fail
    h6 = hueOk ? h6 : zero;
    const VI sector = __builtin_convertvector(__builtin_convertvector(h6, VF), VI);
    const VD whole = __builtin_convertvector(__builtin_convertvector(h6, VI), VD);
    const VD f = __builtin_convertvector(__builtin_convertvector(h6 - whole, VF), VD);
    const VD s = __builtin_convertvector(sf, VD);
    const VD v = 255.0 * __builtin_convertvector(vf, VD);
    const VD p = v * (1.0 - s);
    const VD q = v * (1.0 - s * f);
    const VD t = v * (1.0 - s * (1.0 - f));
    VL okV, okP, okQ, okT;
    const VD tol = 0x1p-50 * (v < 0.0 ? -v : v) * (1.0 + 2.0 * (s < 0.0 ? -s : s));
    const VI nv = NarrowLanes(v, tol, okV, true);  // V is exact in double: every lane is right
    VI np, nq, nt;
    if (kWide) {
      np = WideLanes(p, tol, okP);
      nq = WideLanes(q, tol, okQ);
      nt = WideLanes(t, tol, okT);
    } else {
      np = NarrowLanes(p, tol, okP, false);
      nq = NarrowLanes(q, tol, okQ, false);
      nt = NarrowLanes(t, tol, okT, false);
    }
    const VL ok = hueOk & okP & okQ & okT;
    // Each sector's four shifts in one word, a byte each: one lookup per pixel.
    const VU sw = {packed[sector[0]], packed[sector[1]], packed[sector[2]], packed[sector[3]]};
    const VU word = (reinterpret_cast<const VU&>(nv) << (sw & 0xFFu)) |
                    (reinterpret_cast<const VU&>(np) << ((sw >> 8) & 0xFFu)) |
                    (reinterpret_cast<const VU&>(nq) << ((sw >> 16) & 0xFFu)) |
                    (reinterpret_cast<const VU&>(nt) << (sw >> 24));
    std::memcpy(words + j, &word, sizeof word);
    if (!(ok[0] & ok[1] & ok[2] & ok[3])) {
      for (int k = 0; k < 4; ++k)
        if (!ok[k]) words[j + k] = exact(format, hue[j + k], saturation[j + k], value[j + k]);
    }
  }
  for (; j < n; ++j) {
    if (!WordFast<kWide>(r, hue[j], saturation[j], value[j], words[j]))
      words[j] = exact(format, hue[j], saturation[j], value[j]);
  }
}

template <bool kWide>
[[gnu::target("avx2")]] void WordsAvx2(const Routing& r, const Uint32* packed, PaletteFunc exact,
                                       SDL_PixelFormat* format, const float* hue,
                                       const float* saturation, const float* value, int n,
                                       Uint32* words) {
  WordsOfVector<kWide>(r, packed, exact, format, hue, saturation, value, n, words);
}

template <bool kWide>
void WordsSse2(const Routing& r, const Uint32* packed, PaletteFunc exact, SDL_PixelFormat* format,
               const float* hue, const float* saturation, const float* value, int n,
               Uint32* words) {
  WordsOfVector<kWide>(r, packed, exact, format, hue, saturation, value, n, words);
}

template <bool kWide>
void WordsOf(bool vectorRoute, const Routing& r, PaletteFunc exact, SDL_PixelFormat* format,
             const float* hue, const float* saturation, const float* value, int n, Uint32* words) {
  Uint32 packed[7];
  for (int s = 0; s < 7; ++s)
    packed[s] = static_cast<Uint32>(r.v[s] | r.p[s] << 8 | r.q[s] << 16 | r.t[s] << 24);
  vectorRoute ? WordsAvx2<kWide>(r, packed, exact, format, hue, saturation, value, n, words)
              : WordsSse2<kWide>(r, packed, exact, format, hue, saturation, value, n, words);
}

void Words(bool avx2, PaletteFunc f, SDL_PixelFormat* format, const float* hue,
           const float* saturation, const float* value, int n, Uint32* words) {
  if (f == realHSVtoRGB)
    return WordsOf<false>(avx2, kHsv, f, format, hue, saturation, value, n, words);
  if (f == rainbow_sherbet)
    return WordsOf<false>(avx2, kRainbowSherbet, f, format, hue, saturation, value, n, words);
  if (f == yellow_custard)
    return WordsOf<false>(avx2, kYellowCustard, f, format, hue, saturation, value, n, words);
  if (f == circus)
    return WordsOf<false>(avx2, kCircus, f, format, hue, saturation, value, n, words);
  if (f == blue_ice)
    return WordsOf<true>(avx2, kBlueIce, f, format, hue, saturation, value, n, words);
  for (int j = 0; j < n; ++j) words[j] = f(format, hue[j], saturation[j], value[j]);
}

}  // namespace

void PaletteWords(PaletteFunc f, SDL_PixelFormat* format, const float* hue, const float* saturation,
                  const float* value, int n, Uint32* words) {
  Words(HasAvx2(), f, format, hue, saturation, value, n, words);
}

void PaletteWordsSse2(PaletteFunc f, SDL_PixelFormat* format, const float* hue,
                      const float* saturation, const float* value, int n, Uint32* words) {
  Words(false, f, format, hue, saturation, value, n, words);
}
