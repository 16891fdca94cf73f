// CPU per frame of the idle title screen, over every thread: the real program starts (the engine
// test cut short by a manual clock), and once the title screen has slid in and its colours have
// settled, a stretch of its frames runs flat out on the manual clock. CPU time per frame and the
// frame rate then give the cores the screen needs at 60 frames a second.
//
// Usage: title_screen_frames [--frames N] [--size WxH] [--files DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/startup.h"
#include "frontend/front_end_state.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"

#ifndef KU_BUILD_FILES
#define KU_BUILD_FILES ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kSettleFrames = 120;  // the gradient snaps to its targets within 83 frames

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Measure {
  int frames = 0;
  int on_title = 0;
  int wanted = 600;
  double cpu0 = 0, wall0 = 0;
};
Measure g_measure;
fs::path g_root;  // the program folder of this run, removed at the end

void OnPresent() {
  Measure& m = g_measure;
  if (cv::SlideIn < 32) {
    cv::plat::AdvanceClock(100);  // start-up and the engine test: a slow machine, so it ends soon
    return;
  }
  ++m.on_title;
  if (m.on_title == kSettleFrames) {
    m.cpu0 = CpuSeconds();
    m.wall0 = WallSeconds();
  }
  if (m.on_title < kSettleFrames + m.wanted) return;
  const double cpu_ms = (CpuSeconds() - m.cpu0) * 1000.0 / m.wanted;
  const double fps = m.wanted / (WallSeconds() - m.wall0);
  std::printf("title screen, %d frames: CPU %.2f ms per frame (all threads), %.1f frames/s flat out; "
              "at 60 frames/s that is %.2f cores\n",
              m.wanted, cpu_ms, fps, cpu_ms * 60.0 / 1000.0);
  std::fflush(stdout);
  std::error_code error;
  fs::remove_all(g_root, error);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  std::string files = KU_BUILD_FILES, size = "1280x960";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) g_measure.wanted = std::max(10, std::atoi(argv[++i]));
    else if (arg == "--size" && i + 1 < argc) size = argv[++i];
    else if (arg == "--files" && i + 1 < argc) files = argv[++i];
  }
  if (files.empty() || !fs::exists(fs::path(files) / "Common")) {
    std::fprintf(stderr, "no built Files/ folder at \"%s\"\n", files.c_str());
    return 1;
  }
  char pattern[] = "/tmp/kestrow-title-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  g_root = root;
  fs::copy(files, root / "Files", fs::copy_options::recursive);
  const std::string w = size.substr(0, size.find('x')), h = size.substr(size.find('x') + 1);
  const std::string ini = "[Graphics]\r\nFullscreen = False\r\nGFX Engine = OpenGL\r\nWidth=" + w + "\r\nHeight=" + h +
                          "\r\n\r\n[Audio]\r\nMaster = 50\r\nSound = 50\r\nMusic = 50\r\n";
  if (std::FILE* f = std::fopen((root / "Files" / "Setup.ini").c_str(), "wb")) {
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
  }
  cv::plat::SetProgramDirForTesting(root.string() + "/");
  cv::plat::UseManualClock(100000);
  cv::plat::SetPresentHook(OnPresent);
  cv::plat::SetEndProcessHandler([](int code) { _exit(code); });
  return cv::RunProgram();
}
