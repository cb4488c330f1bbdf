// Building the BLA tree: single steps from the orbit, merged pairwise level by level, with
// radii that account for the largest pixel offset. No OpenMP, no SDL.
#include "deep/bla.h"

#include <algorithm>
#include <cmath>

namespace deep {

namespace {

// Node x followed by node y. The radius keeps |z| after x below y's radius for every
// pixel offset up to dMax; any non-finite coefficient makes the node unusable.
template <typename T>
BlaNode<T> Merge(const BlaNode<T>& x, const BlaNode<T>& y, T dMax) {
  BlaNode<T> n;
  n.ar = y.ar * x.ar - y.ai * x.ai;
  n.ai = y.ar * x.ai + y.ai * x.ar;
  n.br = (y.ar * x.br - y.ai * x.bi) + y.br;
  n.bi = (y.ar * x.bi + y.ai * x.br) + y.bi;
  const T aAbs = std::hypot(x.ar, x.ai);
  const T bAbs = std::hypot(x.br, x.bi);
  T r;
  if (aAbs == 0) {
    r = bAbs * dMax < y.r ? x.r : T(0);
  } else {
    r = (y.r - bAbs * dMax) / aAbs;
    if (!(r > 0)) r = 0;
    r = std::min(x.r, r);
  }
  if (!std::isfinite(n.ar) || !std::isfinite(n.ai) || !std::isfinite(n.br) ||
      !std::isfinite(n.bi) || !std::isfinite(r))
    r = 0;
  n.r = r;
  return n;
}

// The single step from m: dropping z^2 is safe while |z| <= 2 epsilon |Z_m|, and a step
// whose iterate could reach the escape radius is never skipped over.
template <typename T>
BlaNode<T> Single(const T* zRe, const T* zIm, long long m, T epsilon) {
  const T x = zRe[m], y = zIm[m];
  const T abs = std::hypot(x, y);
  T r = 2 * epsilon * abs;
  if (abs > 2 / (1 + 2 * epsilon)) r = 0;
  return {x + x, y + y, T(1), T(0), r};
}

}  // namespace

template <typename T>
void BlaTable<T>::Build(const T* zRe, const T* zIm, long long length, T epsilon, T dMax) {
  levels_.clear();
  length_ = length;
  if (length < 3) return;
  // Level 1 straight from the single steps, which are not stored.
  std::vector<BlaNode<T>> level;
  const long long n1 = (length - 1) / 2;
  level.reserve(static_cast<std::size_t>(n1));
  for (long long i = 0; i < n1; ++i) {
    const long long m = 1 + 2 * i;
    level.push_back(Merge(Single(zRe, zIm, m, epsilon), Single(zRe, zIm, m + 1, epsilon), dMax));
  }
  levels_.push_back(std::move(level));
  while (levels_.back().size() >= 2) {
    const std::vector<BlaNode<T>>& below = levels_.back();
    std::vector<BlaNode<T>> next;
    const std::size_t count = below.size() / 2;
    next.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      next.push_back(Merge(below[2 * i], below[2 * i + 1], dMax));
    levels_.push_back(std::move(next));
  }
}

template <typename T>
long long BlaTable<T>::NodeCount() const {
  long long n = 0;
  for (const auto& level : levels_) n += static_cast<long long>(level.size());
  return n;
}

template <typename T>
std::size_t BlaTable<T>::Bytes() const {
  std::size_t n = 0;
  for (const auto& level : levels_) n += level.capacity() * sizeof(BlaNode<T>);
  return n;
}

template class BlaTable<double>;
template class BlaTable<long double>;

}  // namespace deep
