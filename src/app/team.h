// How the OpenMP team waits and is scheduled: the wait chosen before the runtime starts and
// lent to it through the environment, and short time slices. Depends on the C library and
// Linux's scheduling calls only, not on the model or the OpenMP runtime.
#pragma once

// The variables by which a user chooses how OpenMP threads wait (the standard one and
// those of the GNU and LLVM runtimes).
inline constexpr const char* kWaitVariables[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT",
                                                 "KMP_BLOCKTIME", "KMP_LIBRARY"};

// How long idle threads of an unpaced run spin before they sleep, in seconds (longer than
// the wait for the slowest band and the gap between two regions of mandel -b), and the most
// spins asked of the runtime whatever the processor's speed (below its own default).
inline constexpr double kSpinSeconds = 0.0003;
inline constexpr long long kMaxSpinCount = 100000;

// What the program knows of the machine when it starts.
struct MachineState {
  int otherRunnable;  // threads of other programs ready to run, besides this one
  double spinNs;      // nanoseconds of one turn of the runtime's wait loop
};

// The runnable threads of /proc/loadavg and a timed run of a wait loop like the runtime's.
// Uses system calls only: it runs before the C library has started.
MachineState MeasureMachine();

// The GNU runtime's spin count for `m`: none (sleep at once) when other programs keep threads
// ready to run, since spinning threads then lose their processors to them and every region
// waits for the last one; otherwise about kSpinSeconds, at most kMaxSpinCount.
long long ChosenSpinCount(const MachineState& m);

// True when `env`, a null-terminated array of "NAME=value" entries, has one for any of
// kWaitVariables, even with an empty value.
bool UserChoseWaiting(const char* const* env);

// The index of the entry of `env` that can hold the wait setting while the libraries start:
// "_" (which shells set and nothing reads then), else the last one that no runtime reads at
// start-up; -1 when there is none.
int LendableEntry(const char* const* env);

// For the dynamic loader's pre-initialisation call, before any library starts. Unless the
// user chose, the entry of `env` that LendableEntry names holds GOMP_SPINCOUNT until
// ReturnWaitSetting: the GNU runtime reads it when it starts, before main. The count is
// ChosenSpinCount(MeasureMachine()) for an unpaced run and 0 for a paced one, whose idle
// threads have the rest of a frame period to wake up. (The C library makes `env` the
// environment after this call, so a variable added with setenv would be lost.)
void LendWaitSetting(char** env, bool unpaced);

// Gives the lent entry back to `env`, so that the program and what it starts see the
// environment that they were given; does nothing when nothing is lent. The second form
// gives it back to the process's environment.
void ReturnWaitSetting(char** env);
void ReturnWaitSetting();

// Asks the kernel for short time slices for the calling thread (same share of the
// processor, but a woken thread preempts a busy one sooner), keeping its nice value.
// Does nothing where the kernel has no such setting.
void PreferShortSlices();
