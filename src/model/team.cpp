// Passive waiting by default for the OpenMP team. Depends on the C library and POSIX
// exec only.
#include "model/team.h"

#include <cstdlib>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

const char* Getenv(const char* name) { return std::getenv(name); }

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
