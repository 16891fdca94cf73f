// Loading a long sound: a 10-minute 16-bit stereo WAV at 44100 Hz (about 106 MB) as players drop
// music in, written by sox, loaded through the audio layer onto OpenAL's null device as the game
// loads it. Prints each run and the best and median, wall and CPU time (all threads of the
// process: OpenAL's mixer counts too), so two builds can be run in turns on a shared machine.
//
// Usage: wav_load_bench [--runs N] [--file PATH]   (default file: /tmp/ku_wav_load_bench.wav,
// made with sox when it is missing)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool MakeFile(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return true;
  const std::string command =
      "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 600 sine 440 sine 660 gain -3 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::string path = "/tmp/ku_wav_load_bench.wav";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--file") == 0) path = argv[i + 1];
  }
  setenv("ALSOFT_DRIVERS", "null", 0);
  if (!MakeFile(path)) {
    std::fprintf(stderr, "could not make %s with sox\n", path.c_str());
    return 1;
  }
  cv::plat::EnableOpenAL();
  cv::plat::SetAudioDriver("OpenAL Default");
  // The first load pays for the page cache and OpenAL's set-up; it is not counted.
  cv::plat::FreeSound(cv::plat::LoadSound(path, 0));
  std::vector<double> wall, cpu;
  for (int run = 0; run < runs; ++run) {
    const double cpu_start = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    const int sound = cv::plat::LoadSound(path, 0);
    const auto end = std::chrono::steady_clock::now();
    cpu.push_back(CpuMs() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    if (sound == 0) {
      std::fprintf(stderr, "%s was not loaded\n", path.c_str());
      return 1;
    }
    cv::plat::FreeSound(sound);
    std::printf("run %d: %.1f ms wall, %.1f ms CPU\n", run + 1, wall.back(), cpu.back());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("load: best %.1f ms, median %.1f ms (CPU: best %.1f ms, median %.1f ms)\n", wall.front(),
              wall[wall.size() / 2], cpu.front(), cpu[cpu.size() / 2]);
  cv::plat::ShutdownAudio();
  return 0;
}
