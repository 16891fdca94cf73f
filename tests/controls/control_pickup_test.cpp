// Picking up a control: which of several held controls wins, the hot keys that block it, and
// the stick parts that are never picked up.
#include <vector>

#include "controls_fixture.h"

namespace cv {
namespace {

using test::ControlsTest;

constexpr int kA = 65, kZ = 90, kF11 = 122, kF12 = 123;

TEST_F(ControlsTest, NothingHeldPicksUpNothing) {
  EXPECT_EQ(GetKey(), 0);
  AttachSticks(2);
  EXPECT_EQ(GetKey(), 0);
}

TEST_F(ControlsTest, KeysBeatSticksAndTheHotKeysBlockEverything) {
  AttachSticks(1);
  struct Case {
    std::vector<int> keys;
    bool button_down;
    int expected;
  } cases[] = {
      {{kA, kZ}, false, kA},
      {{kZ}, false, kZ},
      {{kA}, true, kA},
      {{}, true, 330},
      {{1}, false, 1},        // the whole keyboard range 1 to 255 is picked up,
      {{9}, false, 9},        // also the codes that are never held
      {{255}, false, 255},
      {{kF12, kA}, false, 0},
      {{kF11, kA}, false, 0},
      {{kF11}, true, 0},
      {{kF12}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first key " << (c.keys.empty() ? 0 : c.keys[0])
                                    << " button " << c.button_down);
    plat::FlushKeys();
    for (int vk : c.keys) plat::InjectKey(vk, true);
    plat::SetVirtualJoystickButton(0, 0, c.button_down);
    EXPECT_EQ(GetKey(), c.expected);
  }
}

TEST_F(ControlsTest, OnOneStickAxesBeatTheHatAndTheHatBeatsButtons) {
  AttachSticks(1);
  plat::SetVirtualJoystickAxis(0, test::kSdlY, 1.0f);   // Y+ : 301
  plat::SetVirtualJoystickAxis(0, test::kSdlX, -1.0f);  // X- : 302
  plat::SetVirtualJoystickHat(0, test::kHatLeft);       // 323
  plat::SetVirtualJoystickButton(0, 4, true);           // 334
  plat::SetVirtualJoystickButton(0, 2, true);           // 332
  EXPECT_EQ(GetKey(), 301);
  plat::SetVirtualJoystickAxis(0, test::kSdlY, 0.0f);
  EXPECT_EQ(GetKey(), 302);
  plat::SetVirtualJoystickAxis(0, test::kSdlX, 0.0f);
  EXPECT_EQ(GetKey(), 323);
  // A diagonal is skipped, and the buttons are looked at next: the lowest one wins.
  plat::SetVirtualJoystickHat(0, test::kHatUp | test::kHatRight);
  EXPECT_EQ(GetKey(), 332);
}

TEST_F(ControlsTest, SticksAreVisitedInOrderSkippingThoseSwitchedOff) {
  AttachSticks(2);
  plat::SetVirtualJoystickButton(0, 5, true);  // stick 1: 335
  plat::SetVirtualJoystickButton(1, 0, true);  // stick 2: 380
  EXPECT_EQ(GetKey(), 335);
  StickOn[1] = 0;
  EXPECT_EQ(GetKey(), 380);
  StickOn[2] = 0;
  EXPECT_EQ(GetKey(), 0);
}

TEST_F(ControlsTest, ButtonsFrom19OnAndSticksWithoutButtonsAreNotPickedUp) {
  AttachSticks(1);
  plat::SetVirtualJoystickButton(0, 19, true);
  EXPECT_EQ(key(349), 1);
  EXPECT_EQ(GetKey(), 0);
  plat::SetVirtualJoystickButton(0, 18, true);
  EXPECT_EQ(GetKey(), 348);
  StickBut[1] = 0;
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(key(348), 1);  // holding a bound button does not ask for the mask
}

TEST_F(ControlsTest, StickCountBeyondTheTablesIsNotFollowed) {
  AttachSticks(1);
  plat::SetVirtualJoystickButton(0, 0, true);
  StickCount = 9;
  EXPECT_EQ(GetKey(), 330);
  StickOn[1] = 0;
  EXPECT_EQ(GetKey(), 0);
}

}  // namespace
}  // namespace cv
