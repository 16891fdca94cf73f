// CPU per frame of the idle title screen, over every thread: the real program starts (the engine
// test cut short by a manual clock), and once the title screen has slid in and its colours have
// settled, a stretch of its frames runs flat out on the manual clock. CPU time per frame and the
// frame rate then give the cores the screen needs at 60 frames a second. --real-clock runs the
// stretch at the limiter's own pace instead, and gives the cores it takes there.
// The engine test, cut short, takes the machine for a slow one and switches slow-system mode on:
// the bench switches it off again, as on a machine that passes the test, unless --slow-system
// keeps it. There only every second frame of the loop is presented; the figures are per frame of
// the loop either way. --hash N then reads back the N presented frames after the stretch and
// prints one hash of their pixels, so two builds can be shown to show the same frames.
//
// Usage: title_screen_frames [--frames N] [--size WxH] [--slow-system] [--real-clock] [--hash N]
//                            [--files DIR]
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/game_module.h"
#include "engine/settings_file.h"
#include "engine/startup.h"
#include "game/kestrow_up.h"
#include "frontend/front_end_state.h"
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

constexpr int kSettleFrames = 120;  // the gradient snaps to its targets within 83 frames

using bench::CpuSeconds;
using bench::WallSeconds;

struct Measure {
  int frames = 0;
  int on_title = 0;
  int wanted = 600;  // presented frames
  int hashed = 0;
  bool slow_system = false;
  bool real_clock = false;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  double cpu0 = 0, wall0 = 0;
  double cpu_ms = 0, wall_ms = 0;
};
Measure g_measure;
fs::path g_root;  // the program folder of this run, removed at the end

void HashFrame() {
  const cv::plat::RgbaImage frame = cv::plat::ReadFramePixels();
  for (const uint8_t byte : frame.pixels) g_measure.hash = (g_measure.hash ^ byte) * 1099511628211ull;
}

void OnPresent() {
  Measure& m = g_measure;
  if (cv::SlideIn < 32) {
    cv::plat::AdvanceClock(100);  // start-up and the engine test: a slow machine, so it ends soon
    return;
  }
  ++m.on_title;
  if (!m.slow_system) cv::Options[cv::OptESS] = 0;
  if (m.on_title == kSettleFrames) {
    if (m.real_clock) cv::plat::UseSystemClock();
    m.cpu0 = CpuSeconds();
    m.wall0 = WallSeconds();
  }
  const int end = kSettleFrames + m.wanted;
  if (m.on_title == end) {
    // Every second frame of the loop is presented in slow-system mode.
    const int loop_frames = m.wanted * (cv::Options[cv::OptESS] == 1 ? 2 : 1);
    m.cpu_ms = (CpuSeconds() - m.cpu0) * 1000.0 / loop_frames;
    m.wall_ms = (WallSeconds() - m.wall0) * 1000.0 / loop_frames;
  }
  if (m.on_title > end && m.on_title <= end + m.hashed) HashFrame();
  if (m.on_title < end + m.hashed) return;
  // The size opened, not the one asked for: a size the display does not list opens 800x600.
  std::printf("title screen at %dx%d%s, %s: CPU %.2f ms and wall %.2f ms per frame of the loop (all threads); ",
              cv::plat::DisplayWidth(), cv::plat::DisplayHeight(), cv::Options[cv::OptESS] == 1 ? " in slow-system mode" : "",
              m.real_clock ? "at the limiter's pace" : "flat out", m.cpu_ms, m.wall_ms);
  if (m.real_clock) std::printf("%.2f cores", m.cpu_ms / m.wall_ms);
  else std::printf("at 60 frames/s that is %.2f cores", m.cpu_ms * 60.0 / 1000.0);
  if (m.hashed > 0) std::printf("; the %d presented frames after hash to %016llx", m.hashed, static_cast<unsigned long long>(m.hash));
  std::printf("\n");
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
    else if (arg == "--slow-system") g_measure.slow_system = true;
    else if (arg == "--real-clock") g_measure.real_clock = true;
    else if (arg == "--hash" && i + 1 < argc) g_measure.hashed = std::max(0, std::atoi(argv[++i]));
    else if (arg == "--files" && i + 1 < argc) files = argv[++i];
  }
  g_root = bench::MakeProgramFolder(files, size, "kestrow-title");
  if (g_root.empty()) return 1;
  cv::plat::UseManualClock(100000);
  cv::plat::SetPresentHook(OnPresent);
  cv::plat::SetEndProcessHandler([](int code) { _exit(code); });
  return cv::RunProgram(cv::KestrowUp());
}
