// Picking up the control that is held now, for a new binding or for "any key": keys first, then
// the enabled sticks in order, each in a fixed order of axes, hat and buttons.
#include <algorithm>

#include "controls/controls.h"
#include "controls/stick_reading.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/key_codes.h"

namespace cv {

namespace {

constexpr int kLastPickedButton = 18;

// The control code held on stick s (1 to 4), 0 when none of it is.
int StickPickUp(int s) {
  const int base = 250 + 50 * s;
  const int port = s - 1;
  for (int k = 0; k < stick_reading::kAxisCount; ++k) {
    const float reading = stick_reading::Reading(port, k);
    const float rest = stick_reading::Rest(s, k);
    if (stick_reading::BelowRest(reading, rest)) return base + 2 * k;
    if (stick_reading::AboveRest(reading, rest)) return base + 2 * k + 1;
  }
  if (StickHat[static_cast<size_t>(s)] == 1) {
    // Only a straight direction is picked up: a diagonal would bind half of what it holds.
    const float h = plat::JoyHat(port);
    if (h == 0.0f) return base + stick_reading::kHatUp;
    if (h == 0.25f) return base + stick_reading::kHatRight;
    if (h == 0.5f) return base + stick_reading::kHatDown;
    if (h == 0.75f) return base + stick_reading::kHatLeft;
  }
  if (StickBut[static_cast<size_t>(s)] > 0) {
    for (int button = 0; button <= kLastPickedButton; ++button) {
      if (plat::JoyDown(button, port)) return base + stick_reading::kFirstButton + button;
    }
  }
  return 0;
}

}  // namespace

int GetStickKey() {
  const int sticks = std::clamp(StickCount, 0, 4);
  for (int s = 1; s <= sticks; ++s) {
    if (StickOn[static_cast<size_t>(s)] == 0 || !plat::JoyPresent(s - 1)) continue;
    if (const int code = StickPickUp(s); code != 0) return code;
  }
  return 0;
}

int GetKey() {
  // The frame service owns F11 and F12; nothing held together with them counts.
  if (plat::KeyDown(plat::kKeyF11) || plat::KeyDown(plat::kKeyF12)) return 0;
  for (int code = 1; code <= 255; ++code) {
    if (plat::KeyDown(code)) return code;
  }
  return GetStickKey();
}

}  // namespace cv
