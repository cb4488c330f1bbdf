// BigReal: the program's one MPFR value type, with decimal input and output, and the one
// rule for how many bits a view's coordinates need. MPFR only; nothing of the models.
#pragma once

#include <mpfr.h>

#include <string>

#include "deep/decimal.h"
#include "deep/floatexp.h"

namespace deep {

// Bits for a coordinate known well below one pixel of spacing s: the pixel's binary
// exponent, two bits and a 64-bit margin, in whole 64-bit words, at least 128. Spacings
// out of long double's normal range keep the bits of the range's ends.
mpfr_prec_t PrecisionFor(long double spacing);
// The same for a spacing at any depth; equal to the above wherever long double holds it.
mpfr_prec_t PrecisionFor(Fx<long double> spacing);

// Bits that hold a decimal text of this many characters whole.
mpfr_prec_t BitsForDigits(std::size_t characters);

class BigReal {
 public:
  // Zero at `bits` of precision.
  explicit BigReal(mpfr_prec_t bits = 128);
  ~BigReal();
  BigReal(const BigReal& other);
  BigReal& operator=(const BigReal& other);
  BigReal(BigReal&& other) noexcept;
  BigReal& operator=(BigReal&& other) noexcept;

  // The value of a decimal text (IsDecimal) at `bits`, rounded to nearest.
  static BigReal FromDecimal(const std::string& text, mpfr_prec_t bits);

  // At least `bits` of precision, keeping the value.
  void Widen(mpfr_prec_t bits);
  // Rounds to nearest at this value's precision.
  void Set(long double x);
  void Set(const BigReal& x);
  void Set(Fx<long double> x);
  // A decimal text (IsDecimal), held whole: the precision grows with its length.
  void SetDecimal(const std::string& text);
  void Negate();
  // Adds span x fraction, the product formed exactly (64 + 24 bits) and the sum rounded once.
  void AddProduct(long double span, float fraction);
  void AddProduct(Fx<long double> span, float fraction);

  long double ToLongDouble() const;
  // Rounded to a long double mantissa, the exponent kept whole.
  Fx<long double> ToFx() const;
  mpfr_prec_t Precision() const;
  // Every digit the value needs to read back to itself, as "-1.25e-3" ("0" for zero).
  std::string Decimal() const;
  // Fixed point with `decimals` digits after the point, trailing zeros and a bare point
  // dropped, "-0" as "0".
  std::string Fixed(long decimals) const;

  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

}  // namespace deep
