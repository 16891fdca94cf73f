// CPU per frame of the idle title screen, over every thread: the real program starts (the engine
// test cut short by a manual clock), and once the title screen has slid in and its colours have
// settled, a stretch of its frames runs flat out on the manual clock. CPU time per frame and the
// frame rate then give the cores the screen needs at 60 frames a second.
//
// Usage: title_screen_frames [--frames N] [--size WxH] [--files DIR]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/game_module.h"
#include "engine/startup.h"
#include "game/kestrow_up.h"
#include "frontend/front_end_state.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "real_program.h"

#ifndef KU_BUILD_FILES
#define KU_BUILD_FILES ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kSettleFrames = 120;  // the gradient snaps to its targets within 83 frames

using bench::CpuSeconds;
using bench::WallSeconds;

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
  // The size opened, not the one asked for: a size the display does not list opens 800x600.
  std::printf("title screen at %dx%d, %d frames: CPU %.2f ms per frame (all threads), %.1f frames/s flat out; "
              "at 60 frames/s that is %.2f cores\n",
              cv::plat::DisplayWidth(), cv::plat::DisplayHeight(), m.wanted, cpu_ms, fps, cpu_ms * 60.0 / 1000.0);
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
  g_root = bench::MakeProgramFolder(files, size, "kestrow-title");
  if (g_root.empty()) return 1;
  cv::plat::UseManualClock(100000);
  cv::plat::SetPresentHook(OnPresent);
  cv::plat::SetEndProcessHandler([](int code) { _exit(code); });
  return cv::RunProgram(cv::KestrowUp());
}
