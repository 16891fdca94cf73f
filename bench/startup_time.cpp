// Time from process start to the first presented frame: the first-start jingle frame that the
// shared-asset load presents before the engine test runs, so nothing has to be skipped.
//
// The bench launches itself: the parent lays out a program folder from the build's Files/ (outside
// the timing, as an installed game has it already), notes the clock, and forks and executes a
// child, so the exec and the loading of SDL, Mesa and OpenAL are inside the figure. The child runs
// cv::StartUp() from that folder; its present hook reads one pixel back (so the frame is really
// rendered) and reports. Each run is a fresh process; the median of several runs is the figure.
// The CPU time the child had used by then (all its threads) is printed beside it: on a busy
// machine it moves far less than the wall-clock time.
//
// With --full the child also runs the rest of StartUp on a manual clock that moves on by 100 ms at
// every present, which cuts the engine test short after its pass of 1000 sprites; it reports the
// time StartUp took and the frames it presented.
//
// Usage: startup_time [--runs N] [--files DIR] [--full]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/startup.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/system.h"
#include "real_program.h"

#ifndef KU_BUILD_FILES
#define KU_BUILD_FILES ""
#endif

namespace {

namespace fs = std::filesystem;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Ms(int64_t from, int64_t to) { return static_cast<double>(to - from) / 1e6; }

double CpuMsSoFar() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// ---- the child: one start of the program --------------------------------------------------------

struct ChildState {
  int64_t launched = 0, main_entered = 0, first_present = 0;
  bool full = false;
  int out_fd = 1;
};
ChildState g_child;

void Report(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t ignored = write(g_child.out_fd, text.data(), text.size());
  (void)ignored;
}

int RunChild(int64_t launched, const std::string& folder, bool full) {
  g_child.main_entered = NowNs();
  g_child.launched = launched;
  g_child.full = full;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  cv::plat::SetProgramDirForTesting(folder);
  if (full) cv::plat::UseManualClock(100000);
  cv::plat::SetPresentHook([] {
    if (g_child.first_present == 0) {
      (void)cv::plat::GrabPixmap(0, 0, 1, 1);  // waits until the frame is really rendered
      g_child.first_present = NowNs();
      char line[160];
      std::snprintf(line, sizeof line, "first %.3f %.3f %.3f",
                    Ms(g_child.launched, g_child.main_entered),
                    Ms(g_child.main_entered, g_child.first_present), CpuMsSoFar());
      Report(line);
      // Without --full the measurement is done: end here, before the engine test.
      if (!g_child.full) _exit(0);
    }
    cv::plat::AdvanceClock(100);
  });
  cv::plat::SetEndProcessHandler([](int code) { _exit(code); });
  cv::StartUp();
  const int64_t done = NowNs();
  char line[160];
  std::snprintf(line, sizeof line, "full %.3f %ld", Ms(g_child.launched, done),
                cv::plat::PresentCount());
  Report(line);
  _exit(0);  // the game would go on to its title screen; nothing here needs tearing down
}

// ---- the parent: lays out the folder and starts the children ------------------------------------

struct Run {
  double exec_ms = 0, main_ms = 0, total_ms = 0, cpu_ms = 0;
  double full_ms = 0;
  long full_frames = 0;
  bool ok = false;
};

Run LaunchOnce(const std::string& self, const fs::path& files, bool full) {
  Run run;
  char pattern[] = "/tmp/kestrow-startup-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return run;
  const fs::path root = pattern;
  std::error_code error;
  if (!bench::CopyAssets(files, root / "Files")) {
    fs::remove_all(root, error);
    return run;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return run;
  const std::string folder = root.string() + "/";
  const int64_t launched = NowNs();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], 3);
    const std::string at = std::to_string(launched);
    execl(self.c_str(), self.c_str(), "--child", at.c_str(), folder.c_str(),
          full ? "full" : "first", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string output;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::remove_all(root, error);

  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    double a = 0, b = 0, c = 0;
    long frames = 0;
    if (std::sscanf(line.c_str(), "first %lf %lf %lf", &a, &b, &c) == 3) {
      run.exec_ms = a;
      run.main_ms = b;
      run.total_ms = a + b;
      run.cpu_ms = c;
      run.ok = true;
    } else if (std::sscanf(line.c_str(), "full %lf %ld", &a, &frames) == 2) {
      run.full_ms = a;
      run.full_frames = frames;
    }
    start = end + 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.ok = false;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    g_child.out_fd = 3;
    return RunChild(std::atoll(argv[2]), argv[3], std::string(argv[4]) == "full");
  }
  int runs = 7;
  bool full = false;
  std::string files = KU_BUILD_FILES;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--files" && i + 1 < argc) {
      files = argv[++i];
    } else if (arg == "--full") {
      full = true;
    }
  }
  if (files.empty() || !fs::exists(fs::path(files) / "Common")) {
    std::fprintf(stderr, "no built Files/ folder at \"%s\" (build the assets, or pass --files)\n",
                 files.c_str());
    return 1;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::vector<double> totals, execs, mains, cpus, fulls;
  std::printf("Start-up to the first presented frame (the first-start jingle frame), %d runs\n",
              runs);
  std::printf("%5s %12s %14s %10s %8s", "run", "exec+load ms", "main->frame ms", "total ms",
              "CPU ms");
  if (full) std::printf(" %16s %8s", "StartUp done ms", "frames");
  std::printf("\n");
  for (int i = 1; i <= runs; ++i) {
    const Run run = LaunchOnce(self, files, full);
    if (!run.ok) {
      std::fprintf(stderr, "run %d failed\n", i);
      return 1;
    }
    std::printf("%5d %12.1f %14.1f %10.1f %8.1f", i, run.exec_ms, run.main_ms, run.total_ms,
                run.cpu_ms);
    if (full) std::printf(" %16.1f %8ld", run.full_ms, run.full_frames);
    std::printf("\n");
    totals.push_back(run.total_ms);
    execs.push_back(run.exec_ms);
    mains.push_back(run.main_ms);
    cpus.push_back(run.cpu_ms);
    fulls.push_back(run.full_ms);
  }
  const double median = Median(totals);
  std::printf(
      "median: exec+load %.1f ms, main to first frame %.1f ms, total %.1f ms (min %.1f, max "
      "%.1f)\n",
      Median(execs), Median(mains), median, *std::min_element(totals.begin(), totals.end()),
      *std::max_element(totals.begin(), totals.end()));
  std::printf("median CPU time of the process by its first frame: %.1f ms\n", Median(cpus));
  if (full)
    std::printf("median StartUp to its end, engine test cut short: %.1f ms\n", Median(fulls));
  std::printf("goal (median under 300 ms): %s\n", median < 300.0 ? "met" : "NOT met");
  return 0;
}
