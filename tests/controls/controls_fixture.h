// A clean input state for the control tests: no key held, the default bindings, and virtual
// sticks (six axes, twenty buttons, one hat) detected the way start-up detects them.
#pragma once

#include <gtest/gtest.h>

#include "controls/controls.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/system.h"

namespace cv::test {

// SDL hat values.
inline constexpr int kHatCentred = 0, kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;
// SDL axis numbers as the platform layer reads them.
inline constexpr int kSdlX = 0, kSdlY = 1, kSdlZ = 2, kSdlU = 3, kSdlV = 4, kSdlR = 5;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::Init());
    plat::DetachAllVirtualJoysticks();
    plat::FlushKeys();
    SetDefaultBindings();
    DetectJoysticks();
  }
  void TearDown() override {
    plat::FlushKeys();
    plat::DetachAllVirtualJoysticks();
    DetectJoysticks();
  }
  // Attaches count sticks at rest and detects them; their ports are 0 to count - 1.
  void AttachSticks(int count) {
    for (int i = 0; i < count; ++i) ASSERT_GE(plat::AttachVirtualJoystick(6, 20, 1), 0);
    DetectJoysticks();
    ASSERT_EQ(StickCount, count);
  }
};

}  // namespace cv::test
