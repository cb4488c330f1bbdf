// The reference orbit rounded into one delta type T as it grows, with what the certified
// kernels need of each index: how far the rounded value may lie from the exact orbit, and
// the full value where Z_m lies below T's range. No OpenMP, no SDL.
#pragma once

#include <cstddef>
#include <vector>

#include "deep/certified.h"
#include "deep/reference.h"

namespace deep {

template <typename T>
struct OrbitCopy final : OrbitSink {
  std::vector<T> re, im;
  std::vector<double> eps;  // see CertRef
  std::vector<SpecialZ<T>> special;

  void Reserve(std::size_t entries) override;
  void Append(mpfr_srcptr zr, mpfr_srcptr zi, FloatExp error) override;
  CertRef<T> View() const {
    return {re.data(),
            im.data(),
            eps.data(),
            static_cast<long long>(re.size()) - 1,
            special.data(),
            static_cast<int>(special.size())};
  }
  bool Empty() const { return re.empty(); }
  std::size_t Bytes() const {
    return (re.capacity() + im.capacity()) * sizeof(T) + eps.capacity() * sizeof(double);
  }
};

// Hands each Z to several copies at once, so that every type's copy covers the same indices.
class OrbitFanOut final : public OrbitSink {
 public:
  explicit OrbitFanOut(std::vector<OrbitSink*> sinks) : sinks_(std::move(sinks)) {}
  void Reserve(std::size_t entries) override {
    for (OrbitSink* s : sinks_) s->Reserve(entries);
  }
  void Append(mpfr_srcptr zr, mpfr_srcptr zi, FloatExp error) override {
    for (OrbitSink* s : sinks_) s->Append(zr, zi, error);
  }

 private:
  std::vector<OrbitSink*> sinks_;
};

extern template struct OrbitCopy<double>;
extern template struct OrbitCopy<long double>;
extern template struct OrbitCopy<DoubleDouble>;

}  // namespace deep
