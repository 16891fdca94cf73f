// Time of one GetLev over 10,000 seeded levels, since the play loop runs it inside a frame (every
// frame while the regenerate key is held). Prints the median, p99 and worst case in wall time and
// in thread CPU time; the goal is a p99 under 2 ms and a worst case under 8 ms.
//
// Usage: level_generator_bench [--levels N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "game/game_state.h"
#include "platform/random.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(const std::vector<double>& sorted, double fraction) {
  const size_t at = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[at];
}

void Print(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double total = 0;
  for (const double v : ms) total += v;
  std::printf("%-5s median %.3f ms  p99 %.3f ms  worst %.3f ms  mean %.3f ms\n", name,
              Percentile(ms, 0.5), Percentile(ms, 0.99), ms.back(),
              total / static_cast<double>(ms.size()));
}

}  // namespace

int main(int argc, char** argv) {
  int levels = 10000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--levels") == 0) levels = std::max(1, std::atoi(argv[i + 1]));

  std::vector<double> wall, cpu;
  wall.reserve(static_cast<size_t>(levels));
  cpu.reserve(static_cast<size_t>(levels));
  cv::Level = 1;
  for (int seed = 1; seed <= levels; ++seed) {
    cv::plat::SeedRnd(seed);
    const double cpu_start = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    cv::GetLev();
    const auto end = std::chrono::steady_clock::now();
    cpu.push_back(ThreadCpuMs() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::printf("GetLev over %d levels\n", levels);
  Print("wall", wall);
  Print("cpu", cpu);
  return 0;
}
