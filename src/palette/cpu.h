// What the processor offers, asked once per process: the choice of instruction set for
// every kernel that has more than one. In the lowest layer, so that every layer can ask.
#pragma once

// Whether the processor has AVX2 (computed once, then only read).
inline bool HasAvx2() {
  static const bool kHas = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return kHas;
}
