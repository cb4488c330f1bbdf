// Passive waiting lent to the OpenMP runtime at start-up, and short time slices for its
// team. Depends on the C library and Linux's scheduling calls only.
#include "app/team.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace {

// Names that a runtime may read while the libraries start (the OpenMP runtimes, the loader
// and the C library, the sanitizers, valgrind): their entries are never lent.
constexpr const char* kStartupPrefixes[] = {"OMP_",   "GOMP_",  "KMP_",    "LD_",
                                            "GLIBC_", "MALLOC", "ASAN_",   "UBSAN_",
                                            "LSAN_",  "TSAN_",  "VALGRIND"};

// The one entry lent between the loader's call and main, and the setting that it holds
// meanwhile: the loader's call has no other place to leave them. Constant-initialised, so
// that no constructor of the program runs over it.
struct Loan {
  char* entry;    // what the lent entry held; null when nothing is lent
  char text[40];  // the setting
};
constinit Loan loan{};

// True when `entry` ("NAME=value") begins with `prefix`.
bool StartsWith(const char* entry, const char* prefix) {
  for (; *prefix != '\0'; ++entry, ++prefix)
    if (*entry != *prefix) return false;
  return true;
}

// True when `entry` is a value of the variable `name`.
bool Names(const char* entry, const char* name) {
  for (; *name != '\0'; ++entry, ++name)
    if (*entry != *name) return false;
  return *entry == '=';
}

bool HasValue(const char* entry) {
  for (; *entry != '\0'; ++entry)
    if (*entry == '=') return true;
  return false;
}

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

// A variable set to nothing counts as a choice too: the runtime reads it as one.
bool UserChoseWaiting(const char* const* env) {
  for (; env != nullptr && *env != nullptr; ++env)
    for (const char* name : kWaitVariables)
      if (Names(*env, name)) return true;
  return false;
}

int LendableEntry(const char* const* env) {
  int last = -1;
  for (int i = 0; env != nullptr && env[i] != nullptr; ++i) {
    if (StartsWith(env[i], "_=")) return i;
    if (!HasValue(env[i])) continue;
    bool read = false;
    for (const char* prefix : kStartupPrefixes) read = read || StartsWith(env[i], prefix);
    if (!read) last = i;
  }
  return last;
}

void LendWaitSetting(int, char**, char** env) {
  if (loan.entry != nullptr || UserChoseWaiting(env)) return;
  const int i = LendableEntry(env);
  if (i < 0) return;
  constexpr char kSetting[] = "OMP_WAIT_POLICY=passive";
  std::copy(kSetting, kSetting + sizeof kSetting, loan.text);
  loan.entry = env[i];
  env[i] = loan.text;
}

void ReturnWaitSetting(char** env) {
  if (loan.entry == nullptr) return;
  for (; env != nullptr && *env != nullptr; ++env)
    if (*env == loan.text) *env = loan.entry;
  loan.entry = nullptr;
}

void ReturnWaitSetting() { ReturnWaitSetting(environ); }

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
