// The overlay as a whole: the slide on Tab, the panel, the "Graphics" column and "Apply".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/display_mode.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "options/options_overlay.h"
#include "overlay_fixture.h"
#include "platform/input.h"

namespace cv {
namespace {

using plat::DrawKind;
using test::GameFolder;
using test::OverlayTest;
using test::kTab;

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

const plat::DrawRecord* LowerEdge(const std::vector<plat::DrawRecord>& log) {
  for (const auto& r : log) {
    if (r.kind == DrawKind::Rect && r.h == 2 && r.r == 180 && r.g == 255) return &r;
  }
  return nullptr;
}

TEST_F(OverlayTest, SlidesInAndOutInTenFramesOfThirtyTwo) {
  Frame();
  EXPECT_EQ(test::FindText(Log(), "Graphics"), nullptr) << "hidden: nothing drawn";

  PressKey(kTab);
  for (int k = 1; k <= 10; ++k) {
    Frame();
    EXPECT_EQ(optin, -300 + 32 * k);
    const auto* edge = LowerEdge(Log());
    ASSERT_NE(edge, nullptr) << k;
    EXPECT_EQ(edge->y, optin + 298);
    const auto* heading = test::FindText(Log(), "Graphics");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->y, optin + 4);
  }
  Frame();
  EXPECT_EQ(optin, 20) << "fully shown: no movement";
  // Panel: a multiply of the whole width down to optin + 300, then the veil and the edge.
  ASSERT_GE(Log().size(), 3u);
  const auto* panel = &Log().front();
  for (const auto& r : Log()) {
    if (r.kind == DrawKind::Rect) {
      panel = &r;
      break;
    }
  }
  EXPECT_EQ(panel->blend, plat::BlendMode::Shade);
  EXPECT_EQ(panel->w, VScrw);
  EXPECT_EQ(panel->h, 320);

  PressKey(kTab);
  for (int k = 1; k <= 10; ++k) {
    Frame();
    EXPECT_EQ(optin, 20 - 32 * k);
    EXPECT_EQ(test::FindText(Log(), "Graphics") != nullptr, k < 10) << k;
  }

  // Tab in mid-slide turns it round from where it is.
  PressKey(kTab);
  Frames(3);
  PressKey(kTab);
  Frame();
  EXPECT_EQ(optin, -300 + 32 * 2);
}

TEST_F(OverlayTest, PanelIconsShowWhateverTheScreenBeneathSpent) {
  Options[OptESS] = 0;
  OpenPanel();
  CLS3d(1);
  DrawCount[LayerMain] = DrawMax[LayerMain];
  DrawCount[LayerGlow] = DrawMax[LayerGlow];
  fps(60, 1, 1);
  EXPECT_EQ(CellsDrawn(13).size(), 1u) << "window/full-screen icon";
  EXPECT_EQ(CellsDrawn(3).size(), 32u) << "key-binding buttons";
}

TEST_F(OverlayTest, WindowAndSlowSystemButtonsToggleOnClick) {
  OpenPanel();
  struct Case {
    int slot;
    int cx, cy;  // inside the button on the shown panel
    const char* off_caption;
    const char* on_caption;
    int off_cell;
  } cases[] = {{OptFullscreen, 30, 60, "Windowed", "Fullscreen", 13},
               {OptESS, 30, 180, "Draw all Frames", "Frameskip", 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off_caption);
    Options[c.slot] = 0;
    MoveTo(c.cx, c.cy);
    EXPECT_NE(test::FindText(Log(), c.off_caption), nullptr);
    Click();
    Frame();
    EXPECT_EQ(Options[c.slot], 1);
    Frames(2);  // slow-system mode draws every second frame only
    EXPECT_NE(test::FindText(Log(), c.on_caption), nullptr);
    Click();
    Frame();
    EXPECT_EQ(Options[c.slot], 0);
    Frame();
    // Hovered: the icon of the value, glowing.
    EXPECT_EQ(CellsDrawn(c.off_cell).size(), 1u);
    ASSERT_NE(test::FindText(Log(), c.off_caption), nullptr);
  }
  // Two lines of the slow-system caption: the hover width is that of its first line only.
  Options[OptESS] = 1;
  Frame();
  if (test::FindText(Log(), "Frameskip") == nullptr) Frame();  // a frame that is drawn
  const auto* first = test::FindText(Log(), "Frameskip");
  const auto* second = test::FindText(Log(), "Slow System");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_GT(second->w, first->w + 6);
  // A few units beside the first line, at a canvas x that some window pixel maps to.
  const auto reachable = [](int c) {
    for (int px = 0; px <= MyScrw; ++px)
      if (static_cast<int>(static_cast<float>(px) * static_cast<float>(VScrw) / static_cast<float>(MyScrw)) == c)
        return true;
    return false;
  };
  int beside = 20 + 38 + static_cast<int>(first->w) + 3;
  while (!reachable(beside)) ++beside;
  MoveTo(beside, 190);
  Click();
  Frame();
  EXPECT_EQ(Options[OptESS], 1) << "a click beside the first line is outside";
  Options[OptESS] = 0;
}

class ResolutionTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    MostResses = 3;
    const int w[] = {640, 1280, 1600}, h[] = {480, 720, 1200};
    for (int i = 0; i < 3; ++i) {
      ResolutionW[static_cast<size_t>(i + 1)] = w[i];
      ResolutionH[static_cast<size_t>(i + 1)] = h[i];
    }
    Options[OptResolution] = 1;
    OpenPanel();
  }
  std::string SizeText() const {
    return std::to_string(Options[OptWidth]) + "x" + std::to_string(Options[OptHeight]);
  }
};

TEST_F(ResolutionTest, ArrowsAndClicksStepWithWrap) {
  MoveTo(150, 140);  // in the 200 by 70 area, right of the button
  struct Step {
    int vk;      // 0: a click of the mouse button instead
    int button;
    int expect;
  } steps[] = {{kRight, 0, 2}, {kUp, 0, 3}, {kRight, 0, 1}, {kLeft, 0, 3},
               {kDown, 0, 2}, {0, 1, 3}, {0, 2, 2}, {0, 2, 1}, {0, 2, 3}};
  for (const Step& s : steps) {
    if (s.vk != 0) PressKey(s.vk);
    if (s.button != 0) Click(s.button);
    Frame();
    EXPECT_EQ(Options[OptResolution], s.expect) << s.vk << " " << s.button;
    EXPECT_EQ(Options[OptWidth], ResolutionW[static_cast<size_t>(s.expect)]);
    EXPECT_EQ(Options[OptHeight], ResolutionH[static_cast<size_t>(s.expect)]);
  }
  Frame();
  EXPECT_NE(test::FindText(Log(), SizeText()), nullptr);

  // Right and Left in one frame: up, then down again.
  PressKey(kRight);
  PressKey(kLeft);
  Frame();
  EXPECT_EQ(Options[OptResolution], 3);
}

TEST_F(ResolutionTest, KeysOutsideTheAreaAreLeftUnread) {
  MoveTo(150, 300);
  PressKey(kRight);
  Frame();
  EXPECT_EQ(Options[OptResolution], 1);
  // The hit is still pending, so it steps once the pointer is over the area.
  PointAt(150, 140);
  Frame();
  Frame();
  EXPECT_EQ(Options[OptResolution], 2);
}

TEST_F(ResolutionTest, LeftClickOnTheButtonClearsWidescreenAndStepsUp) {
  Options[OptWidescreen] = 1;
  MoveTo(40, 105);  // over the icon of the "Resolution" button
  EXPECT_EQ(CellsDrawn(12).size(), 1u);
  Click();
  Frame();
  EXPECT_EQ(Options[OptWidescreen], 0);
  EXPECT_EQ(Options[OptResolution], 2);
  Frame();
  EXPECT_EQ(CellsDrawn(11).size(), 1u);
}

TEST_F(ResolutionTest, QualityLabelFollowsTheHeight) {
  MoveTo(600, 600);
  struct Case {
    int height;
    const char* label;
    int r, g;
  } cases[] = {{600, "Small (Bit blurry)", 255, 180},
               {899, "Small (Bit blurry)", 255, 180},
               {900, "Native (Crisp, Clear)", 255, 255},
               {960, "Native (Crisp, Clear)", 255, 255},
               {961, "Bigger! (High-Definition!)", 180, 255}};
  for (const Case& c : cases) {
    Options[OptHeight] = c.height;
    Frame();
    const auto* label = test::FindText(Log(), c.label);
    ASSERT_NE(label, nullptr) << c.height;
    EXPECT_EQ(label->x, 80);
    EXPECT_EQ(label->y, optin + 128);
    EXPECT_EQ(label->r, c.r);
    EXPECT_EQ(label->g, c.g);
  }
}

TEST_F(ResolutionTest, EmptyModeListStepsToZeroSizes) {
  MostResses = 0;
  ResolutionW[1] = ResolutionH[1] = 0;
  Options[OptResolution] = 0;
  MoveTo(150, 140);
  PressKey(kUp);
  Frame();
  EXPECT_EQ(Options[OptResolution], 1);
  PressKey(kDown);
  Frame();
  EXPECT_EQ(Options[OptResolution], 0);
  Frame();
  EXPECT_NE(test::FindText(Log(), "0x0"), nullptr);
  EXPECT_NE(test::FindText(Log(), "Small (Bit blurry)"), nullptr);
}

TEST_F(OverlayTest, ApplySavesReopensAndClosesTheOverlay) {
  OpenPanel();
  const std::string ini = folder_.files() + "Setup.ini";
  std::filesystem::remove(ini);
  const int old_icons = CommonIcons;
  Options[OptESS] = 0;
  Options[OptMaster] = 30;

  MoveTo(24, 284);  // inside "Apply"
  Frame();
  // Hovering only fills the box.
  const plat::DrawRecord* box = nullptr;
  for (const auto& r : Log()) {
    if (r.kind == DrawKind::Rect && r.r == 0 && r.g == 120) box = &r;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->x, 18);
  EXPECT_EQ(box->y, 278);
  EXPECT_FALSE(std::filesystem::exists(ini));

  const long before = harness_.frames();
  Click();
  Frame();
  EXPECT_EQ(OptionScreen, 0);
  EXPECT_EQ(optin, -300) << "the nested frames of the engine test slid it shut";
  EXPECT_GE(harness_.frames() - before, 30);
  EXPECT_NE(CommonIcons, old_icons) << "assets loaded again";
  const auto lines = GameFolder::ReadLines(ini);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Master = 30"), lines.end())
      << ::testing::PrintToString(lines);
  Frame();
  EXPECT_EQ(test::FindText(Log(), "Graphics"), nullptr);
}

// Tab reopens the overlay inside Apply's own engine test and "Apply" is clicked four times there:
// the clicks are dropped, so one engine test runs, and Apply works again once the change is over.
TEST_F(OverlayTest, ApplyInsideItsOwnEngineTestIsDropped) {
  const auto engine_tests = [&] {
    const auto lines = GameFolder::ReadLines(folder_.files() + "Debug.txt");
    return std::count(lines.begin(), lines.end(), "Starting Engine Test");
  };
  OpenPanel();
  MoveTo(24, 284);  // inside "Apply"
  const long before = engine_tests();

  long nested = 0, clicks = 0;
  bool reopened = false;
  harness_.OnFrame([&](long) {
    ++nested;
    if (nested == 3) PressKey(kTab);
    if (optin == 20) reopened = true;
    if (reopened && clicks < 4 && nested % 3 == 0) {
      Click();
      ++clicks;
    }
  });
  Click();
  Frame();
  harness_.OnFrame(nullptr);

  EXPECT_TRUE(reopened) << "Tab inside the engine test slides the overlay in";
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(engine_tests(), before + 1);
  EXPECT_FALSE(DisplayModeChanging());

  // The overlay stayed open (Tab inside the test): a click now applies again.
  Frames(10);
  ASSERT_EQ(optin, 20);
  MoveTo(24, 284);
  Click();
  Frame();
  EXPECT_EQ(engine_tests(), before + 2);
}

}  // namespace
}  // namespace cv
