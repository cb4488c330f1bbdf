// The reference orbit Z_0 = 0, Z_{k+1} = Z_k^2 + C, computed in MPFR and stored rounded into
// the delta type, extended on demand. No OpenMP, no SDL, nothing of the model.
#pragma once

#include <mpfr.h>

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace deep {

// One MPFR value owned for its lifetime, so that nothing leaks when an exception unwinds.
class Mpfr {
 public:
  explicit Mpfr(mpfr_prec_t prec) {
    mpfr_init2(v_, prec);
    mpfr_set_zero(v_, 1);
  }
  ~Mpfr() { mpfr_clear(v_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// The longest orbit kept: beyond it a pixel rebases at the end, which stays exact.
constexpr long long kMaxReferenceLength = 1LL << 22;

// Iterations between two looks at the cancel flag.
constexpr long long kMpfrChunk = 1000;

// Progress and cancel of long MPFR work; any pointer may be null. The total is an
// estimate: when the work runs past it, it is raised so that done never exceeds it.
struct Progress {
  std::atomic<long long>* done = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<long long>* total = nullptr;
  bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  void Add(long long n) const {
    if (!done) return;
    const long long now = done->fetch_add(n, std::memory_order_relaxed) + n;
    if (total && total->load(std::memory_order_relaxed) <= now)
      total->store(now + now / 4 + 1, std::memory_order_relaxed);
  }
};

class ReferenceOrbit {
 public:
  // The orbit of C = (cRe, cIm) at prec bits; period > 0 ends it at Z_period (a nucleus).
  // wide: stored in long double, else in double.
  ReferenceOrbit(mpfr_srcptr cRe, mpfr_srcptr cIm, mpfr_prec_t prec, bool wide, int period);

  // Extends the stored orbit to index target, or to its end (escape, period, length cap).
  // Returns false when cancelled; what was stored stays valid.
  bool GrowTo(long long target, const Progress& progress);

  // Highest stored index L; at least 1.
  long long Length() const { return length_; }
  // No further growth possible: escaped, periodic end reached or the length cap.
  bool Finished() const { return escaped_ || (period_ > 0 && length_ >= period_) || capped_; }
  bool Escaped() const { return escaped_; }
  int Period() const { return period_; }
  bool Wide() const { return wide_; }
  mpfr_prec_t Precision() const { return prec_; }

  template <typename T>
  const T* Re() const {
    if constexpr (std::is_same_v<T, double>)
      return reD_.data();
    else
      return reL_.data();
  }
  template <typename T>
  const T* Im() const {
    if constexpr (std::is_same_v<T, double>)
      return imD_.data();
    else
      return imL_.data();
  }
  std::size_t Bytes() const;

 private:
  void Store();
  mpfr_prec_t prec_;
  bool wide_;
  int period_;
  long long length_ = 0;
  bool escaped_ = false;
  bool capped_ = false;
  Mpfr cRe_, cIm_, zRe_, zIm_, sqRe_, sqIm_, cross_;
  std::vector<double> reD_, imD_;
  std::vector<long double> reL_, imL_;
};

}  // namespace deep
