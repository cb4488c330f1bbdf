// The application shell's wall clock and its millisecond sleep.
// Plain POSIX; no SDL, no model.
#pragma once

// Seconds since the epoch from gettimeofday (tv_sec + tv_usec / 1e6); every timing of
// the program is a difference of two readings.
double nowSeconds();

// Sleeps for ms milliseconds (nothing for 0 or less), resuming after signals so that
// the pacing of a frame is not cut short.
void SleepMilliseconds(int ms);
