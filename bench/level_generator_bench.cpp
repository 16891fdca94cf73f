// Time of one GetLev over 10,000 seeded levels, since the play loop runs it inside a frame (every
// frame while the regenerate key is held). Prints the median, p99 and worst case in wall time and
// in thread CPU time; the goal is a p99 under 2 ms and a worst case under 8 ms. Each seed is made
// several times and its fastest run kept: the work for a seed is always the same, so a slower run
// only measures the machine's other load (on a virtual machine even the thread's CPU clock counts
// time the host gave to others).
//
// Usage: level_generator_bench [--levels N] [--repeats N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/game_run.h"
#include "engine/shared_assets.h"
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
  int levels = 10000, repeats = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--levels") == 0) levels = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[i + 1]));
  }

  std::vector<double> wall, cpu;
  wall.reserve(static_cast<size_t>(levels));
  cpu.reserve(static_cast<size_t>(levels));
  cv::Level = 1;
  for (int seed = 1; seed <= levels; ++seed) {
    double best_wall = 1e9, best_cpu = 1e9;
    for (int run = 0; run < repeats; ++run) {
      cv::plat::SeedRnd(seed);
      const double cpu_start = ThreadCpuMs();
      const auto start = std::chrono::steady_clock::now();
      cv::GetLev();
      const auto end = std::chrono::steady_clock::now();
      best_cpu = std::min(best_cpu, ThreadCpuMs() - cpu_start);
      best_wall = std::min(best_wall, std::chrono::duration<double, std::milli>(end - start).count());
    }
    cpu.push_back(best_cpu);
    wall.push_back(best_wall);
  }
  std::printf("GetLev over %d levels, fastest of %d runs each\n", levels, repeats);
  Print("wall", wall);
  Print("cpu", cpu);
  return 0;
}
