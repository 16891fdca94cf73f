// CPU per frame of the pause screen, over every thread: the real program starts (the engine test
// cut short by a manual clock), a game is started from the title screen with Z, Escape opens the
// pause over it, and a stretch of the pause's frames runs flat out on the manual clock. CPU time
// per frame and the frame rate then give the cores the screen needs at 60 frames a second.
// --hash N then reads back the N frames after the stretch and prints one hash of their pixels, so
// two builds can be shown to draw the same pause screen byte for byte; --save writes the first
// frame after the stretch to a PNG file, to look at.
// The engine test, cut short, takes the machine for a slow one and switches slow-system mode on,
// in which only every second frame is shown: the bench switches it off again before the game, as
// on a machine that passes the test, unless --slow-system keeps it. Frames are shown frames.
//
// Usage: pause_screen_frames [--frames N] [--size WxH] [--slow-system] [--hash N] [--save FILE.png]
//                            [--files DIR]
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/display_mode.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/game_module.h"
#include "engine/startup.h"
#include "game/kestrow_up.h"
#include "frontend/front_end_state.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/png_io.h"
#include "platform/system.h"
#include "real_program.h"

#ifndef KU_BUILD_FILES
#define KU_BUILD_FILES ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kEscape = 27, kZ = 90;
constexpr int kTitleFrames = 30;  // on the title screen before Z goes down
constexpr int kHoldFrames = 10;   // Z held, as a hand holds it
constexpr int kGameFrames = 60;   // the game waiting for its first move, then Escape
constexpr int kSettleFrames = 10;  // pause frames before the measured stretch

using bench::CpuSeconds;
using bench::WallSeconds;

struct Measure {
  int title = 0, game = 0, paused = 0;
  int wanted = 300;
  int hashed = 0;
  std::string save;
  bool slow_system = false;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  double cpu0 = 0, wall0 = 0;
  double cpu_ms = 0, fps = 0;
};
Measure g_measure;
fs::path g_root;  // the program folder of this run, removed at the end

void HashFrame() {
  const cv::plat::RgbaImage frame = cv::plat::ReadFramePixels();
  for (const uint8_t byte : frame.pixels) g_measure.hash = (g_measure.hash ^ byte) * 1099511628211ull;
}

void Finish() {
  const Measure& m = g_measure;
  const cv::plat::DrawStats stats = cv::plat::FrameDrawStats();
  std::printf("pause screen at %dx%d%s, %ld draws in %ld batches a frame, %d frames: CPU %.2f ms per frame (all threads), %.1f frames/s flat out; "
              "at 60 frames/s that is %.2f cores",
              cv::MyScrw, cv::MyScrh, cv::Options[cv::OptESS] == 1 ? " in slow-system mode" : "", stats.quads, stats.batches, m.wanted, m.cpu_ms, m.fps, m.cpu_ms * 60.0 / 1000.0);
  if (m.hashed > 0) std::printf("; the %d frames after hash to %016llx", m.hashed, static_cast<unsigned long long>(m.hash));
  std::printf("\n");
  std::fflush(stdout);
  std::error_code error;
  fs::remove_all(g_root, error);
  _exit(0);
}

void OnPaused() {
  Measure& m = g_measure;
  ++m.paused;
  if (m.paused == kSettleFrames) {
    m.cpu0 = CpuSeconds();
    m.wall0 = WallSeconds();
  }
  const int end = kSettleFrames + m.wanted;
  if (m.paused == end) {
    m.cpu_ms = (CpuSeconds() - m.cpu0) * 1000.0 / m.wanted;
    m.fps = m.wanted / (WallSeconds() - m.wall0);
  }
  if (m.paused == end + 1 && !m.save.empty()) cv::plat::SavePng(m.save, cv::plat::ReadFramePixels(), 6);
  if (m.paused > end && m.paused <= end + m.hashed) HashFrame();
  if (m.paused == end + std::max(m.hashed, m.save.empty() ? 0 : 1)) Finish();
}

void OnPresent() {
  Measure& m = g_measure;
  if (cv::InGame == 2) return OnPaused();
  if (cv::InGame == 1) {
    ++m.game;
    cv::plat::InjectKey(kZ, false);
    if (m.game == kGameFrames) cv::plat::InjectKey(kEscape, true);
    return;
  }
  if (cv::SlideIn < 32) {
    cv::plat::AdvanceClock(100);  // start-up and the engine test: a slow machine, so it ends soon
    return;
  }
  ++m.title;
  if (!m.slow_system) cv::Options[cv::OptESS] = 0;
  cv::plat::InjectKey(kZ, m.title >= kTitleFrames && m.title < kTitleFrames + kHoldFrames);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  std::string files = KU_BUILD_FILES, size = "800x600";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) g_measure.wanted = std::max(10, std::atoi(argv[++i]));
    else if (arg == "--size" && i + 1 < argc) size = argv[++i];
    else if (arg == "--hash" && i + 1 < argc) g_measure.hashed = std::max(0, std::atoi(argv[++i]));
    else if (arg == "--slow-system") g_measure.slow_system = true;
    else if (arg == "--save" && i + 1 < argc) g_measure.save = fs::absolute(argv[++i]).string();
    else if (arg == "--files" && i + 1 < argc) files = argv[++i];
  }
  g_root = bench::MakeProgramFolder(files, size, "kestrow-pause");
  if (g_root.empty()) return 1;
  cv::plat::UseManualClock(100000);
  cv::plat::SetPresentHook(OnPresent);
  // The pause waits for Escape to be let go before its first frame.
  cv::plat::SetSleepHook([](int) {
    if (cv::InGame == 2) cv::plat::InjectKey(kEscape, false);
  });
  cv::plat::SetEndProcessHandler([](int code) { _exit(code); });
  return cv::RunProgram(cv::KestrowUp());
}
