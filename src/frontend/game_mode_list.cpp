// The game-mode list below the start prompt: one entry, "Start", clicked or stepped with up and
// down of players 1 and 2. With one entry every step wraps back to mode 0, but the sounds and the
// latches behave as for a longer list.
#include "audio/sound_effects.h"
#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "platform/draw.h"
#include "platform/input.h"

namespace cv {

namespace {

// The list's entries are 0 .. kModeCount - 1.
constexpr int kModeCount = 1;

bool EitherPlayerHolds(int slot) { return PlayKey(slot, 1) == 1 || PlayKey(slot, 2) == 1; }

}  // namespace

void GameModeList() {
  const int x = (VScrw - PanelWidth) / 2 - 100;
  const int y = VScrh / 2 + 200 - (800 - 25 * SlideIn);
  UseFont(2, 6);
  SetCol(255, 255, 255, 0.5f);
  // The selected entry is drawn opaque; the logo's colour setting at the frame end resets it.
  if (GameMode == 0) plat::SetAlpha(1.0f);
  Text(x, y, "Start", 0, 0);

  if (Mousein(x, y, 200, 40) == 1 && plat::MouseDown(1) && ClickLock == 0) {
    GameMode = 0;
    PlaySFX(98, 1.0f, 1.0f, 0.0f);
    ClickLock = 1;
  }
  if (StartLock == 0 && EitherPlayerHolds(SlotUp) && intextedit == 0) {
    StartLock = 1;
    GameMode = GameMode - 1;
    PlaySFX(98, 0.95f, 1.0f, 0.0f);
    if (GameMode == -1) GameMode = kModeCount - 1;
  }
  if (StartLock == 0 && EitherPlayerHolds(SlotDown) && intextedit == 0) {
    StartLock = 1;
    GameMode = GameMode + 1;
    PlaySFX(98, 1.05f, 1.0f, 0.0f);
    if (GameMode == kModeCount) GameMode = 0;
  }
}

}  // namespace cv
