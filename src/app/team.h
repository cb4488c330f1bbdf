// How the OpenMP team waits and is scheduled: passive waiting lent to the runtime through the
// environment before it starts, and short time slices. Depends on the C library and
// Linux's scheduling calls only, not on the model or the OpenMP runtime.
#pragma once

// The variables by which a user chooses how OpenMP threads wait (the standard one and
// those of the GNU and LLVM runtimes).
inline constexpr const char* kWaitVariables[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT",
                                                 "KMP_BLOCKTIME", "KMP_LIBRARY"};

// True when `env`, a null-terminated array of "NAME=value" entries, has one for any of
// kWaitVariables, even with an empty value.
bool UserChoseWaiting(const char* const* env);

// The index of the entry of `env` that can hold the wait setting while the libraries start:
// "_" (which shells set and nothing reads then), else the last one that no runtime reads at
// start-up; -1 when there is none.
int LendableEntry(const char* const* env);

// For the dynamic loader's pre-initialisation call, before any library starts (main.cpp lists
// it in .preinit_array). Unless the user chose, the entry of `env` that LendableEntry names
// holds OMP_WAIT_POLICY=passive until ReturnWaitSetting: the GNU runtime reads it when it
// starts, before main. (The C library makes `env` the environment after this call, so a
// variable added with setenv would be lost.)
void LendWaitSetting(int argc, char** argv, char** env);

// Gives the lent entry back to `env`, so that the program and what it starts see the
// environment that they were given; does nothing when nothing is lent. The second form
// gives it back to the process's environment.
void ReturnWaitSetting(char** env);
void ReturnWaitSetting();

// Asks the kernel for short time slices for the calling thread (same share of the
// processor, but a woken thread preempts a busy one sooner), keeping its nice value.
// Does nothing where the kernel has no such setting.
void PreferShortSlices();
