// BigReal: MPFR set-up, the decimal forms and the precision rule.
#include "deep/big_real.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace deep {

// A spacing of 2^-100 needs 100 + 2 + 64 = 166 bits, which rounds up to three words, 192. The
// clamp keeps the logarithm finite for a zero spacing and gives spacings above 1 the minimum of
// 128.
mpfr_prec_t PrecisionFor(long double spacing) {
  spacing = std::clamp(spacing, std::numeric_limits<long double>::denorm_min(), 1.0L);
  const long bits = static_cast<long>(std::ceil(-std::log2(spacing))) + 2 + 64;
  const long words = (std::max(bits, 128L) + 63) / 64;
  return static_cast<mpfr_prec_t>(words * 64);
}

// Spacings that long double holds take the rule above, so the two agree there. Deeper ones are
// read from the exponent alone: the ceiling of -log2 s is exactly 1 - e, so e = -20000 needs 20067
// bits and gets 20096. The minimum of 128 is already exceeded at such depths.
mpfr_prec_t PrecisionFor(Fx<long double> spacing) {
  constexpr std::int64_t kRange = std::numeric_limits<long double>::min_exponent + 2;
  if (spacing.Exponent() >= kRange) return PrecisionFor(spacing.To<long double>());
  if (!(spacing.m > 0)) return PrecisionFor(0.0L);
  // -log2 s lies in (-e, 1 - e] for s = m 2^e with 0.5 <= m < 1.
  const std::int64_t bits = 1 - spacing.e + 2 + 64;
  return static_cast<mpfr_prec_t>((bits + 63) / 64 * 64);
}

// A decimal digit carries log2(10) < 10/3 bits; 64 more keep the last one exact.
mpfr_prec_t BitsForDigits(std::size_t characters) {
  // The sign, point and exponent characters count as digits too, which only errs upwards: 30
  // characters give 164 bits.
  return static_cast<mpfr_prec_t>(characters * 10 / 3 + 64);
}

BigReal::BigReal(mpfr_prec_t bits) {
  mpfr_init2(v_, bits);
  // mpfr_init2 leaves a NaN, so the zero has to be set.
  mpfr_set_zero(v_, 1);
}

BigReal::~BigReal() { mpfr_clear(v_); }

BigReal::BigReal(const BigReal& other) {
  mpfr_init2(v_, mpfr_get_prec(other.v_));
  mpfr_set(v_, other.v_, MPFR_RNDN);
}

BigReal& BigReal::operator=(const BigReal& other) {
  // mpfr_set_prec discards the value, so self-assignment would destroy the number without this
  // test.
  if (this != &other) {
    mpfr_set_prec(v_, mpfr_get_prec(other.v_));
    mpfr_set(v_, other.v_, MPFR_RNDN);
  }
  return *this;
}

// A moved-from value is a zero of the smallest precision; it may be assigned or destroyed.
BigReal::BigReal(BigReal&& other) noexcept {
  mpfr_init2(v_, MPFR_PREC_MIN);
  mpfr_swap(v_, other.v_);
}

BigReal& BigReal::operator=(BigReal&& other) noexcept {
  // The precision travels with the value, and the other object's destructor clears what this one
  // held.
  mpfr_swap(v_, other.v_);
  return *this;
}

BigReal BigReal::FromDecimal(const std::string& text, mpfr_prec_t bits) {
  BigReal v(bits);
  mpfr_set_str(v.v_, text.c_str(), 10, MPFR_RNDN);
  return v;
}

void BigReal::Widen(mpfr_prec_t bits) {
  // mpfr_prec_round keeps the value where mpfr_set_prec would lose it.
  if (bits > mpfr_get_prec(v_)) mpfr_prec_round(v_, bits, MPFR_RNDN);
}

void BigReal::Set(long double x) { mpfr_set_ld(v_, x, MPFR_RNDN); }
// Unlike assignment, this keeps the target's own precision and rounds x to it.
void BigReal::Set(const BigReal& x) { mpfr_set(v_, x.v_, MPFR_RNDN); }

void BigReal::Set(Fx<long double> x) {
  // Mantissa and exponent go in separately, as their product may lie outside long double's range.
  mpfr_set_ld(v_, x.m, MPFR_RNDN);
  mpfr_mul_2si(v_, v_, static_cast<long>(x.e), MPFR_RNDN);
}

void BigReal::SetDecimal(const std::string& text) {
  // Widening has to come first, or the text would be rounded at the old precision.
  Widen(BitsForDigits(text.size()));
  mpfr_set_str(v_, text.c_str(), 10, MPFR_RNDN);
}

void BigReal::Negate() { mpfr_neg(v_, v_, MPFR_RNDN); }

void BigReal::AddProduct(long double span, float fraction) {
  BigReal p(128);
  mpfr_set_ld(p.v_, span, MPFR_RNDN);
  mpfr_mul_d(p.v_, p.v_, fraction, MPFR_RNDN);
  mpfr_add(v_, v_, p.v_, MPFR_RNDN);
}

void BigReal::AddProduct(Fx<long double> span, float fraction) {
  BigReal p(128);
  mpfr_set_ld(p.v_, span.m, MPFR_RNDN);
  mpfr_mul_d(p.v_, p.v_, fraction, MPFR_RNDN);
  // Scaling by a power of two changes only the exponent, so the product stays exact until the
  // addition.
  mpfr_mul_2si(p.v_, p.v_, static_cast<long>(span.e), MPFR_RNDN);
  mpfr_add(v_, v_, p.v_, MPFR_RNDN);
}

long double BigReal::ToLongDouble() const { return mpfr_get_ld(v_, MPFR_RNDN); }

Fx<long double> BigReal::ToFx() const {
  if (mpfr_zero_p(v_)) return {};
  long e = 0;
  const long double m = mpfr_get_ld_2exp(&e, v_, MPFR_RNDN);
  return Fx<long double>::Of(m, e);
}

mpfr_prec_t BigReal::Precision() const { return mpfr_get_prec(v_); }

std::string BigReal::Decimal() const {
  if (mpfr_zero_p(v_)) return "0";
  mpfr_exp_t exp = 0;
  // Zero digits asks MPFR for as many as reading back needs. The point is implied before the first
  // digit, hence the exponent less one below: -0.15625 comes as "-15625" with zeros and exponent
  // 0, and leaves as "-1.5625e-1".
  char* raw = mpfr_get_str(nullptr, &exp, 10, 0, v_, MPFR_RNDN);
  if (!raw) throw std::bad_alloc();
  std::string digits(raw);
  mpfr_free_str(raw);
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = sign + digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  return out + "e" + std::to_string(static_cast<long>(exp) - 1);
}

std::string BigReal::Fixed(long decimals) const {
  char* s = nullptr;
  if (mpfr_asprintf(&s, "%.*Rf", static_cast<int>(decimals), v_) < 0) throw std::bad_alloc();
  std::string text(s);
  mpfr_free_str(s);
  // Without a point the zeros are significant: "100" must not become "1".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value can round to zero: -0.001 at two decimals goes from "-0.00" to "-0" and
  // then "0".
  if (text == "-0") text = "0";
  return text;
}

}  // namespace deep
