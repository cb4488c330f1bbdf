// Tests of the OpenMP team's settings: the wait chosen at start-up and lent to the runtime
// through the environment, and the short slices, read back from the kernel's own per-thread
// report. Depends on Linux /proc only.
#include "app/team.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A writable environment array, as the loader hands it over: entries, then a null.
struct Env {
  explicit Env(std::vector<std::string> entries) : text(std::move(entries)) {
    for (std::string& e : text) ptrs.push_back(e.data());
    ptrs.push_back(nullptr);
    original = ptrs;
  }
  char** get() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
  std::vector<char*> original;
};

TEST(WaitChoiceTest, AnyWaitVariableIsTheUsersChoice) {
  struct {
    std::vector<std::string> env;
    bool chose;
  } cases[] = {
      {{}, false},
      {{"PATH=/bin", "OMP_NUM_THREADS=4"}, false},
      {{"PATH=/bin", "OMP_WAIT_POLICY=active"}, true},
      {{"GOMP_SPINCOUNT=5"}, true},
      {{"KMP_BLOCKTIME=1", "PATH=/bin"}, true},
      {{"KMP_LIBRARY=turnaround"}, true},
      // An empty value is a choice; a longer name or a name inside another is not.
      {{"OMP_WAIT_POLICY="}, true},
      {{"OMP_WAIT_POLICYX=active"}, false},
      {{"XOMP_WAIT_POLICY=active"}, false},
      {{"OMP_WAIT_POLICY"}, false},
  };
  for (const auto& c : cases) {
    Env env(c.env);
    EXPECT_EQ(UserChoseWaiting(env.get()), c.chose) << (c.env.empty() ? "" : c.env.back());
  }
  EXPECT_FALSE(UserChoseWaiting(nullptr));
}

TEST(WaitChoiceTest, LendableEntryIsUnderscoreElseTheLastThatNoRuntimeReads) {
  struct {
    std::vector<std::string> env;
    int lendable;
  } cases[] = {
      {{}, -1},
      {{"A=1", "_=/bin/mandel", "B=2"}, 1},
      {{"_=/bin/mandel", "A=1"}, 0},
      {{"A=1", "B=2"}, 1},
      {{"A=1", "OMP_NUM_THREADS=2", "GOMP_DEBUG=1", "KMP_AFFINITY=none"}, 0},
      {{"A=1", "LD_PRELOAD=x.so", "GLIBC_TUNABLES=x", "MALLOC_ARENA_MAX=1"}, 0},
      {{"A=1", "ASAN_OPTIONS=x", "UBSAN_OPTIONS=x", "LSAN_OPTIONS=x", "TSAN_OPTIONS=x"}, 0},
      {{"A=1", "VALGRIND_LIB=/x"}, 0},
      {{"OMP_DISPLAY_ENV=true", "LD_PRELOAD=x.so"}, -1},
      // An entry without '=' is no variable.
      {{"A=1", "junk"}, 0},
      {{"SDL_VIDEODRIVER=dummy", "OMP_DISPLAY_ENV=true"}, 0},
  };
  for (const auto& c : cases) {
    Env env(c.env);
    EXPECT_EQ(LendableEntry(env.get()), c.lendable) << (c.env.empty() ? "" : c.env.back());
  }
}

TEST(WaitChoiceTest, SpinCountLastsAboutTheSpinTimeOnAQuietMachineAndNoneBesideOthers) {
  const long long quiet = static_cast<long long>(kSpinSeconds * 1e9 / 30);
  struct {
    MachineState m;
    long long count;
  } cases[] = {
      {{0, 30}, quiet},
      {{1, 30}, 0},
      {{40, 30}, 0},
      // A fast wait loop, or none measured, gets the most spins; a slow one fewer.
      {{0, 0.5}, kMaxSpinCount},
      {{0, 0}, kMaxSpinCount},
      {{0, kSpinSeconds * 1e9 / 10}, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChosenSpinCount(c.m), c.count)
        << c.m.otherRunnable << " others, " << c.m.spinNs << " ns";
  EXPECT_LT(kMaxSpinCount, 300000) << "the GNU runtime's own default";
}

// A timer that does not work would make every unpaced run spin the most, and a run queue
// that is not read would make it spin beside any load: a thread that keeps running while
// the machine is measured must be seen, whatever else runs.
TEST(WaitChoiceTest, MeasurementTimesTheLoopAndSeesAThreadReadyToRun) {
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};
  std::thread busy([&] {
    running = true;
    while (!stop) {
    }
  });
  while (!running) {
  }
  const MachineState m = MeasureMachine();
  stop = true;
  busy.join();
  EXPECT_GE(m.otherRunnable, 1);
  EXPECT_GT(m.spinNs, 0);
  EXPECT_LT(m.spinNs, 1e5);
}

// The lent entry holds a spin count and nothing else changes; giving it back restores every
// entry, also in a copy of the array such as setenv makes when the environment grows.
TEST(WaitLoanTest, OneEntryHoldsTheSettingUntilItIsGivenBack) {
  Env env({"A=1", "_=/usr/bin/mandel", "B=2"});
  LendWaitSetting(env.get(), true);
  for (int i : {0, 2}) EXPECT_EQ(env.ptrs[i], env.original[i]);
  const std::string lent = env.ptrs[1];
  ASSERT_EQ(lent.rfind("GOMP_SPINCOUNT=", 0), 0u) << lent;
  const std::string digits = lent.substr(std::strlen("GOMP_SPINCOUNT="));
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << lent;
  EXPECT_LE(std::stoll(digits), kMaxSpinCount);

  // A second loan while one is out changes nothing.
  Env other({"C=3"});
  LendWaitSetting(other.get(), true);
  EXPECT_EQ(other.ptrs, other.original);

  std::vector<char*> copy = env.ptrs;
  copy.insert(copy.end() - 1, nullptr);
  ReturnWaitSetting(copy.data());
  EXPECT_EQ(copy[1], env.original[1]);
  ReturnWaitSetting(env.get());  // already given back: this copy keeps the setting
  EXPECT_EQ(std::string(env.ptrs[1]), lent);
}

TEST(WaitLoanTest, TheUsersChoiceOrNothingToLendLeavesTheEnvironmentAlone) {
  for (const std::vector<std::string>& entries :
       {std::vector<std::string>{"A=1", "_=/bin/mandel", "GOMP_SPINCOUNT=7"},
        std::vector<std::string>{"OMP_WAIT_POLICY=", "B=2"},
        std::vector<std::string>{"OMP_DISPLAY_ENV=true"}, std::vector<std::string>{}}) {
    Env env(entries);
    LendWaitSetting(env.get(), true);
    EXPECT_EQ(env.ptrs, env.original) << (entries.empty() ? "" : entries.front());
    ReturnWaitSetting(env.get());
    EXPECT_EQ(env.ptrs, env.original);
  }
}

// A paced run's threads sleep at once; once given back, the entry can be lent again.
TEST(WaitLoanTest, APacedRunSleepsAtOnce) {
  Env env({"A=1"});
  LendWaitSetting(env.get(), false);
  EXPECT_EQ(std::string(env.ptrs[0]), "GOMP_SPINCOUNT=0");
  ReturnWaitSetting(env.get());
  EXPECT_EQ(env.ptrs, env.original);
}

// The kernel's slice for the calling thread in nanoseconds, or -1 where it reports none.
long long OwnSlice() {
  std::ifstream in("/proc/thread-self/sched");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  return -1;
}

// Custom slices for the normal policy came with Linux 6.12.
bool KernelHasCustomSlices() {
  utsname u{};
  int major = 0;
  int minor = 0;
  if (uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 6 || (major == 6 && minor >= 12);
}

// On a fresh thread (whose settings the test may change for good): the nice value and
// the reset-on-fork flag that the user gave stay, and the kernel reports the short slice
// where it has the setting.
TEST(ShortSlicesTest, SliceIsShortAndTheUsersSettingsStay) {
  struct {
    int nice;
    bool resetOnFork;
  } cases[] = {{0, false}, {7, false}, {0, true}};
  for (const auto& c : cases) {
    int niceAfter = -100;
    int policyAfter = -1;
    long long before = -1;
    long long after = -1;
    std::thread t([&] {
      const pid_t tid = gettid();
      ASSERT_EQ(setpriority(PRIO_PROCESS, tid, c.nice), 0);
      if (c.resetOnFork) {
        const sched_param p{};
        ASSERT_EQ(sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &p), 0);
      }
      before = OwnSlice();
      PreferShortSlices();
      niceAfter = getpriority(PRIO_PROCESS, tid);
      policyAfter = sched_getscheduler(0);
      after = OwnSlice();
    });
    t.join();
    const int policy = SCHED_OTHER | (c.resetOnFork ? SCHED_RESET_ON_FORK : 0);
    EXPECT_EQ(niceAfter, c.nice);
    EXPECT_EQ(policyAfter, policy) << "nice " << c.nice;
    if (before < 0 || !KernelHasCustomSlices()) continue;
    EXPECT_EQ(after, 100000) << "nice " << c.nice << ", slice before " << before;
  }
}

// Only the thread that asks is changed.
TEST(ShortSlicesTest, OtherThreadsKeepTheirSlice) {
  const long long mine = OwnSlice();
  std::thread t([] { PreferShortSlices(); });
  t.join();
  EXPECT_EQ(OwnSlice(), mine);
}

}  // namespace
