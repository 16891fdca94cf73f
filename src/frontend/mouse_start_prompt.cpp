// The start prompt for mouse input: "Click Here to Start", white under the pointer, and a game
// when mouse button 1 is held over it. Nothing sets mouse input on, so it is present but idle.
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "options/options_overlay.h"
#include "platform/draw.h"
#include "platform/input.h"

namespace cv {

void MouseStartPrompt() {
  if (MouseInput != 1) return;
  SetCol(255, 150, 150, 1);
  const int anchor_x = (VScrw - PanelWidth) / 2;
  const int anchor_y = VScrh / 2 + (800 - 25 * SlideIn);
  if (Mousein(anchor_x - 200, anchor_y - 40, 400, 80) == 1) {
    SetCol(255, 255, 255, 1);
    if (StartDown == 1 && StartLock == 0 && optin < -250 && intextedit == 0) StartGame(false);
  }
  // Placed again: after a game SlideIn is back at 0.
  plat::SetFont(Font[7]);
  Text((VScrw - PanelWidth) / 2, VScrh / 2 + (800 - 25 * SlideIn), "Click Here to Start", 1, 1);
  StartDown = plat::MouseDown(1) ? 1 : 0;
  if (StartDown == 0) StartLock = 0;
}

}  // namespace cv
