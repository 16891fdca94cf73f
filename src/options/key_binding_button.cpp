// The overlay's key-binding button: the control bound to one slot of one player, lit while the
// pointer is over it or the control is held. Over it, on the fully shown panel, whatever control
// is down becomes the binding (Tab and codes below it excepted) and Backspace clears it, with no
// waiting state.
#include <string>

#include "controls/controls.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "options/options_overlay.h"
#include "platform/key_codes.h"

namespace cv {

namespace {

constexpr int kSize = 48;

}  // namespace

void ControlButton(int index, int x, int y) {
  int& binding = KeyV.at(static_cast<size_t>(index));
  const int at_entry = binding;
  int lit = 0;

  // Only the fully shown panel takes a control: during the slide a held key is not bound.
  if (Mousein(x, y, kSize, kSize) != 0 && optin >= 0) {
    lit = 1;
    const int code = GetKey();
    // Tab opens and closes the overlay and no control code below 10 is ever held, so a binding of
    // it would be dead: it is refused like codes 1 to 8.
    if (code > plat::kKeyTab) {
      binding = code;
    } else if (code == plat::kKeyBackspace) {
      binding = 0;
    }
  }
  if (key(binding) != 0) lit = 1;

  // The kind of icon comes from the binding at entry, the name from the binding now: for one
  // frame after a change the old kind is drawn with the new name.
  int cell = -1;
  bool centred = true;
  std::string text;
  if (at_entry == 0 || at_entry == plat::kKeyTab) {
    // An old settings file may still hold Tab; it is kept as written but shown as what it is.
    cell = 3;
    text = "?!";
  } else if (at_entry > plat::kKeyTab && at_entry <= 254) {
    cell = 3;
    text = KeyName(binding);
  } else if (at_entry >= 300) {
    const int part = at_entry % 50;
    if (part <= 11) {
      cell = 9;
      centred = false;
    } else if (part >= 20 && part <= 29) {
      cell = 8;
      centred = false;
    } else if (part >= 30) {
      cell = 10;
    }
    text = KeyName(binding);
  }
  if (cell < 0) return;

  SetSize(3);
  GlowImg(CommonIcons, x, y, cell, CommonIconsF, 1.1f, static_cast<float>(lit));
  SetSize(1);
  if (centred) {
    Text(x + kSize / 2, y + kSize / 2, text, 1, 1);
  } else {
    Text(x, y, text, 1, 1);
  }
}

}  // namespace cv
