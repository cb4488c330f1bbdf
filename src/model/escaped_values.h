// The table of EscapedValue by count that every painting pass reads; shared by the models.
#pragma once

namespace kernels {

// EscapedValue(k) for k below kValueTableSize. Built on first use (thread-safe), never
// written again; call it before a painting region, not inside one.
const float* EscapedValueTable();

}  // namespace kernels
