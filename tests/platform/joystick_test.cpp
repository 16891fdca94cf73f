// The joystick layer against SDL virtual joysticks: ports, scaled axes, the hat as a turn, buttons
// and their mask, and values that are fresh right after they change.
#include "platform/joystick.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/system.h"

namespace cv::plat {
namespace {

// Finds the SDL handle behind a port by way of its instance ID. SDL looks only among sticks that
// are already open, so a stick nobody has opened gives null. The port is used as SDL's device
// index, which holds only while no earlier stick has been removed.
SDL_Joystick* SdlStick(int port) {
  return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(port));
}

// The machine running the tests may have real sticks plugged in, so each test counts its ports
// from `real_sticks_` instead of from 0.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init());
    // Virtual sticks left by an earlier test must go, and their removal events be taken, before
    // the count below, or they would be counted as real.
    DetachAllVirtualJoysticks();
    PollSystem();
    real_sticks_ = JoyCount();
  }
  void TearDown() override {
    DetachAllVirtualJoysticks();
    PollSystem();
  }
  int Attach(int axes, int buttons, int hats) {
    const int port = AttachVirtualJoystick(axes, buttons, hats);
    // An ASSERT cannot be used in a function that returns a value, so after a failed attach the
    // test goes on with a negative port.
    EXPECT_GE(port, 0) << SDL_GetError();
    return port;
  }
  int real_sticks_ = 0;
};

TEST_F(JoystickTest, PortsWithoutAStickReadNothing) {
  // One port below the range, the first one past the last real stick, and two further out: with no
  // hardware these are -1, 0, 3 and 1000.
  for (int port : {-1, real_sticks_, real_sticks_ + 3, 1000}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(JoyName(port), "");
    EXPECT_EQ(JoyButtonCaps(port), 0);
    for (float axis : {JoyX(port), JoyY(port), JoyZ(port), JoyU(port), JoyV(port), JoyR(port)}) {
      EXPECT_EQ(axis, 0.0f);
    }
    // A missing hat cannot read 0, since 0 is a hat held up.
    EXPECT_EQ(JoyHat(port), -1.0f);
    EXPECT_FALSE(JoyDown(0, port));
  }
  EXPECT_EQ(AttachVirtualJoystick(-1, 2, 0), -1);
}

TEST_F(JoystickTest, SixAxesReadFromMinusOneToOne) {
  const int port = Attach(6, 0, 0);
  // Each axis gets a value of its own, so two axes swapped in the layer would show.
  const std::vector<float> set = {-1.0f, -0.5f, 0.0f, 0.25f, 0.75f, 1.0f};
  for (int axis = 0; axis < 6; ++axis) SetVirtualJoystickAxis(port, axis, set[axis]);
  // Read at once, with no event pump in between.
  const std::vector<float> read = {JoyX(port), JoyY(port), JoyZ(port),
                                   JoyU(port), JoyV(port), JoyR(port)};
  // SDL holds an axis as a 16-bit integer, so a step is about 0.00003 and 0.25 cannot be stored
  // exactly; the tolerance covers a few such steps.
  for (int axis = 0; axis < 6; ++axis) EXPECT_NEAR(read[axis], set[axis], 1e-4f) << "axis " << axis;

  // SDL's lowest raw value lies one step beyond -32767: still exactly -1.
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(SdlStick(port), 0, -32768), 0);
  SetVirtualJoystickAxis(port, 1, 7.0f);  // out of range values are clamped on the way in
  EXPECT_EQ(JoyX(port), -1.0f);
  EXPECT_EQ(JoyY(port), 1.0f);

  SetVirtualJoystickAxis(port, 0, 0.5f);
  PollSystem();
  EXPECT_NEAR(JoyX(port), 0.5f, 1e-4f);
}

TEST_F(JoystickTest, AxesTheStickLacksReadZero) {
  const int port = Attach(2, 0, 0);
  SetVirtualJoystickAxis(port, 0, 1.0f);
  SetVirtualJoystickAxis(port, 1, -1.0f);
  // The stick has axes 0 and 1 only; this write must neither show up as Z nor disturb the other
  // two.
  SetVirtualJoystickAxis(port, 2, 1.0f);
  EXPECT_EQ(JoyX(port), 1.0f);
  EXPECT_EQ(JoyY(port), -1.0f);
  for (float axis : {JoyZ(port), JoyU(port), JoyV(port), JoyR(port)}) EXPECT_EQ(axis, 0.0f);
}

TEST_F(JoystickTest, HatReadsAFractionOfAClockwiseTurnFromUp) {
  const int port = Attach(0, 0, 1);
  struct Case {
    int hat;
    float turn;
  };
  const Case cases[] = {
      {SDL_HAT_CENTERED, -1.0f},
      {SDL_HAT_UP, 0.0f},
      {SDL_HAT_RIGHTUP, 0.125f},
      {SDL_HAT_RIGHT, 0.25f},
      {SDL_HAT_RIGHTDOWN, 0.375f},
      {SDL_HAT_DOWN, 0.5f},
      {SDL_HAT_LEFTDOWN, 0.625f},
      {SDL_HAT_LEFT, 0.75f},
      {SDL_HAT_LEFTUP, 0.875f},
      // Opposite directions together cancel out instead of reading as a wrong direction.
      {SDL_HAT_UP | SDL_HAT_DOWN, -1.0f},
      {SDL_HAT_UP | SDL_HAT_DOWN | SDL_HAT_RIGHT, 0.25f},
      {SDL_HAT_LEFT | SDL_HAT_RIGHT | SDL_HAT_DOWN, 0.5f},
      {0x0F, -1.0f},
  };
  for (const Case& c : cases) {
    SetVirtualJoystickHat(port, c.hat);
    // Every turn is a multiple of 1/8, which a float holds exactly, so no tolerance is needed. Up,
    // down and right together: up and down cancel, right remains, and the turn is 0.25.
    EXPECT_EQ(JoyHat(port), c.turn) << "hat " << c.hat;
  }
  const int no_hat = Attach(2, 2, 0);
  EXPECT_EQ(JoyHat(no_hat), -1.0f);
}

TEST_F(JoystickTest, ButtonsReadByNumberAndShowInTheMask) {
  struct Case {
    int buttons;
    int mask;
  };
  // Button n is bit n, so 4 buttons give 0xF. From 31 buttons on the mask stays at 0x7FFFFFFF,
  // which keeps the int from going negative.
  const Case cases[] = {{0, 0},        {1, 0x1},         {4, 0xF},
                        {20, 0xFFFFF}, {31, 0x7FFFFFFF}, {40, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    const int port = Attach(0, c.buttons, 0);
    EXPECT_EQ(JoyButtonCaps(port), c.mask) << c.buttons << " buttons";
  }

  const int port = Attach(2, 40, 0);
  SetVirtualJoystickButton(port, 2, true);
  SetVirtualJoystickButton(port, 35, true);  // past the mask, still readable
  for (int button = 0; button < 40; ++button) {
    EXPECT_EQ(JoyDown(button, port), button == 2 || button == 35) << "button " << button;
  }
  SetVirtualJoystickButton(port, 2, false);
  EXPECT_FALSE(JoyDown(2, port));
  EXPECT_FALSE(JoyDown(-1, port));
  EXPECT_FALSE(JoyDown(40, port));
}

TEST_F(JoystickTest, FiveAttachedSticksAreAllListedAndReadApart) {
  std::vector<int> ports;
  for (int k = 0; k < 5; ++k) ports.push_back(Attach(6, 12, 1));
  PollSystem();
  ASSERT_EQ(JoyCount(), real_sticks_ + 5);
  for (int k = 0; k < 5; ++k) {
    // Ports follow the order of attaching, after the real sticks.
    EXPECT_EQ(ports[k], real_sticks_ + k);
    EXPECT_NE(JoyName(ports[k]), "");
    SetVirtualJoystickAxis(ports[k], 0, 0.1f * static_cast<float>(k + 1));
  }
  // The button and the hat are set on different sticks, so state leaking from one port to another
  // fails the checks below.
  SetVirtualJoystickButton(ports[4], 7, true);
  SetVirtualJoystickHat(ports[3], SDL_HAT_LEFT);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(JoyX(ports[k]), 0.1f * static_cast<float>(k + 1), 1e-4f);
    EXPECT_EQ(JoyDown(7, ports[k]), k == 4);
    EXPECT_EQ(JoyHat(ports[k]), k == 3 ? 0.75f : -1.0f);
  }
}

TEST_F(JoystickTest, DetachedSticksLeaveTheirPortsEmpty) {
  const int first = Attach(6, 4, 1);
  const int second = Attach(6, 4, 1);
  PollSystem();  // the arrival events open the sticks and keep them open
  // The ID is fetched while the stick is attached, because its port no longer leads to it after
  // the detach.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(second);
  EXPECT_NE(SDL_JoystickFromInstanceID(id), nullptr);

  // Held down through the detach, so that a stale state would show in the checks on `first` and on
  // the stick attached last.
  SetVirtualJoystickButton(first, 0, true);
  DetachAllVirtualJoysticks();
  PollSystem();
  EXPECT_EQ(JoyCount(), real_sticks_);
  // SDL finds open sticks only, so null here means the handle was closed as well.
  EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr);
  EXPECT_FALSE(JoyDown(0, first));
  EXPECT_EQ(JoyName(second), "");

  // The new stick takes over the first freed port, and must not inherit the button held there
  // before.
  EXPECT_EQ(Attach(1, 1, 0), real_sticks_);
  EXPECT_FALSE(JoyDown(0, real_sticks_));
}

TEST_F(JoystickTest, AnUnpluggedStickReadsReleasedAndTheOthersKeepTheirPorts) {
  const int first = Attach(6, 4, 1);
  const int second = Attach(6, 4, 1);
  ASSERT_EQ(JoyCount(), real_sticks_ + 2);
  // The two sticks differ in every value, so an answer taken from the wrong one is noticed.
  SetVirtualJoystickAxis(first, 0, -0.8f);
  SetVirtualJoystickButton(first, 1, true);
  SetVirtualJoystickHat(first, SDL_HAT_UP);
  SetVirtualJoystickAxis(second, 0, 0.6f);
  SetVirtualJoystickButton(second, 2, true);
  SetVirtualJoystickHat(second, SDL_HAT_RIGHT);
  const std::string second_name = JoyName(second);

  // The lower port is the one removed, since that is what shifts SDL's index for the stick after
  // it.
  DetachVirtualJoystick(first);
  for (int pass = 0; pass < 2; ++pass) {  // before and after the removal event is taken
    SCOPED_TRACE(pass);
    EXPECT_FALSE(JoyPresent(first));
    EXPECT_EQ(JoyX(first), 0.0f);
    EXPECT_FALSE(JoyDown(1, first));
    EXPECT_EQ(JoyHat(first), -1.0f);
    EXPECT_EQ(JoyButtonCaps(first), 0);
    // SDL's device indexes moved down; the second stick still answers on its own port.
    EXPECT_TRUE(JoyPresent(second));
    EXPECT_NEAR(JoyX(second), 0.6f, 1e-4f);
    EXPECT_TRUE(JoyDown(2, second));
    // Button 1 was held on the first stick only.
    EXPECT_FALSE(JoyDown(1, second));
    EXPECT_EQ(JoyHat(second), 0.25f);
    EXPECT_EQ(JoyName(second), second_name);
    // Polling at the end of the pass leaves the first pass to run with the removal event still
    // waiting.
    PollSystem();
  }
}

}  // namespace
}  // namespace cv::plat
