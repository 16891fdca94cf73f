// The engine test. Its sprites are black at alpha 0: they cost a full draw each and show nothing,
// which is why the drawing layer never skips invisible draws.
#include "engine/engine_test.h"

#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/random.h"

namespace cv {

int UseFPS = 60;

namespace {

void DrawLogos(float t) {
  SetSize(1.5f);
  plat::DrawImage(logo, 0.3f * t * static_cast<float>(VScrw), 0.3f * static_cast<float>(VScrh), 0);
  plat::DrawImage(VrelLogo, static_cast<float>(VScrw) - 0.3f * t * static_cast<float>(VScrw),
                  0.7f * static_cast<float>(VScrh), 0);
  SetSize(1);
}

void BeginTestFrame() {
  CLS3d(1);
  ResetDraw();
  AddGradient();
}

}  // namespace

// Raises the load by 500 sprites a step, ten frames each, and keeps the last count that held the
// rate. Each frame ends in fps, so a way out asked meanwhile ends the program here.
int AimFor(int aim, int scale) {
  plat::Present(true);
  plat::Delay(250);
  DebugMode = 0;

  // Slow-system mode overrides the caller's aim, so the ramp's threshold is 24 instead of the 54
  // of an aim of 60.
  if (Options[OptESS] == 1) aim = 30;
  UseFPS = aim;
  DrawMax[1] = 500;
  DrawMax[2] = 500;
  DrawMax[3] = 250;
  int recorded = 0;

  Debug("Starting Engine Test");
  Debug("Aiming for " + std::to_string(aim) + "," + std::to_string(scale));

  for (int i = 1; i <= 30; ++i) {
    BeginTestFrame();
    DrawLogos(static_cast<float>(i) / 15.0f - 1.0f);
    fps(60, 60, 0);
  }

  for (int count = 500; count <= 20000; count += 500) {
    for (int frame = 0; frame < 10; ++frame) {
      BeginTestFrame();
      DrawLogos(1.0f);
      for (int sprite = 0; sprite <= count; ++sprite) {
        SetRot(static_cast<float>(plat::Rand(1, 360)));
        SetCol(0, 0, 0, 0);
        SetSize(static_cast<float>(scale), static_cast<float>(scale));
        const int y = plat::Rand(1, VScrh);
        const int x = plat::Rand(1, VScrw);
        // Bypasses drawimg, so its budgets cannot cap the load being measured.
        plat::DrawImage(CommonIcons, static_cast<float>(x), static_cast<float>(y), 0);
      }
      fps(250, 250, 0);
    }
    // FramesPerSec is a running average, a third of it the newest frame, so the 500 step only lets
    // it settle. At exactly aim - 6 both tests hold: the count is recorded and the ramp stops.
    if (count >= 1000) {
      if (FramesPerSec >= aim - 6) recorded = count;
      if (FramesPerSec <= aim - 6) break;
    }
  }
  Debug("Test Complete");

  // The share is a 32-bit 0.9 (0.8999999762), applied exactly: 1500 gives 1349, not 1350.
  DrawMax[1] = static_cast<int>(static_cast<double>(recorded) * static_cast<double>(0.9f));
  DrawMax[2] = 500;
  DrawMax[3] = 500;
  Debug("");
  Debug("Engine Test Results");
  Debug("");
  Debug("\tMaximum Sprites Allowed for " + std::to_string(aim) + " Frames Per Second");
  Debug("\tMain sprites : " + std::to_string(DrawMax[1]));
  Debug("\tGlowy Sprites : " + std::to_string(DrawMax[2]));
  Debug("\tParticles : " + std::to_string(DrawMax[3]));
  Debug("");

  // A recorded 1000 gives 899 and lands here too; 1500, giving 1349, is the lowest count that
  // passes.
  if (DrawMax[1] < 1000) {
    DrawMax[1] = 1000;
    UseFPS = 30;
    Options[OptESS] = 1;
  }
  if (UseFPS == 30) Debug("Settings Overwritten, Set to Default Lower Limits at 30fps.");
  Debug("");
  // F12 during the test's frames may have turned the overlay on again.
  DebugMode = 0;
  return 0;
}

}  // namespace cv
