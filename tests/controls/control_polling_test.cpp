// Whether a control code, or a player's bound slot, is held: the keyboard range, codes that name
// nothing, axis sides around their rest values, hat directions and buttons of virtual sticks.
#include <algorithm>
#include <climits>
#include <vector>

#include "controls_fixture.h"

namespace cv {
namespace {

using test::ControlsTest;

TEST_F(ControlsTest, KeyboardCodesAreHeldOnlyFrom10To254) {
  struct Case {
    int code;
    int held_vk;  // the key held while the code is asked
    int expected;
  } cases[] = {
      {0, 0, 0},     {8, 8, 0},     {9, 9, 0},       {1, 1, 0},     {10, 10, 1},
      {13, 13, 1},   {90, 90, 1},   {90, 88, 0},     {254, 254, 1}, {255, 255, 0},
      {256, 255, 0}, {299, 255, 0}, {-1, 255, 0},    {-90, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    plat::FlushKeys();
    plat::InjectKey(c.held_vk, true);
    EXPECT_EQ(key(c.code), c.expected);
  }
}

TEST_F(ControlsTest, CodesOutsideTheStickRangeReadNoStick) {
  AttachSticks(1);
  // Every part of the stick is pushed and every stick table says "on", so only the range rule
  // keeps these codes unheld.
  for (int axis = 0; axis < 6; ++axis) plat::SetVirtualJoystickAxis(0, axis, 1.0f);
  for (int b = 0; b < 20; ++b) plat::SetVirtualJoystickButton(0, b, true);
  StickOn.fill(1);
  ASSERT_EQ(key(331), 1);
  for (int code : {500, 501, 530, 549, 999, 1030, -200, -170, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(key(code), 0);
  }
}

TEST_F(ControlsTest, StickCodesAreNotHeldWithoutAStickOrWithTheStickOff) {
  EXPECT_EQ(key(300), 0);  // nothing detected: StickOn[1] is 0
  AttachSticks(1);
  plat::SetVirtualJoystickAxis(0, test::kSdlY, -1.0f);
  plat::SetVirtualJoystickButton(0, 0, true);
  plat::SetVirtualJoystickHat(0, test::kHatUp);
  ASSERT_EQ(key(300), 1);
  ASSERT_EQ(key(330), 1);
  ASSERT_EQ(key(320), 1);
  StickOn[1] = 0;
  for (int code : {300, 330, 320}) EXPECT_EQ(key(code), 0) << code;
  // Stick 2 is absent: the same parts 50 higher read nothing.
  StickOn[1] = 1;
  for (int code : {350, 380, 370}) EXPECT_EQ(key(code), 0) << code;
}

TEST_F(ControlsTest, AnUnpluggedStickIsReleasedAndTheOthersKeepTheirBindings) {
  // Both sticks rest off centre, so a stick that read 0 once gone would seem pushed.
  plat::DetachAllVirtualJoysticks();
  for (int i = 0; i < 2; ++i) ASSERT_GE(plat::AttachVirtualJoystick(6, 20, 1), 0);
  plat::SetVirtualJoystickAxis(0, test::kSdlX, 0.5f);
  plat::SetVirtualJoystickAxis(1, test::kSdlX, -0.5f);
  DetectJoysticks();
  ASSERT_EQ(StickCount, 2);
  for (int code : {302, 303, 352, 353}) ASSERT_EQ(key(code), 0) << code;

  plat::SetVirtualJoystickButton(0, 3, true);
  plat::DetachVirtualJoystick(0);
  plat::PollSystem();
  // Stick 1 holds nothing, not even the side its axis would read without it.
  for (int code : {302, 303, 333}) EXPECT_EQ(key(code), 0) << code;
  EXPECT_EQ(GetKey(), 0);
  // Stick 2 still answers to its own codes and rest values.
  plat::SetVirtualJoystickAxis(1, test::kSdlX, -0.9f);
  EXPECT_EQ(key(352), 1);
  EXPECT_EQ(key(302), 0);
  EXPECT_EQ(GetKey(), 352);
  plat::SetVirtualJoystickAxis(1, test::kSdlX, -0.5f);
  plat::SetVirtualJoystickButton(1, 4, true);
  EXPECT_EQ(key(384), 1);
  EXPECT_EQ(GetKey(), 384);
}

// Each axis pushed in turn to both ends holds only its own side, and on the right stick.
TEST_F(ControlsTest, EachAxisHoldsItsOwnSides) {
  AttachSticks(2);
  const int sdl_axis_of_code_order[] = {test::kSdlY, test::kSdlX, test::kSdlZ,
                                        test::kSdlU, test::kSdlV, test::kSdlR};
  for (int k = 0; k < 6; ++k) {
    for (float push : {-1.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "axis " << k << " push " << push);
      plat::SetVirtualJoystickAxis(1, sdl_axis_of_code_order[k], push);
      const int held_code = 350 + 2 * k + (push > 0 ? 1 : 0);
      for (int code = 300; code < 412; ++code) {
        if (code % 50 >= 12) continue;
        EXPECT_EQ(key(code), code == held_code ? 1 : 0) << code;
      }
      EXPECT_EQ(GetKey(), held_code);
      plat::SetVirtualJoystickAxis(1, sdl_axis_of_code_order[k], 0.0f);
    }
  }
}

TEST_F(ControlsTest, AxisSidesCountFromTheRestValueStrictly) {
  AttachSticks(1);
  struct Case {
    float rest;
    float reading;
    int negative_held;  // code 302 (X-)
    int positive_held;  // code 303 (X+)
  } cases[] = {
      {0.1f, -0.25f, 1, 0}, {0.1f, -0.15f, 0, 0}, {0.1f, 0.45f, 0, 1},  {0.1f, 0.35f, 0, 0},
      {0.0f, 0.0f, 0, 0},   {0.9f, 0.5f, 1, 0},   {-0.9f, -0.5f, 0, 1},
      // Exactly 0.3 from rest (1.0 - 0.3 and -1.0 + 0.3 are exact in float): not held.
      {0.7f, 1.0f, 0, 0},   {-0.7f, -1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rest " << c.rest << " reading " << c.reading);
    StickX[1] = c.rest;
    plat::SetVirtualJoystickAxis(0, test::kSdlX, c.reading);
    EXPECT_EQ(key(302), c.negative_held);
    EXPECT_EQ(key(303), c.positive_held);
    const int picked = c.negative_held ? 302 : c.positive_held ? 303 : 0;
    EXPECT_EQ(GetKey(), picked);
  }
}

TEST_F(ControlsTest, HatDirectionsHoldTheirRanges) {
  AttachSticks(1);
  ASSERT_EQ(StickHat[1], 1);
  struct Case {
    int sdl_hat;
    std::vector<int> held;  // of 320 up, 325 right, 328 down, 323 left
    int picked;             // what GetKey makes of it: straight directions only
  } cases[] = {
      {test::kHatCentred, {}, 0},
      {test::kHatUp, {320}, 320},
      {test::kHatUp | test::kHatRight, {320, 325}, 0},
      {test::kHatRight, {325}, 325},
      {test::kHatDown | test::kHatRight, {325, 328}, 0},
      {test::kHatDown, {328}, 328},
      {test::kHatDown | test::kHatLeft, {328, 323}, 0},
      {test::kHatLeft, {323}, 323},
      {test::kHatUp | test::kHatLeft, {323, 320}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdl_hat);
    plat::SetVirtualJoystickHat(0, c.sdl_hat);
    for (int code : {320, 325, 328, 323}) {
      const bool expected = std::find(c.held.begin(), c.held.end(), code) != c.held.end();
      EXPECT_EQ(key(code), expected ? 1 : 0) << code;
    }
    EXPECT_EQ(GetKey(), c.picked);
  }
  // The parts between the hat's directions name nothing.
  plat::SetVirtualJoystickHat(0, test::kHatUp);
  for (int code : {321, 322, 324, 326, 327, 329}) EXPECT_EQ(key(code), 0) << code;
}

TEST_F(ControlsTest, AHatNotCentredAtStartUpNeverHolds) {
  ASSERT_GE(plat::AttachVirtualJoystick(6, 20, 1), 0);
  plat::SetVirtualJoystickHat(0, test::kHatUp);
  DetectJoysticks();
  ASSERT_EQ(StickHat[1], 0);
  for (int hat : {test::kHatUp, test::kHatRight, test::kHatDown, test::kHatLeft}) {
    plat::SetVirtualJoystickHat(0, hat);
    for (int code : {320, 325, 328, 323}) EXPECT_EQ(key(code), 0) << hat << " " << code;
    EXPECT_EQ(GetKey(), 0) << hat;
  }
}

TEST_F(ControlsTest, ButtonCodesTestButtons0To19) {
  AttachSticks(1);
  for (int b = 0; b < 20; ++b) plat::SetVirtualJoystickButton(0, b, true);
  for (int code = 330; code <= 349; ++code) EXPECT_EQ(key(code), 1) << code;
  for (int code = 312; code <= 319; ++code) EXPECT_EQ(key(code), 0) << code;
  for (int b = 0; b < 20; ++b) plat::SetVirtualJoystickButton(0, b, false);
  plat::SetVirtualJoystickButton(0, 19, true);
  EXPECT_EQ(key(349), 1);
  EXPECT_EQ(key(348), 0);
}

TEST_F(ControlsTest, PlayKeyReadsThePlayersBinding) {
  plat::InjectKey(90, true);  // Z: player 1's button 1 by default
  EXPECT_EQ(PlayKey(SlotButton1, 1), 1);
  EXPECT_EQ(PlayKey(SlotButton1, 2), 0);  // players 2 to 4 start unbound
  EXPECT_EQ(PlayKey(SlotButton2, 1), 0);
  KeyV[2 * 20 + SlotDown] = 90;
  EXPECT_EQ(PlayKey(SlotDown, 3), 1);
}

TEST_F(ControlsTest, PlayKeyOutsideThePlayersAndSlotsIsNeverHeld) {
  KeyV.fill(90);
  plat::InjectKey(90, true);
  ASSERT_EQ(PlayKey(0, 1), 1);
  ASSERT_EQ(PlayKey(19, 4), 1);
  // Each of these would land on another player's entry, the spare entries or outside the table.
  struct Case {
    int slot, player;
  } cases[] = {{20, 1}, {-1, 2}, {0, 5}, {0, 0}, {10, -1}, {0, INT_MAX}, {INT_MIN, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PlayKey(c.slot, c.player), 0) << c.slot << " " << c.player;
  }
}

}  // namespace
}  // namespace cv
