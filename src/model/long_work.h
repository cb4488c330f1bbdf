// LongWork: how far a long piece of work (a deep view's preparation) has got and whether it
// should stop, shared between the thread doing it and the one watching. Plain atomics only.
#pragma once

#include <atomic>

struct LongWork {
  std::atomic<long long> done{0};   // units of work finished
  std::atomic<long long> total{0};  // units expected; 0 while unknown
  std::atomic<bool> cancel{false};  // set by the watcher: the work stops early
};
