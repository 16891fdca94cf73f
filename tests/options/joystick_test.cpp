// Joysticks in the overlay: the list that switches them for the run, and binding their controls
// with the key-binding buttons. Two virtual joysticks are attached before start-up detects them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/controls.h"
#include "engine/shared_assets.h"
#include "overlay_fixture.h"
#include "platform/joystick.h"
#include "platform/system.h"

namespace cv {
namespace {

// The joystick list of the 1280-wide canvas on the shown panel: one line per stick from y 250.
constexpr int kListX = 1000, kFirstLineY = 250;
constexpr int kSdlAxisX = 0;

class JoystickOverlayTest : public test::OverlayTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::Init());
    plat::DetachAllVirtualJoysticks();
    for (int i = 0; i < 2; ++i) ASSERT_GE(plat::AttachVirtualJoystick(6, 20, 1), 0);
    test::OverlayTest::SetUp();
    ASSERT_EQ(StickCount, 2);
    OpenPanel();
  }
  void TearDown() override {
    test::OverlayTest::TearDown();
    plat::DetachAllVirtualJoysticks();
  }
  // The text record of joystick n's line in the last frame.
  const plat::DrawRecord* Line(int n) const {
    for (const auto& r : Log()) {
      if (r.kind == plat::DrawKind::Text && r.text == Stick[static_cast<size_t>(n)] &&
          r.y == kFirstLineY + 15 * (n - 1)) {
        return &r;
      }
    }
    return nullptr;
  }
};

TEST_F(JoystickOverlayTest, ClickOnANameSwitchesThatJoystick) {
  ASSERT_FALSE(Stick[1].empty());
  ClickAt(kListX + 4, kFirstLineY + 6);
  EXPECT_EQ(StickOn[1], 0);
  EXPECT_EQ(StickOn[2], 1) << "one click switches one joystick";
  Frame();
  ASSERT_NE(Line(1), nullptr);
  ASSERT_NE(Line(2), nullptr);
  EXPECT_FLOAT_EQ(Line(1)->alpha, 0.2f);
  EXPECT_FLOAT_EQ(Line(2)->alpha, 1.0f) << "a switched-off stick does not dim the next";
  EXPECT_EQ(Line(1)->g, 255);

  // Button 0 held turns its name yellow, switched on or off.
  plat::SetVirtualJoystickButton(0, 0, true);
  Frame();
  EXPECT_EQ(Line(1)->b, 80);
  EXPECT_EQ(Line(1)->r, 255);
  EXPECT_EQ(Line(2)->r, 80);
  plat::SetVirtualJoystickButton(0, 0, false);

  Click();
  Frame();
  EXPECT_EQ(StickOn[1], 1);
  ClickAt(kListX + 4, kFirstLineY + 15 + 5);
  EXPECT_EQ(StickOn[2], 0);
}

TEST_F(JoystickOverlayTest, ButtonsTakeJoystickControls) {
  // Player 1's up button at (300, 30): a pad button, then an axis side of stick 1.
  MoveTo(320, 51);
  struct Case {
    int code;        // 250 + 50 x stick + part
    const char* name;
    bool centred;    // a button's name sits on the centre, an axis's on the top-left corner
    int cell;
  } cases[] = {{300 + 33, "3", true, 10}, {300 + 3, "X+", false, 9}};
  for (const Case& c : cases) {
    if (c.cell == 10) plat::SetVirtualJoystickButton(0, 3, true);
    if (c.cell == 9) plat::SetVirtualJoystickAxis(0, kSdlAxisX, 1.0f);
    Frame();
    plat::SetVirtualJoystickButton(0, 3, false);
    plat::SetVirtualJoystickAxis(0, kSdlAxisX, 0.0f);
    EXPECT_EQ(KeyV[0], c.code) << c.name;
    MoveTo(700, 700);
    const auto names = TextsNamed(c.name);
    ASSERT_FALSE(names.empty()) << c.name;
    const int cx = c.centred ? 324 : 300, cy = c.centred ? 54 : 30;
    EXPECT_LE(std::abs(names[0].x + names[0].w / 2 - cx), 1) << c.name;
    EXPECT_LE(std::abs(names[0].y + names[0].h / 2 - cy), 1) << c.name;
    EXPECT_FALSE(CellsDrawn(c.cell).empty()) << c.name;
    MoveTo(320, 51);
  }
}

}  // namespace
}  // namespace cv
