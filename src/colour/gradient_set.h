// The gradients a view cycles through: the built-in ones, after a gradient of the user's
// when one is given. Each comes with its table, made once and shared by every model that
// paints with it. Sees no other layer.
#pragma once

#include <memory>
#include <vector>

#include "colour/gradient.h"

namespace colour {

// The built-in gradients, in order; each is cyclic (it ends in the colour it starts with),
// so that bands run into each other without a seam.
const std::vector<Gradient>& BuiltInGradients();
// Their tables, made once for the process; the first is what a model paints with when it
// is given none.
const std::vector<std::shared_ptr<const GradientTable>>& BuiltInTables();

class GradientSet {
 public:
  // The built-in gradients alone.
  GradientSet();
  // `first`, then the built-in ones; a gradient equal to a built-in one is not repeated,
  // and that one is the first choice instead.
  explicit GradientSet(const Gradient& first);

  int Count() const { return static_cast<int>(gradients_.size()); }
  // The gradient a view starts with.
  int Start() const { return start_; }
  // Gradient i modulo Count(), a negative i included.
  const Gradient& At(int i) const { return gradients_[Wrap(i)]; }
  std::shared_ptr<const GradientTable> Table(int i) const { return tables_[Wrap(i)]; }
  int Wrap(int i) const;

 private:
  std::vector<Gradient> gradients_;
  std::vector<std::shared_ptr<const GradientTable>> tables_;
  int start_ = 0;
};

}  // namespace colour
