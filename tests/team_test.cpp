// Tests of the OpenMP team's thread settings: the short slices, read back from the
// kernel's own per-thread report. Depends on Linux /proc only.
#include "model/team.h"

#include <gtest/gtest.h>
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

// On a fresh thread (whose nice value the test may raise for good): the nice value the
// user gave stays, and the kernel reports the short slice where it has the setting.
TEST(ShortSlicesTest, SliceIsShortAndNiceValueStays) {
  for (int nice : {0, 7}) {
    int niceAfter = -100;
    long long before = -1;
    long long after = -1;
    std::thread t([&] {
      const pid_t tid = gettid();
      ASSERT_EQ(setpriority(PRIO_PROCESS, tid, nice), 0);
      before = OwnSlice();
      PreferShortSlices();
      niceAfter = getpriority(PRIO_PROCESS, tid);
      after = OwnSlice();
    });
    t.join();
    EXPECT_EQ(niceAfter, nice);
    if (before < 0 || !KernelHasCustomSlices()) continue;
    EXPECT_EQ(after, 100000) << "nice " << nice << ", slice before " << before;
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
