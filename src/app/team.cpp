// The wait chosen at start-up and lent to the OpenMP runtime, and short time slices for its
// team. Depends on the C library and Linux's scheduling calls only.
#include "app/team.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>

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
  char text[40];  // "GOMP_SPINCOUNT=<count>"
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

// The first number of runnable threads in /proc/loadavg ("0.50 0.40 0.30 3/412 9876"),
// this thread included, or -1 when it cannot be read.
int RunnableThreads() {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[128];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  const char* p = buf;
  for (int spaces = 0; *p != '\0' && spaces < 3; ++p)
    if (*p == ' ') ++spaces;
  if (*p < '0' || *p > '9') return -1;
  int value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return value;
}

double NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// A wait loop like the GNU runtime's: a relaxed load of the flag and a pause, `turns` times.
[[gnu::noinline]] long long Spin(const std::atomic<int>& flag, long long turns) {
  long long i = 0;
  for (; i < turns; ++i) {
    if (flag.load(std::memory_order_relaxed) != 0) break;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    asm volatile("" ::: "memory");
#endif
  }
  return i;
}

// Writes "GOMP_SPINCOUNT=<count>" into `text`.
void FormatSetting(char (&text)[40], long long count) {
  constexpr char kName[] = "GOMP_SPINCOUNT=";
  char* p = std::copy(kName, kName + sizeof kName - 1, text);
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count > 0);
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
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

MachineState MeasureMachine() {
  MachineState m{0, 0};
  // Three timed runs and three looks at the run queue between them; the least of each, so
  // that an interruption or a passing thread does not count.
  constexpr long long kTurns = 2000;
  const std::atomic<int> flag{0};
  int runnable = -1;
  for (int i = 0; i < 3; ++i) {
    const int r = RunnableThreads();
    if (r >= 0) runnable = runnable < 0 ? r : std::min(runnable, r);
    const double start = NowNs();
    const long long turns = Spin(flag, kTurns);
    const double ns = (NowNs() - start) / static_cast<double>(std::max(1LL, turns));
    if (ns > 0 && (m.spinNs == 0 || ns < m.spinNs)) m.spinNs = ns;
  }
  m.otherRunnable = std::max(0, runnable - 1);
  return m;
}

long long ChosenSpinCount(const MachineState& m) {
  if (m.otherRunnable > 0) return 0;
  if (!(m.spinNs > 0)) return kMaxSpinCount;
  const double count = kSpinSeconds * 1e9 / m.spinNs;
  return count < static_cast<double>(kMaxSpinCount) ? static_cast<long long>(count) : kMaxSpinCount;
}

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

void LendWaitSetting(char** env, bool unpaced) {
  if (loan.entry != nullptr || UserChoseWaiting(env)) return;
  const int i = LendableEntry(env);
  if (i < 0) return;
  FormatSetting(loan.text, unpaced ? ChosenSpinCount(MeasureMachine()) : 0);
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
