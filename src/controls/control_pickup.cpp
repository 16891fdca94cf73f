// Picking up the control that is held now.
#include "controls/controls.h"

#include "platform/input.h"

namespace cv {

int GetKey() {
  constexpr int kF11 = 122, kF12 = 123;
  if (plat::KeyDown(kF11) || plat::KeyDown(kF12)) return 0;
  for (int code = 1; code <= 255; ++code) {
    if (plat::KeyDown(code)) return code;
  }
  return 0;
}

}  // namespace cv
