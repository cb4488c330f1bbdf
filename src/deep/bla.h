// The bivariate linear approximation tree over a reference orbit: nodes z <- A z + B d, each
// valid while |z| stays below its radius. Plain data and one lookup; no OpenMP, no SDL.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace deep {

// Skips `1 << level` iterations from a reference index m: z_{m+l} ~ A z_m + B d.
template <typename T>
struct BlaNode {
  T ar, ai;  // A
  T br, bi;  // B
  T r;       // valid while |z| < r (0: never)
};

template <typename T>
class BlaTable {
 public:
  // Builds levels 1 and up over the orbit Z_0 ... Z_length for pixels with |d| <= dMax.
  // Level k holds the nodes from m = 1 + i * 2^k that end at or before length.
  void Build(const T* zRe, const T* zIm, long long length, T epsilon, T dMax);

  // The longest node from m >= 1 with at most `left` iterations that is valid for a delta
  // whose modulus is at most zBound; null when none is (an exact step is due). A node's
  // radius never exceeds that of its first half, so the valid levels at m form a prefix
  // and the search climbs until the first that fails.
  const BlaNode<T>* Lookup(long long m, T zBound, long long left, int& length) const {
    const unsigned long long j = static_cast<unsigned long long>(m - 1);
    int top = static_cast<int>(levels_.size());
    if (j != 0) top = std::min(top, std::countr_zero(j));
    top = std::min(top, 63 - std::countl_zero(static_cast<unsigned long long>(left)));
    const BlaNode<T>* best = nullptr;
    for (int k = 1; k <= top; ++k) {
      const std::vector<BlaNode<T>>& level = levels_[static_cast<std::size_t>(k - 1)];
      const unsigned long long i = j >> k;
      if (i >= level.size() || !(zBound < level[i].r)) break;
      best = &level[i];
      length = 1 << k;
    }
    return best;
  }

  long long Length() const { return length_; }
  long long NodeCount() const;
  std::size_t Bytes() const;
  void Reset() {
    levels_.clear();
    length_ = 0;
  }

 private:
  std::vector<std::vector<BlaNode<T>>> levels_;  // levels_[k - 1] is level k
  long long length_ = 0;
};

extern template class BlaTable<double>;
extern template class BlaTable<long double>;

}  // namespace deep
