// The end of every title-screen frame: the click latch is released once every choosing input is
// up, the game's logo rises with the start prompt, the frame service ends the frame, and Escape
// (once released after a game) quits the title screen.
#include <array>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/shared_assets.h"
#include "frontend/front_end_state.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/key_codes.h"

namespace cv {

namespace {

// 1, 2, 3, F1, F2, F3: every key that chooses a tab, the online tab's included.
constexpr std::array<int, 6> kTabKeys = {'1', '2', '3', plat::kKeyF1, plat::kKeyF2, plat::kKeyF3};

bool ChoosingInputHeld() {
  if (plat::MouseDown(1)) return true;
  for (const int vk : kTabKeys) {
    if (plat::KeyDown(vk)) return true;
  }
  return false;
}

}  // namespace

void FrameEnd() {
  if (!ChoosingInputHeld()) ClickLock = 0;

  SetCol(255, 255, 255, 1);
  const int logo_h = plat::ImageHeight(gamelogo);
  // Straight above the prompt anchor: the logo's lower edge sits on the prompt's centre line.
  plat::DrawImage(gamelogo, static_cast<float>((VScrw - PanelWidth) / 2),
                  static_cast<float>(VScrh / 2 - logo_h / 2 + 800 - 25 * SlideIn), 0);

  fps(UseFPS, 1, 1);

  if (!plat::KeyDown(plat::kKeyEscape)) EscapeLock = 0;
  if (EscapeLock == 0 && plat::KeyDown(plat::kKeyEscape)) QuitFront = 1;
}

}  // namespace cv
