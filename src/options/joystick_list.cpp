// The overlay's joystick list under the sliders: one name per joystick, yellow while its first
// button is held, faint while switched off; a click on a name switches that joystick for this run.
#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/utilities.h"
#include "options/options_overlay.h"
#include "options/options_sections.h"
#include "platform/draw.h"
#include "platform/joystick.h"

namespace cv {

void JoystickList() {
  const int x = VScrw - 280;
  int y = 230;
  const int count = StickCount < 4 ? StickCount : 4;
  for (int n = 1; n <= count; ++n) {
    const size_t i = static_cast<size_t>(n);
    SetCol(80, 255, 80, 1);
    if (plat::JoyDown(0, n - 1)) SetCol(255, 255, 80, 1);
    if (StickOn[i] == 0) plat::SetAlpha(0.2f);
    const int w = plat::TextWidth(Stick[i]);
    if (Mousein(x, optin + y, w, 14) != 0 && mh1 != 0) {
      mh1 = 0;  // one click switches one joystick
      StickOn[i] = 1 - StickOn[i];
    }
    Text(x, optin + y, Stick[i], 0, 0);
    y += 15;
  }
}

}  // namespace cv
