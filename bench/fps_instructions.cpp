// CPU instructions of one `fps` call over an idle screen, on the manual clock, so the frame
// limiter's waits cost nothing but their loop. Meant to run under callgrind: the calls after the
// warm-up are the only instrumented stretch (valgrind's client requests), and the script divides
// the collected instruction count by the number of calls printed here. Without valgrind it prints
// the plain time per call instead.
//
// Usage: fps_instructions [calls] [warm-up calls] [overlay: 1 shown, 0 hidden as after the start-up]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KU_HAVE_CALLGRIND 1
#else
#define KU_HAVE_CALLGRIND 0
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#endif

#include "engine/frame_service.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const int calls = argc > 1 ? std::atoi(argv[1]) : 300;
  const int warmup = argc > 2 ? std::atoi(argv[2]) : 50;
  // The program starts with the debug overlay shown and its engine test hides it: the screens a
  // player sees run with it hidden, which reads no allocator statistics.
  cv::DebugMode = argc > 3 ? std::atoi(argv[3]) : 1;

  cv::plat::UseManualClock(100000);
  cv::plat::Init();
  if (!cv::plat::OpenDisplay(800, 600, 0, 60)) {
    std::fprintf(stderr, "OpenDisplay failed\n");
    return 1;
  }
  cv::plat::SetVirtualResolution(1280, 960);

  // The warm-up fills the glyph cache of the overlay's font and lets the driver settle.
  for (int i = 0; i < warmup; ++i) cv::fps(60, 1, 1);

  CALLGRIND_ZERO_STATS;
  CALLGRIND_START_INSTRUMENTATION;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) cv::fps(60, 1, 1);
  const auto end = std::chrono::steady_clock::now();
  CALLGRIND_STOP_INSTRUMENTATION;

  const double us = std::chrono::duration<double, std::micro>(end - start).count() / calls;
  std::printf("fps calls measured: %d (after %d warm-up calls), debug overlay %s\n", calls, warmup,
              cv::DebugMode == 1 ? "shown" : "hidden");
  std::printf("quads per frame: %ld\n", cv::plat::LastFrameDrawStats().quads);
  if (RUNNING_ON_VALGRIND) {
    std::printf("running under valgrind: instructions are in the callgrind output\n");
  } else {
    std::printf("wall time per call: %.1f us (not under valgrind%s)\n", us,
                KU_HAVE_CALLGRIND ? "" : "; valgrind/callgrind.h was not found at build time");
  }
  cv::plat::Shutdown();
  return 0;
}
