// The title screen run frame by frame: slide-in and placement, tabs, the hint, the start prompts,
// the mode list, a whole game started from it, and quitting.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "front_end_fixture.h"
#include "engine/game_run.h"
#include "game/game_state.h"
#include "options/options_overlay.h"
#include "platform/clock.h"
#include "scores/hiscore_panel.h"
#include "scores/score_record.h"

namespace cv {
namespace {

using plat::DrawKind;
using plat::DrawRecord;
using test::FindText;
using test::FrontEndTest;

constexpr int kEnter = 13, kEscape = 27, kUp = 38, kKeyZ = 90;
constexpr int kKey1 = 49, kKey2 = 50, kKey3 = 51, kF3 = 114;

std::vector<DrawRecord> ImagesOf(const std::vector<DrawRecord>& log, int image) {
  std::vector<DrawRecord> found;
  for (const auto& r : log) {
    if (r.kind == DrawKind::Image && r.image == image) found.push_back(r);
  }
  return found;
}

// The point a text drawn with xalign 1 (and yalign 1) was centred on.
// The last draw of a text in the log, for sections called directly several times in one frame.
const DrawRecord* LastText(const std::vector<DrawRecord>& log, const std::string& text) {
  const DrawRecord* found = nullptr;
  for (const auto& r : log) {
    if (r.kind == DrawKind::Text && r.text == text) found = &r;
  }
  return found;
}

int CentreX(const DrawRecord& r) { return static_cast<int>(r.x) + static_cast<int>(r.w) / 2; }
int CentreY(const DrawRecord& r) { return static_cast<int>(r.y) + static_cast<int>(r.h) / 2; }

TEST_F(FrontEndTest, SlidesIntoPlaceOverThirtyTwoFrames) {
  ASSERT_EQ(VScrw, 1280);
  ASSERT_EQ(VScrh, 960);
  const int width = MyScrw < 900 ? 415 : 335;
  plat::InjectMouseMove(640, 480);
  struct Expect {
    int slide_in;      // as the sections after the background see it
    int pairs[3][2];   // top-left corners of the background pairs (drawn a step behind)
  };
  const std::map<long, Expect> expect = {
      {1, {1, {{-125, -1884}, {-121, 1721}, {-108, 1432}}}},
      {33, {32, {{-125, -284}, {-121, -326}, {-108, -168}}}},
      {40, {32, {{-125, -284}, {-121, -326}, {-108, -168}}}}};
  Run(40, [&](long frame, const std::vector<DrawRecord>& log) {
    EXPECT_EQ(SlideIn, std::min<long>(frame, 32)) << frame;
    EXPECT_EQ(PanelWidth, width);
    EXPECT_EQ(PanelX, VScrw - (width + 5) + 800 - 25 * SlideIn) << frame;
    const auto it = expect.find(frame);
    if (it == expect.end()) return;
    const Expect& e = it->second;
    const auto hard = ImagesOf(log, menuimgb), smooth = ImagesOf(log, menuimg);
    ASSERT_EQ(hard.size(), 3u);
    ASSERT_EQ(smooth.size(), 3u);
    const int cells[3] = {0, 2, 1};
    for (int p = 0; p < 3; ++p) {
      // Each pair is drawn with its handle at the centre of a 1536-unit square.
      EXPECT_EQ(hard[p].x, e.pairs[p][0] + 768) << "frame " << frame << " pair " << p;
      EXPECT_EQ(hard[p].y, e.pairs[p][1] + 768) << "frame " << frame << " pair " << p;
      EXPECT_EQ(hard[p].cell, cells[p]);
      EXPECT_EQ(hard[p].sx, 24.0f);
      EXPECT_EQ(smooth[p].x, hard[p].x);
      EXPECT_FLOAT_EQ(smooth[p].alpha, 0.4f);
      EXPECT_FLOAT_EQ(hard[p].alpha, 1.0f);
    }
    // Panel body and header strip.
    int rects = 0;
    for (const auto& r : log) {
      if (r.kind != DrawKind::Rect || r.x != PanelX) continue;
      ++rects;
      EXPECT_EQ(r.y, 5);
      EXPECT_EQ(r.w, width);
      EXPECT_TRUE(r.h == VScrh - 10 || r.h == 35) << r.h;
    }
    EXPECT_EQ(rects, 2) << frame;
    // Titles: the current tab white, the other black, the online tab absent.
    const DrawRecord* hiscore = FindText(log, "1.Hiscore");
    const DrawRecord* about = FindText(log, "3.About");
    ASSERT_TRUE(hiscore && about);
    EXPECT_EQ(FindText(log, "2.Online"), nullptr);
    EXPECT_EQ(CentreX(*hiscore), PanelX + (width == 335 ? 67 : 83));
    EXPECT_EQ(CentreX(*about), PanelX + (width == 335 ? 268 : 332));
    EXPECT_EQ(CentreY(*hiscore), 23);
    EXPECT_EQ(hiscore->r + hiscore->g + hiscore->b, 765);
    EXPECT_EQ(about->r + about->g + about->b, 0);
    ASSERT_NE(FindText(log, "Hiscores"), nullptr);
    // Prompt, mode list and logo, placed from the prompt anchor.
    const int anchor_x = (VScrw - width) / 2, anchor_y = VScrh / 2 + 800 - 25 * e.slide_in;
    const DrawRecord* prompt = FindText(log, "Press Start (Z) To Begin");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(CentreX(*prompt), anchor_x);
    EXPECT_EQ(CentreY(*prompt), anchor_y);
    const DrawRecord* start = FindText(log, "Start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->x, anchor_x - 100);
    EXPECT_EQ(start->y, VScrh / 2 + 200 - (800 - 25 * e.slide_in));
    EXPECT_FLOAT_EQ(start->alpha, 1.0f);
    const auto logo = ImagesOf(log, gamelogo);
    ASSERT_EQ(logo.size(), 1u);
    EXPECT_EQ(logo[0].x, anchor_x);
    EXPECT_EQ(logo[0].y, anchor_y - plat::ImageHeight(gamelogo) / 2);
    EXPECT_FLOAT_EQ(logo[0].alpha, 1.0f);
    // The hint stands still.
    const DrawRecord* hint = FindText(log, "Hit [Tab] for settings");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->x, 4);
    EXPECT_EQ(hint->y, 4);
    ASSERT_NE(FindText(log, "and Hi-Def gaming!"), nullptr);
  });
}

TEST_F(FrontEndTest, TabsSwitchOncePerPress) {
  // Frame -> keys going down (+vk) or up (-vk) at that frame's end, and the tab and sounds seen
  // at the end of the next frame.
  struct Step {
    long frame;
    std::vector<int> keys;
    int tab;
    std::vector<float> sounds;
  };
  const std::vector<Step> script = {
      {5, {+kKey3}, TabAbout, {2.0f}},          // a switch, one sound
      {6, {}, TabAbout, {}},                     // held: nothing more
      {7, {+kKey1}, TabAbout, {}},               // 1 while 3 is still held: the latch holds
      {8, {-kKey3, -kKey1}, TabAbout, {}},       // all up: the latch opens at this frame's end
      {9, {+kKey1, +kKey3}, TabHiscore, {2.0f}}, // both at once: the first tab wins
      {10, {-kKey1, -kKey3, +kKey2}, TabHiscore, {}},  // no online tab, no sound
      {11, {+kF3}, TabHiscore, {}},              // 2 held keeps the latch shut
      {12, {-kF3, -kKey2}, TabHiscore, {}},
      {13, {+kF3}, TabAbout, {2.0f}},
      {14, {-kF3}, TabAbout, {}},
      {15, {+kKey3}, TabAbout, {2.0f}},          // the shown tab again: sound and latch all the same
      {16, {-kKey3}, TabAbout, {}},
  };
  ForgetSounds();
  const Step* pending = nullptr;
  Run(17, [&](long frame, const std::vector<DrawRecord>& log) {
    if (pending != nullptr) {
      EXPECT_EQ(FrontTab, pending->tab) << "after frame " << pending->frame;
      EXPECT_EQ(NewSounds(), pending->sounds) << "after frame " << pending->frame;
      if (pending->tab == TabAbout) {
        EXPECT_NE(FindText(log, "About"), nullptr);
        EXPECT_EQ(FindText(log, "Hiscores"), nullptr);
      }
      pending = nullptr;
    }
    ForgetSounds();
    for (const Step& s : script) {
      if (s.frame != frame) continue;
      for (const int k : s.keys) Key(k < 0 ? -k : k, k > 0);
      pending = &s;
    }
  });
}

TEST_F(FrontEndTest, AboutTabShowsTheCreditLinesAndItsColour) {
  Key(kKey3, true);
  Run(40, [&](long frame, const std::vector<DrawRecord>& log) {
    if (frame != 40) return;
    EXPECT_FLOAT_EQ(AimGradR, 0.0f);
    EXPECT_FLOAT_EQ(AimGradG, 0.2f);
    EXPECT_FLOAT_EQ(AimGradB, 1.0f);
    const int centre = PanelX + PanelWidth / 2;
    int lines = 0;
    for (int n = 1; n <= 32; ++n) {
      if (Credit[n].empty()) continue;
      const DrawRecord* line = nullptr;
      for (const auto& r : log) {
        if (r.kind == DrawKind::Text && r.text == Credit[n] && r.y == 115 + (n - 1) * 20) line = &r;
      }
      ASSERT_NE(line, nullptr) << n;
      EXPECT_EQ(CentreX(*line), centre);
      ++lines;
    }
    EXPECT_GT(lines, 20);
    // The loop's last call passes the empty slot after the lines: nothing shows below them.
    for (const auto& r : log) {
      EXPECT_FALSE(r.kind == DrawKind::Text && r.y == 755 && !r.text.empty()) << r.text;
    }
    const DrawRecord* title = FindText(log, "About");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->y, 50);
  });
}

TEST_F(FrontEndTest, TabStripsTakeClicksStrictlyInside) {
  SlideIn = 32;
  PanelWidth = 335;
  PanelX = VScrw - 340;
  // Pointer x relative to the panel -> the tab it chooses (-1 none). IsOnline is 0, so the
  // middle strip chooses nothing.
  const std::vector<std::pair<int, int>> cases = {
      {0, -1}, {1, 0}, {99, 0}, {100, -1}, {150, -1}, {221, -1}, {222, 2}, {320, 2}, {321, -1}};
  plat::InjectMouseButton(1, true);
  for (const auto& [dx, tab] : cases) {
    for (const int y : {5, 6, 54, 55}) {
      FrontTab = 1;  // neither tab that a click can choose
      ClickLock = 0;
      mx = PanelX + dx;
      my = y;
      TabSwitching();
      const bool inside_y = y > 5 && y < 55;
      EXPECT_EQ(FrontTab, inside_y && tab >= 0 ? tab : 1) << dx << "," << y;
      EXPECT_EQ(ClickLock, inside_y && tab >= 0 ? 1 : 0) << dx << "," << y;
    }
  }
  // A focused login field keeps every key and click away.
  intextedit = 1;
  FrontTab = 1;
  ClickLock = 0;
  mx = PanelX + 50;
  my = 20;
  TabSwitching();
  EXPECT_EQ(FrontTab, 1);
  plat::InjectMouseButton(1, false);
}

TEST_F(FrontEndTest, PanelAndHintFollowTheDisplayWidth) {
  const int saved = MyScrw;
  for (const int width : {899, 900}) {
    MyScrw = width;
    SlideIn = 32;
    TabPanel();
    EXPECT_EQ(PanelWidth, width < 900 ? 415 : 335);
    plat::SetFont(0);
    SettingsHint();
    const auto& log = plat::FrameDrawLog();
    const int big = width < 900 ? 4 : 3;
    EXPECT_EQ(LastText(log, "Hit [Tab] for settings")->font, Fontb[10 + big]) << width;
    EXPECT_EQ(LastText(log, "Audio Options")->font, Fontb[10 + big - 1]) << width;
  }
  MyScrw = saved;
}

TEST_F(FrontEndTest, HintBlinksOnlyAtWidth800) {
  struct Case {
    int width;
    int32_t clock;
    bool yellow;
  } cases[] = {{800, 1199, true}, {800, 1200, false}, {800, 1600, true}, {800, -1, true},
               {800, -450, true}, {801, 1199, false}, {1024, 0, false}};
  for (const Case& c : cases) {
    Options[OptWidth] = c.width;
    plat::UseManualClock(c.clock);
    SettingsHint();
    const DrawRecord* first = LastText(plat::FrameDrawLog(), "Hit [Tab] for settings");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->b, c.yellow ? 0 : 255) << c.width << " at " << c.clock;
    EXPECT_EQ(first->g, 255);
    const DrawRecord* second = LastText(plat::FrameDrawLog(), "Redefine Controls");
    EXPECT_EQ(second->r, 180);
  }
}

TEST_F(FrontEndTest, ModeListStepsAndClicksWithoutStartingAGame) {
  bool played = false;
  ForgetSounds();
  std::vector<float> sounds;
  Run(60, [&](long frame, const std::vector<DrawRecord>&) {
    if (InGame != 0) played = true;
    for (const float r : NewSounds()) sounds.push_back(r);
    if (frame == 35) {  // up and the start button together: a step, no game
      Key(kUp, true);
      Key(kKeyZ, true);
    }
    if (frame == 36) { EXPECT_EQ(StartLock, 1); }
    if (frame == 40) {
      Key(kUp, false);
      Key(kKeyZ, false);
    }
    if (frame == 41) { EXPECT_EQ(StartLock, 0); }
    if (frame == 45) {  // a click in the label's box; the mode stays 0
      // Window pixels on the 800-wide display of the tests map to canvas units times 1.6.
      const int x = (VScrw - PanelWidth) / 2 - 100 + 100, y = VScrh / 2 + 200 + 20;
      plat::InjectMouseMove(x * MyScrw / VScrw, y * MyScrh / VScrh);
      plat::InjectMouseButton(1, true);
    }
    if (frame == 50) plat::InjectMouseButton(1, false);
  });
  EXPECT_FALSE(played);
  EXPECT_EQ(GameMode, 0);
  EXPECT_EQ(sounds, (std::vector<float>{0.95f, 1.0f}));
}

TEST_F(FrontEndTest, MouseStartPromptLightsUnderThePointerOnly) {
  SlideIn = 32;
  PanelWidth = 335;
  MouseInput = 1;
  const int ax = (VScrw - PanelWidth) / 2, ay = VScrh / 2;
  const std::vector<std::pair<int, int>> outside = {
      {ax - 200, ay}, {ax + 200, ay}, {ax, ay - 40}, {ax, ay + 40}};
  const std::vector<std::pair<int, int>> inside = {{ax - 199, ay - 39}, {ax + 199, ay + 39}};
  for (const bool over : {false, true}) {
    for (const auto& [x, y] : over ? inside : outside) {
      mx = x;
      my = y;
      StartDown = 0;  // no press seen yet: no game
      MouseStartPrompt();
      const DrawRecord* text = LastText(plat::FrameDrawLog(), "Click Here to Start");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->g, over ? 255 : 150) << x << "," << y;
      EXPECT_EQ(CentreX(*text), ax);
    }
  }
  plat::InjectMouseButton(1, true);
  MouseStartPrompt();
  EXPECT_EQ(StartDown, 1);
  plat::InjectMouseButton(1, false);
  plat::EndMouseFrame();  // the press no longer holds by itself two frames on
  plat::EndMouseFrame();
  StartLock = 1;
  MouseStartPrompt();
  EXPECT_EQ(StartLock, 0);
  MouseInput = 0;
}

TEST_F(FrontEndTest, EnterIsNoStartInputUnderMouseInput) {
  MouseInput = 1;
  bool played = false;
  Key(kEnter, true);
  Run(40, [&](long, const std::vector<DrawRecord>& log) {
    if (InGame != 0) played = true;
    EXPECT_EQ(FindText(log, "Press Start (Z) To Begin"), nullptr);
  });
  MouseInput = 0;
  EXPECT_FALSE(played);
}

TEST_F(FrontEndTest, EscapeOnTheFirstFrameQuits) {
  Key(kEscape, true);
  long frames = 0;
  harness_.OnFrame([&](long) { ++frames; });
  RunTitleScreen(start_mark_);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(QuitFront, 1);
}

TEST_F(FrontEndTest, UnboundStartButtonIsNamedAsTheOverlayNamesIt) {
  KeyV[SlotButton1] = 0;
  Run(2, [&](long frame, const std::vector<DrawRecord>& log) {
    if (frame == 2) { EXPECT_NE(FindText(log, "Press Start (?!) To Begin"), nullptr); }
  });
  SetDefaultBindings();
}

}  // namespace
}  // namespace cv
