// The reference orbit Z_0 = 0, Z_{k+1} = Z_k^2 + C, computed in MPFR and extended on demand;
// each new Z goes to a sink that rounds it into the delta types in use. Progress and cancel
// of long MPFR work. No OpenMP, no SDL, nothing of the model.
#pragma once

#include <mpfr.h>

#include <cstddef>

#include "deep/big_real.h"
#include "deep/floatexp.h"
#include "model/long_work.h"

namespace deep {

// The longest orbit kept: beyond it a pixel rebases at the end, which stays exact.
constexpr long long kMaxReferenceLength = 1LL << 22;

// Iterations between two looks at the cancel flag.
constexpr long long kMpfrChunk = 1000;

// Progress and cancel of long MPFR work, reported into a LongWork (none: nobody watches).
// The total is an estimate: when the work runs past it, it is raised so that done never
// exceeds it.
struct Progress {
  LongWork* work = nullptr;
  bool Cancelled() const { return work && work->cancel.load(std::memory_order_relaxed); }
  void Add(long long n) const {
    if (!work) return;
    const long long now = work->done.fetch_add(n, std::memory_order_relaxed) + n;
    if (work->total.load(std::memory_order_relaxed) <= now)
      work->total.store(now + now / 4 + 1, std::memory_order_relaxed);
  }
};

// Where the orbit goes as it grows: told how many entries to make room for, then handed
// Z_k (real and imaginary part) for k = 0, 1, 2, ... in order, with a bound on the distance
// between that MPFR value and the exact orbit of C (the roundings of k MPFR steps).
class OrbitSink {
 public:
  virtual void Reserve(std::size_t entries) = 0;
  virtual void Append(mpfr_srcptr re, mpfr_srcptr im, FloatExp error) = 0;

 protected:
  ~OrbitSink() = default;
};

class ReferenceOrbit {
 public:
  // The orbit of C = (cRe, cIm) at prec bits; period > 0 ends it at Z_period (a nucleus).
  // Nothing is computed yet: the first GrowTo starts at Z_0.
  ReferenceOrbit(const BigReal& cRe, const BigReal& cIm, mpfr_prec_t prec, int period);

  // Extends the orbit to index target (at least 1), or to its end (escape, period, length
  // cap), handing each new Z to sink: one sink sees every index once if it is passed to
  // every call. Returns false when cancelled; what was handed over stays valid.
  bool GrowTo(long long target, OrbitSink& sink, const Progress& progress);

  // Highest index handed over L; -1 before the first GrowTo.
  long long Length() const { return length_; }
  // No further growth possible: escaped, periodic end reached or the length cap.
  bool Finished() const { return escaped_ || (period_ > 0 && length_ >= period_) || capped_; }
  bool Escaped() const { return escaped_; }
  int Period() const { return period_; }
  mpfr_prec_t Precision() const { return prec_; }

 private:
  mpfr_prec_t prec_;
  int period_;
  long long length_ = -1;
  bool escaped_ = false;
  bool capped_ = false;
  BigReal cRe_, cIm_, zRe_, zIm_, sqRe_, sqIm_, cross_;
  FloatExp error_;     // bound on |Z_length - exact Z_length|
  FloatExp cAbs_;      // at least |C|
};

}  // namespace deep
