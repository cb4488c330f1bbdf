// busy_load: a competing load for the loaded benchmark; N threads that spin for a fixed
// number of seconds and then end. Depends on nothing of the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Each thread spins on the clock until the deadline; the volatile sum keeps the loop.
void Spin(std::chrono::steady_clock::time_point deadline) {
  volatile unsigned long sink = 0;
  while (std::chrono::steady_clock::now() < deadline)
    for (int i = 0; i < 10000; ++i) sink = sink + 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Bounds that a typing slip cannot exceed: at most 256 threads for at most 600 seconds.
  const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
  if (threads < 1 || threads > 256 || !(seconds > 0 && seconds <= 600)) {
    std::fprintf(stderr, "usage: busy_load threads(1-256) seconds(0-600]\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  std::vector<std::thread> team;
  for (int i = 0; i < threads; ++i) team.emplace_back(Spin, deadline);
  for (std::thread& t : team) t.join();
  return 0;
}
