// Passive waiting by default and short time slices for the OpenMP team. Depends on the
// C library, POSIX exec and Linux's scheduling calls only.
#include "app/team.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace {

const char* Getenv(const char* name) { return std::getenv(name); }

#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
// The kernel's struct sched_attr (the C library has no wrapper).
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;  // for the normal policy: the requested slice, in nanoseconds
  std::uint64_t deadline;
  std::uint64_t period;
  std::uint32_t utilMin;
  std::uint32_t utilMax;
};
// A tenth of a millisecond, the shortest slice the kernel accepts: a frame's region is a
// fraction of a millisecond, a default slice several times that.
constexpr std::uint64_t kSliceNs = 100000;
constexpr std::uint64_t kResetOnFork = 0x01;  // the one flag that sched_getattr reports
#endif

}  // namespace

// A variable set to nothing counts as a choice: the restart could not tell it from one
// that it had set itself, and would start the program again and again.
bool UserChoseWaiting(const char* (*lookup)(const char*)) {
  for (const char* name : kWaitVariables)
    if (lookup(name) != nullptr) return true;
  return false;
}

void PreferPassiveWaiting(char* argv[]) {
#if defined(__linux__)
  // Spinning idle threads take the cores that the busiest band needs as soon as another
  // program competes for them; sleeping ones cost a wake-up per region when it does not.
  if (UserChoseWaiting(&Getenv)) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 0) != 0) return;
  // The same file, whatever argv[0] says; the variable now set stops a second restart.
  execv("/proc/self/exe", argv);
#else
  (void)argv;
#endif
}

void PreferShortSlices() {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
  SchedAttr a{};
  if (syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) != 0) return;
  // Only the normal policy, whose runtime field is the slice; nice and policy stay.
  if (a.policy != 0) return;
  a.size = sizeof a;
  a.flags &= kResetOnFork;
  a.runtime = kSliceNs;
  syscall(SYS_sched_setattr, 0, &a, 0);
#endif
}
