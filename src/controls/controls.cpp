// The binding table and the joystick tables.
#include "controls/controls.h"

#include "platform/joystick.h"
#include "platform/key_codes.h"

namespace cv {

// Both routines clear their tables before filling them, so a repeated call keeps nothing from an
// earlier one.
std::array<int, 101> KeyV{};
int StickCount = 0;
std::array<std::string, 5> Stick;
std::array<int, 5> StickBut{};
std::array<float, 5> StickX{}, StickY{}, StickZ{}, StickU{}, StickV{}, StickR{};
std::array<int, 5> StickHat{};
std::array<int, 5> StickOn{};

void SetDefaultBindings() {
  // Players 2 to 4 (elements 20 to 79) are left with 0 in every slot.
  KeyV.fill(0);
  KeyV[SlotUp] = plat::kKeyUp;
  KeyV[SlotLeft] = plat::kKeyLeft;
  KeyV[SlotRight] = plat::kKeyRight;
  KeyV[SlotDown] = plat::kKeyDown;
  KeyV[SlotButton1] = 'Z';
  KeyV[SlotButton2] = 'X';
  KeyV[SlotButton3] = 'C';
  KeyV[SlotButton4] = 'V';
}

void DetectJoysticks() {
  Stick.fill("");
  StickBut.fill(0);
  for (auto* axis : {&StickX, &StickY, &StickZ, &StickU, &StickV, &StickR}) axis->fill(0.0f);
  StickHat.fill(0);
  StickOn.fill(0);

  StickCount = plat::JoyCount();
  // Sticks beyond the fourth are dropped, as element 4 is the last in each table.
  if (StickCount > 4) StickCount = 4;
  if (StickCount < 0) StickCount = 0;
  for (int n = 1; n <= StickCount; ++n) {
    const int port = n - 1;
    StickBut[n] = plat::JoyButtonCaps(port);
    Stick[n] = plat::JoyName(port);
    // The value sampled here becomes the rest: at 0.5, a later reading must pass 0.8 or fall below
    // 0.2 to count.
    StickX[n] = plat::JoyX(port);
    StickY[n] = plat::JoyY(port);
    StickZ[n] = plat::JoyZ(port);
    StickU[n] = plat::JoyU(port);
    StickV[n] = plat::JoyV(port);
    StickR[n] = plat::JoyR(port);
    StickOn[n] = 1;
    // Set only when the hat reads exactly -1 at this moment.
    if (plat::JoyHat(port) == -1.0f) StickHat[n] = 1;
  }
}

}  // namespace cv
