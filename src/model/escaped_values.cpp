// The escaped-value table, computed once per process.
#include "model/escaped_values.h"

#include <vector>

#include "model/kernels.h"

namespace kernels {

const float* EscapedValueTable() {
  static const std::vector<float> kValues = [] {
    std::vector<float> v(kValueTableSize);
    for (int k = 0; k < kValueTableSize; ++k) v[k] = EscapedValue(k);
    return v;
  }();
  return kValues.data();
}

}  // namespace kernels
