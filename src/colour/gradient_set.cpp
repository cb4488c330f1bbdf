// The built-in gradients, written as .ggr files and read by the same reader as the user's.
#include "colour/gradient_set.h"

#include <cstdlib>
#include <string>

#include "colour/ggr.h"

namespace colour {

namespace {

// The order here is the order of the built-in gradients and their tables. The rainbow's two ends
// are the same colour: with colour type 1, equal hues are a full turn apart, so its middle has hue
// 0 + 1 * 0.5, a cyan.
constexpr const char* kBuiltIn[] = {
    R"(GIMP Gradient
Name: classic
5
0 0.08 0.16 0 0.027451 0.392157 1 0.12549 0.419608 0.796078 1 0 0
0.16 0.29 0.42 0.12549 0.419608 0.796078 1 0.929412 1 1 1 0 0
0.42 0.53125 0.6425 0.929412 1 1 1 1 0.666667 0 1 0 0
0.6425 0.75 0.8575 1 0.666667 0 1 0 0.007843 0 1 0 0
0.8575 0.92875 1 0 0.007843 0 1 0 0.027451 0.392157 1 0 0
)",
    R"(GIMP Gradient
Name: fire
5
0 0.15 0.3 0 0 0 1 0.6 0 0 1 0 0
0.3 0.425 0.55 0.6 0 0 1 1 0.45 0 1 0 0
0.55 0.65 0.75 1 0.45 0 1 1 0.85 0.3 1 0 0
0.75 0.815 0.88 1 0.85 0.3 1 1 1 0.85 1 0 0
0.88 0.94 1 1 1 0.85 1 0 0 0 1 2 0
)",
    R"(GIMP Gradient
Name: ice
4
0 0.175 0.35 0.02 0.03 0.15 1 0.1 0.35 0.75 1 0 0
0.35 0.475 0.6 0.1 0.35 0.75 1 0.55 0.85 1 1 0 0
0.6 0.675 0.75 0.55 0.85 1 1 1 1 1 1 0 0
0.75 0.875 1 1 1 1 1 0.02 0.03 0.15 1 2 0
)",
    R"(GIMP Gradient
Name: grey
2
0 0.25 0.5 0 0 0 1 1 1 1 1 0 0
0.5 0.75 1 1 1 1 1 0 0 0 1 0 0
)",
    R"(GIMP Gradient
Name: rainbow
1
0 0.5 1 1 0.2 0.2 1 1 0.2 0.2 1 0 1
)",
};

std::vector<Gradient> ReadBuiltIns() {
  std::vector<Gradient> out;
  for (const char* text : kBuiltIn) {
    Gradient g;
    GgrError error;
    // The texts above are part of the program; the tests read each of them.
    if (!ReadGgr(text, g, error)) std::abort();
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace

const std::vector<Gradient>& BuiltInGradients() {
  // Read on the first call and kept until the program ends, so the reference stays good; the
  // language makes this first call safe from several threads.
  static const std::vector<Gradient> kGradients = ReadBuiltIns();
  return kGradients;
}

const std::vector<std::shared_ptr<const GradientTable>>& BuiltInTables() {
  // One table for each gradient, at the same index. Sets copy the pointers, not the tables.
  static const std::vector<std::shared_ptr<const GradientTable>> kTables = [] {
    std::vector<std::shared_ptr<const GradientTable>> tables;
    for (const Gradient& g : BuiltInGradients())
      tables.push_back(std::make_shared<const GradientTable>(MakeTable(g)));
    return tables;
  }();
  return kTables;
}

GradientSet::GradientSet() : gradients_(BuiltInGradients()), tables_(BuiltInTables()) {}

GradientSet::GradientSet(const Gradient& first) : GradientSet() {
  for (int i = 0; i < Count(); ++i) {
    // Equality takes in the name and every segment field, so a built-in gradient under another
    // name counts as new.
    if (gradients_[i] == first) {
      start_ = i;
      return;
    }
  }
  // Both lists grow at the front together, which keeps gradient i and table i a pair.
  gradients_.insert(gradients_.begin(), first);
  tables_.insert(tables_.begin(), std::make_shared<GradientTable>(MakeTable(first)));
}

int GradientSet::Wrap(int i) const {
  const int n = Count();
  // The remainder of a negative number is negative or zero in C++, hence the second step: with n =
  // 5, -1 gives -1, then 4, and 5 gives 0.
  return ((i % n) + n) % n;
}

}  // namespace colour
