// The application shell's wall clock and its millisecond sleep, on gettimeofday and
// nanosleep.
#include "app/clock.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>

double nowSeconds() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
