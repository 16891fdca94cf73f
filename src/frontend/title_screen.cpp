// The title screen loop: each frame clears, draws the background and ends with the frame service;
// Escape leaves the loop (after a game, only once it has been released).
#include "frontend/title_screen.h"

#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace cv {

void RunTitleScreen(int32_t start_mark) {
  constexpr int kEscape = 27;
  // The wait for the start mark keeps the window answering: it takes the events and sleeps.
  while (static_cast<int32_t>(static_cast<uint32_t>(MMillisecs()) - static_cast<uint32_t>(start_mark)) < 0) {
    plat::PollSystem();
    plat::Delay(1);
  }

  bool quit = false;
  // The latch holds Escape back only after a game; the loop starts with it open.
  bool escape_latch = false;
  while (!quit) {
    CLS3d(1);
    ResetDraw();
    AddGradient();
    AimGradR = 0.2f;
    AimGradG = 0.0f;
    AimGradB = 1.0f;

    const bool escape = plat::KeyDown(kEscape);
    if (!escape) escape_latch = false;
    if (escape && !escape_latch) quit = true;

    fps(UseFPS, 1, 1);
  }
}

}  // namespace cv
