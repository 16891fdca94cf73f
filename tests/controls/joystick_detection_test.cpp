// Start-up's joystick detection: at most four sticks, their rest values and hat state as found.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "platform/joystick.h"
#include "platform/system.h"

namespace cv {
namespace {

class JoystickDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Init();
    plat::DetachAllVirtualJoysticks();
  }
  void TearDown() override { plat::DetachAllVirtualJoysticks(); }
};

TEST_F(JoystickDetectionTest, NoSticks) {
  DetectJoysticks();
  EXPECT_EQ(StickCount, 0);
  EXPECT_EQ(StickOn[1], 0);
  EXPECT_EQ(Stick[1], "");
}

TEST_F(JoystickDetectionTest, FiveSticksGiveFourAndTheirStartState) {
  for (int i = 0; i < 5; ++i) ASSERT_GE(plat::AttachVirtualJoystick(6, 4, 1), 0);
  plat::SetVirtualJoystickAxis(1, 0, 1.0f);  // held at start-up: that is its rest
  plat::SetVirtualJoystickHat(2, 1);         // hat held up at start-up
  DetectJoysticks();
  EXPECT_EQ(StickCount, 4);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(StickOn[static_cast<size_t>(n)], 1) << n;
    EXPECT_EQ(StickBut[static_cast<size_t>(n)], 0xF) << n;
    EXPECT_FALSE(Stick[static_cast<size_t>(n)].empty()) << n;
  }
  EXPECT_FLOAT_EQ(StickX[2], 1.0f);
  EXPECT_FLOAT_EQ(StickX[1], 0.0f);
  EXPECT_EQ(StickHat[1], 1);
  EXPECT_EQ(StickHat[3], 0);
  EXPECT_EQ(StickOn[0], 0);
}

}  // namespace
}  // namespace cv
