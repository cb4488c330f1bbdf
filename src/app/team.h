// How the OpenMP team waits between parallel regions: idle threads sleep rather than
// spin unless the user has chosen, and ask for short time slices. Depends on the C
// library and the kernel's scheduling calls, not on the model or the OpenMP runtime.
#pragma once

// The variables by which a user chooses how OpenMP threads wait (the standard one and
// those of the GNU and LLVM runtimes).
inline constexpr const char* kWaitVariables[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT",
                                                 "KMP_BLOCKTIME", "KMP_LIBRARY"};

// True when any of kWaitVariables is set (even to an empty value) in `lookup`, a
// getenv-like function.
bool UserChoseWaiting(const char* (*lookup)(const char*));

// If the user has not chosen, sets OMP_WAIT_POLICY=passive and starts this program again
// with the same arguments (the GNU runtime reads its settings when it is loaded, before
// main); returns only when no restart was needed or the restart failed, in which case the
// runtime's own default stays.
void PreferPassiveWaiting(char* argv[]);

// Asks the kernel for short time slices for the calling thread (same share of the
// processor, but a woken thread preempts a busy one sooner), keeping its nice value.
// Does nothing where the kernel has no such setting.
void PreferShortSlices();
