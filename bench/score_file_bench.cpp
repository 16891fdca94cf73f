// Load and save of a score file of 10,000 records, the size a long-kept file could reach before
// the hiscore panel prunes it. Prints the best and the median of several runs of each; the goal
// is under 50 ms for both.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
constexpr int kRuns = 7;

template <typename F>
std::vector<double> TimeRuns(F&& body) {
  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms;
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
  const std::vector<double> save = TimeRuns([] { cv::SaveScores(); });
  const auto bytes = fs::file_size(cv::kScoreFileName);
  const std::vector<double> load = TimeRuns([] { cv::LoadScores(); });
  const bool intact = cv::Highscores.size() == static_cast<size_t>(kRecords);

  std::printf("score file of %d records (%ju bytes)%s\n", kRecords, static_cast<uintmax_t>(bytes),
              intact ? "" : "  -- LOAD LOST RECORDS");
  std::printf("save: best %.2f ms, median %.2f ms\n", save.front(), save[kRuns / 2]);
  std::printf("load: best %.2f ms, median %.2f ms\n", load.front(), load[kRuns / 2]);

  cv::plat::ChangeDir("/");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return intact ? 0 : 1;
}
