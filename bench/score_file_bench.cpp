// Load and save of a score file of 10,000 records, the size a long-kept file could reach before
// the hiscore panel prunes it. Prints the best and the median of several runs of each; the goal
// is under 50 ms for both.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/random.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kRuns = 15;

struct Times {
  std::vector<double> wall, cpu;  // milliseconds, each sorted
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall time is the goal; CPU time is shown beside it because on a shared machine the wall time
// of one run also counts the moments other processes held the core.
template <typename F>
Times TimeRuns(F&& body) {
  Times times;
  for (int run = 0; run < kRuns; ++run) {
    const double cpu_start = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto end = std::chrono::steady_clock::now();
    times.cpu.push_back(CpuMs() - cpu_start);
    times.wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.wall.begin(), times.wall.end());
  std::sort(times.cpu.begin(), times.cpu.end());
  return times;
}

void Print(const char* what, const Times& t) {
  std::printf("%s: best %.2f ms, median %.2f ms (CPU: best %.2f ms, median %.2f ms)\n", what,
              t.wall.front(), t.wall[kRuns / 2], t.cpu.front(), t.cpu[kRuns / 2]);
}

void Fill() {
  cv::Highscores.clear();
  for (int i = 0; i < kRecords; ++i) {
    auto r = std::make_shared<cv::Scores>();
    r->Score = cv::plat::Rand(0, 2000000000) * 10LL;
    r->Timestamp = 65150656496LL - cv::plat::Rand(0, 100000000);
    r->Name = "Player " + std::to_string(i % 97);
    r->Badges = cv::plat::Rand(0, 65535);
    for (int k = 1; k <= 30; ++k) r->Best[k] = cv::plat::Rand(0, 100000);
    cv::Highscores.push_back(r);
  }
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kestrow-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  cv::plat::ChangeDir(dir);
  cv::plat::SeedRnd(12345);
  cv::ResetScoreState();
  cv::GetUniqueKey();
  cv::RegName = "bench";
  cv::RegPass = "secret";

  Fill();
  const Times save = TimeRuns([] { cv::SaveScores(); });
  const auto bytes = fs::file_size(cv::kScoreFileName);
  const Times load = TimeRuns([] { cv::LoadScores(); });
  const bool intact = cv::Highscores.size() == static_cast<size_t>(kRecords);

  std::printf("score file of %d records (%ju bytes)%s\n", kRecords, static_cast<uintmax_t>(bytes),
              intact ? "" : "  -- LOAD LOST RECORDS");
  Print("save", save);
  Print("load", load);

  cv::plat::ChangeDir("/");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return intact ? 0 : 1;
}
