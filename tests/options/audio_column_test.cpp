// The audio column: the driver choice among the first six drivers, the restart note, and the
// volume sliders with their snapping at both ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "options/options_overlay.h"
#include "overlay_fixture.h"
#include "platform/input.h"

namespace cv {
namespace {

using test::OverlayTest;

// The audio column of the 1280-wide canvas, and the "Master Volume" slider on the shown panel.
constexpr int kColumnX = 1000, kMasterY = 90;

TEST_F(OverlayTest, AudioDriverCyclesAmongTheFirstSix) {
  const std::vector<std::string> saved = AuxDrivers;
  AuxDrivers.clear();
  for (int k = 0; k < 8; ++k) AuxDrivers.push_back("Driver " + std::to_string(k));
  Options[OptAudioDriver] = 7;
  OpenPanel();
  MoveTo(kColumnX + 11, 56);
  // A value past the sixth shows the first driver's caption with its own cell.
  EXPECT_NE(test::FindText(Log(), "Audio Driver"), nullptr);
  EXPECT_NE(test::FindText(Log(), "Driver 0"), nullptr);
  EXPECT_EQ(CellsDrawn(31).size(), 1u);
  EXPECT_NE(test::FindText(Log(), "Changes require a Restart"), nullptr);
  for (int expect : {2, 3, 4, 5, 0, 1}) {
    Click();
    Frame();
    EXPECT_EQ(Options[OptAudioDriver], expect);
  }
  Frame();
  EXPECT_NE(test::FindText(Log(), "Driver 1"), nullptr);
  EXPECT_EQ(CellsDrawn(25).size(), 1u);
  AuxDrivers = saved;
}

TEST_F(OverlayTest, DraggedVolumesSnapAtTheEnds) {
  OpenPanel();
  struct Case {
    int mx;
    int stored;
    const char* text;  // this frame's unsnapped value
  } cases[] = {{kColumnX + 1, 0, "Master Volume : 3"},
               {kColumnX + 6, 8, "Master Volume : 8"},
               {kColumnX + 48, 50, "Master Volume : 50"},
               {kColumnX + 92, 94, "Master Volume : 94"},
               {kColumnX + 94, 100, "Master Volume : 96"}};
  for (const Case& c : cases) {
    Options[OptMaster] = 40;
    MoveTo(c.mx, kMasterY + 10);
    plat::InjectMouseButton(1, true);
    Frame();
    plat::InjectMouseButton(1, false);
    EXPECT_EQ(Options[OptMaster], c.stored) << c.mx;
    EXPECT_NE(test::FindText(Log(), c.text), nullptr) << c.mx;
    EXPECT_EQ(Options[OptSound], 50) << "the slider below is not dragged";
  }
  // Button 2 held does not drag.
  plat::InjectMouseButton(2, true);
  Frame();
  plat::InjectMouseButton(2, false);
  EXPECT_EQ(Options[OptMaster], 100);
}

TEST_F(OverlayTest, StoredVolumesOutsideTheRangeSnapOnceShown) {
  Options[OptMaster] = 150;
  Options[OptSound] = 3;
  Options[OptMusic] = 2147483647;  // any number comes in from the settings file
  Frame();
  EXPECT_EQ(Options[OptMaster], 150) << "hidden: nothing runs";
  test::OverlayTest::PressKey(test::kTab);
  Frame();
  EXPECT_EQ(Options[OptMaster], 100);
  EXPECT_EQ(Options[OptSound], 0);
  EXPECT_EQ(Options[OptMusic], 100);
}

TEST_F(OverlayTest, SliderDragBoxIsStrictAndTheKnobFollowsTheValue) {
  OpenPanel();
  plat::InjectMouseButton(1, true);
  struct Case {
    int mx, my;
    int expect;
  } cases[] = {{kColumnX - 2, 100, 40}, {kColumnX - 1, 100, 1},  {kColumnX + 97, 100, 99},
               {kColumnX + 98, 100, 40}, {kColumnX + 30, 86, 40}, {kColumnX + 30, 87, 32},
               {kColumnX + 30, 110, 40}};
  for (const Case& c : cases) {
    mx = c.mx;
    my = c.my;
    EXPECT_EQ(OptionSlider(40, kColumnX, kMasterY, "Master Volume"), c.expect)
        << c.mx << "," << c.my;
  }
  plat::InjectMouseButton(1, false);

  // Not dragged: the value as given, the knob's top-left corner at (x + value - 9, y).
  Frame();
  // The direct calls above drew into the same frame's log: the frame's own three come last.
  const auto knobs = CellsDrawn(23);
  ASSERT_GE(knobs.size(), 3u);
  const auto& knob = knobs[knobs.size() - 3];
  const int master = Options[OptMaster];
  EXPECT_FLOAT_EQ(knob.x, kColumnX + master - 9 + 8.0f);
  EXPECT_FLOAT_EQ(knob.y, kMasterY + 12.0f);
  const auto* label = test::FindText(Log(), "Master Volume : " + std::to_string(master));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->x, kColumnX);
  EXPECT_EQ(label->y, kMasterY + 20);
}

}  // namespace
}  // namespace cv
