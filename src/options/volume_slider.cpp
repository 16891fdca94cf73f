// The overlay's volume slider: a stretched two-part track with a knob; holding the left mouse
// button over it sets the value to the pointer's place. It neither stores nor clamps the value.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "options/options_overlay.h"
#include "platform/input.h"

namespace cv {

namespace {

// A settings file can bring in any volume; the knob of a huge one is placed far off the canvas
// without overflowing.
int KnobX(int x, int value) {
  const int64_t at = static_cast<int64_t>(x) + value - 9;
  return static_cast<int>(std::clamp<int64_t>(at, INT32_MIN / 2, INT32_MAX / 2));
}

}  // namespace

int OptionSlider(int value, int x, int y, const std::string& label) {
  const int knob_x = KnobX(x, value);

  SetCol(80, 255, 80);
  SetSize(3.1f, 1.5f);
  drawimg(CommonIcons, x - 2, y, 21, LayerMain);
  drawimg(CommonIcons, x + 48, y, 22, LayerMain);
  SetCol(255, 80, 80);
  SetSize(1, 1.5f);
  drawimg(CommonIcons, knob_x, y, 23, LayerMain);
  SetCol(80, 180, 255);

  // A held button drags, no press inside the box needed; the strict box keeps the result 1..99.
  if (Mousein(x - 2, y - 4, 100, 24) != 0 && plat::MouseDown(1)) value = mx - (x - 2);

  SetSize(1);
  Text(x, y + 20, label + " : " + std::to_string(value), 0, 0);
  return value;
}

}  // namespace cv
