// Tests of the OpenMP team's thread settings: the short slices, read back from the
// kernel's own per-thread report. Depends on Linux /proc only.
#include "app/team.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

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
