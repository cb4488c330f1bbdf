// What DeepModel tells of its view: the look-ahead for the first escape, the memory and
// the tiers it uses, and the look-ahead's limit.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "deep/deep_model.h"
#include "deep/model_state.h"
#include "model/view_geometry.h"

// The border sample of MandelModel::GetVisIter; each sample looks ahead with BLA on its own
// copy, the samples spread over the threads, and the result is the minimum whatever the
// order. Counts as high as 2^30 stay affordable because a valid BLA node skips up to the
// orbit's length at once.
int DeepModel::GetVisIter(int limit) {
  State& s = *state_;
  int best = limit;
  const long n = static_cast<long>(width) * height;
  for (long i = 0; i < n; ++i)
    if (!active[i] && pixIter[i] < best) best = pixIter[i];

  std::vector<int> xs, ys;
  bool due = false;
  geometry::ForEachBorderSample(width, height, [&](int x, int y) {
    xs.push_back(x);
    ys.push_back(y);
    const long i = static_cast<long>(y) * width + x;
    due = due || (active[i] && pixIter[i] < best);
  });
  if (due) {
    Ensure(best, blaEnabled, deep::Progress{});
    std::vector<int> found(xs.size(), best);
    const deep::PixelArrays px = Pixels();
    std::visit([&](const auto& t) { t.LookAhead(px, xs, ys, best, blaEnabled, found); }, s.tier);
    for (int f : found) best = std::min(best, f);
  }
  return best == limit ? 0 : best;
}

DeepStats DeepModel::Stats() const {
  const State& s = *state_;
  DeepStats st;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t.wRe[0])>;
        st.longDoubleDeltas = std::is_same_v<T, long double>;
        // w, E, the scale, m, the count, the slot and two flags; d per column and row.
        st.pixelBytes = n * (3 * sizeof(T) + 4 * sizeof(std::int32_t) + 2) +
                        (static_cast<std::size_t>(width) + height) * (sizeof(T) + 8);
        st.referenceBytes =
            t.data.orbit.Bytes() + s.escalation.ld.orbit.Bytes() + s.escalation.dd.orbit.Bytes();
        st.blaNodes = t.data.bla.NodeCount();
        st.blaBytes = t.data.bla.Bytes() + s.escalation.ld.bla.Bytes() + s.escalation.dd.bla.Bytes();
      },
      s.tier);
  const deep::PixelArrays px{nullptr, nullptr, nullptr, nullptr, nullptr, width, height};
  const deep::TierShares shares = s.escalation.Shares(px);
  st.pixelsPrimary = shares.primary;
  st.pixelsLongDouble = shares.longDouble;
  st.pixelsDoubleDouble = shares.doubleDouble;
  st.pixelsDirect = shares.direct;
  if (s.ref) {
    st.reference = s.ref->kind;
    st.period = s.ref->period;
    st.referenceLength = s.ref->orbit->Length();
    st.referenceEscaped = s.ref->orbit->Escaped();
    st.precisionBits = static_cast<long>(s.ref->orbit->Precision());
  }
  return st;
}

DeepTier DeepModel::TierOf(int x, int y) const {
  const std::int32_t slot = state_->slot[static_cast<long>(y) * width + x];
  return slot >= 0 ? state_->escalation.TierOf(slot) : DeepTier::kPrimary;
}

// Beside a minibrot of period p the first escapes come within a few periods, so 16 p
// covers them; 2^20 covers views whose reference is a smaller, shallower nucleus.
int DeepModel::VisIterLimit() const {
  const State& s = *state_;
  long long basis = 0;
  if (s.ref) basis = s.ref->period > 0 ? s.ref->period : s.ref->orbit->Length();
  return static_cast<int>(std::min<long long>(std::max(16 * basis, 1LL << 20), 1LL << 30));
}
