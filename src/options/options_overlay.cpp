// The options overlay's frame step: it takes the mouse presses of the frame and slides the panel.
#include "options/options_overlay.h"

#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "platform/input.h"

namespace cv {

int OptionScreen = 0;
int optin = -300;

int Option() {
  mh1 = plat::MouseHit(1);
  mh2 = plat::MouseHit(2);
  if (OptionScreen == 1 && optin < 0) optin += 32;
  if (OptionScreen == 0 && optin > -300) optin -= 32;
  if (optin > -300) {
    DrawCount[LayerMain] = 0;
    DrawCount[LayerGlow] = 0;
  }
  return 0;
}

}  // namespace cv
