// The layout of every screen at the display sizes players meet, read from the draw log: each
// text's box (position, alignment, width and height at its scale) lies inside the canvas and
// inside the panel that holds it, and the lines of one block do not overprint each other. The
// boxes come from the shipped faces, so a wider face that breaks a screen fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/closing_screen.h"
#include "engine/comments.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/pause_screen.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "frontend/title_screen.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "options/options_overlay.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "scores/score_record.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawRecord;
using test::GameFolder;
using test::Harness;
using test::ProcessEnded;

constexpr int kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32, kLeft = 37, kKey3 = 51;

struct Box {
  float x0, y0, x1, y1;
};

struct DisplaySize {
  int w, h;
};
constexpr DisplaySize kSizes[] = {{800, 600}, {1024, 768}, {1366, 768}, {1680, 1050}, {1920, 1080}};

// Where the texts of a block must lie.
enum class Region { Canvas, CanvasWidth, TabPanel, HiscorePanel, PausePanel, Overlay };

Box RegionBox(Region region) {
  const float w = static_cast<float>(VScrw), h = static_cast<float>(VScrh);
  const float panel_w = MyScrw < 900 ? 415 : 335, panel_x = w - panel_w - 5;
  switch (region) {
    case Region::TabPanel: return {panel_x, 5, panel_x + panel_w, h - 5};
    // The hiscore panel's dark background: the row scores end one unit past the tab panel.
    case Region::HiscorePanel: return {panel_x + 7, h - 10 - 583, panel_x + panel_w + 9, h - 18};
    case Region::PausePanel: {
      const float x = 0.1f * w, y = 0.375f * h;
      return {x, y, x + static_cast<float>(VScrw / 6), y + static_cast<float>(VScrh / 4)};
    }
    case Region::Overlay: return {0, 0, w, static_cast<float>(optin + 300)};
    // The comments' bars stand at the canvas's foot: the bottom one's top sits 16 units above it
    // and a font of 16 pixels or more reaches below, so only their width is held to the canvas.
    case Region::CanvasWidth: return {0, -h, w, 2 * h};
    case Region::Canvas: break;
  }
  return {0, 0, w, h};
}

// A screen's texts in drawing order; the scatter of titles on the pause screen turns and zooms on
// purpose, so only upright texts count.
using Texts = std::vector<DrawRecord>;
Texts UprightTexts(const std::vector<DrawRecord>& log) {
  Texts texts;
  for (const DrawRecord& r : test::TextsIn(log))
    if (!r.text.empty() && r.rotation == 0 && r.alpha > 0) texts.push_back(r);
  return texts;
}

// The texts drawn after the first one reading `after` (all when empty) and before the first one
// reading `before` (to the end when empty).
Texts Between(const Texts& texts, const std::string& after, const std::string& before) {
  auto from = texts.begin();
  if (!after.empty()) {
    from = std::find_if(texts.begin(), texts.end(), [&](const DrawRecord& r) { return r.text == after; });
    if (from != texts.end()) ++from;
  }
  auto to = before.empty() ? texts.end() : std::find_if(from, texts.end(), [&](const DrawRecord& r) {
    return r.text == before;
  });
  return Texts(from, to);
}

// The texts from the last one reading `first` on.
Texts FromLast(const Texts& texts, const std::string& first) {
  const auto last = std::find_if(texts.rbegin(), texts.rend(), [&](const DrawRecord& r) { return r.text == first; });
  return last == texts.rend() ? Texts{} : Texts(std::prev(last.base()), texts.end());
}

Texts Only(const Texts& texts, const std::vector<std::string>& wanted) {
  Texts out;
  for (const DrawRecord& r : texts)
    if (std::find(wanted.begin(), wanted.end(), r.text) != wanted.end()) out.push_back(r);
  return out;
}

Texts Without(const Texts& texts, const std::vector<std::string>& unwanted) {
  Texts out;
  for (const DrawRecord& r : texts)
    if (std::find(unwanted.begin(), unwanted.end(), r.text) == unwanted.end()) out.push_back(r);
  return out;
}

Box LineBox(const DrawRecord& r) { return {r.x, r.y, r.x + r.w * r.sx, r.y + r.h * r.sy}; }

// The rows a text's glyphs cover, below the top of its line box, in canvas units at scale 1.
struct Ink {
  float top = 0, bottom = 0;
};
using InkTable = std::map<std::pair<int, std::string>, Ink>;

// Draws the text alone at the canvas's corner and reads back which rows it inked. Runs inside a
// present hook, after the frame was shown and its log taken; the drawing state is put back.
Ink MeasureInk(int font, const std::string& text) {
  const int old_font = plat::GetFont();
  float sx = 1, sy = 1;
  plat::GetScale(sx, sy);
  const float rotation = plat::GetRotation(), alpha = plat::GetAlpha();
  int r = 0, g = 0, b = 0;
  plat::GetColor(r, g, b);
  const plat::BlendMode blend = plat::GetBlend();

  plat::Cls();
  plat::SetFont(font);
  plat::SetScale(1, 1);
  plat::SetRotation(0);
  plat::SetColor(255, 255, 255);
  plat::SetAlpha(1);
  plat::SetBlend(plat::BlendMode::Alpha);
  plat::DrawText(text, 0, 0);
  // Only the corner the line box covers, in display pixels.
  const float to_pixels = static_cast<float>(MyScrh) / static_cast<float>(VScrh);
  const int w = std::min(MyScrw, static_cast<int>(static_cast<float>(plat::TextWidth(text)) * to_pixels) + 2);
  const int h = std::min(MyScrh, static_cast<int>(static_cast<float>(plat::TextHeight()) * to_pixels) + 2);
  const plat::RgbaImage pixels = plat::GrabPixmap(0, 0, w, h);
  plat::Cls();

  int first = -1, last = -1;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      if (((plat::ReadPixel(pixels, x, y) >> 8) & 0xFF) > 96) {  // green: half covered or more
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  plat::SetFont(old_font);
  plat::SetScale(sx, sy);
  plat::SetRotation(rotation);
  plat::SetColor(r, g, b);
  plat::SetAlpha(alpha);
  plat::SetBlend(blend);
  if (first < 0) return {};
  return {static_cast<float>(first) / to_pixels, static_cast<float>(last + 1) / to_pixels};
}

// The band a line's glyphs fill on the canvas.
Box InkBand(const DrawRecord& r, const Ink& ink) {
  Box b = LineBox(r);
  b.y0 = r.y + ink.top * r.sy;
  b.y1 = r.y + ink.bottom * r.sy;
  return b;
}

bool Inside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// Two lines whose ink bands share more than a unit (a pixel at the narrow display) overprint.
bool Overprint(const Box& a, const Box& b) {
  const float across = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float down = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return across > 0 && down > 1;
}

std::string Describe(const DrawRecord& r) {
  const Box b = LineBox(r);
  std::ostringstream out;
  out << '"' << r.text << "\" x " << b.x0 << ".." << b.x1 << " y " << b.y0 << ".." << b.y1;
  return out.str();
}

// The screens, each captured once per display size.
struct Screens {
  std::map<std::string, Texts> texts;
  InkTable ink;
  std::map<std::string, Box> overlay;  // the overlay's extent when its screen was captured
};

// Keeps a screen's texts and measures the ink of those not seen before; called in a present hook.
void Keep(Screens& s, const std::string& screen, const Texts& texts) {
  s.texts[screen] = texts;
  for (const DrawRecord& r : texts) {
    const auto key = std::make_pair(r.font, r.text);
    if (s.ink.find(key) == s.ink.end()) s.ink[key] = MeasureInk(r.font, r.text);
  }
}

// One block of a screen: which texts, and the region they must stay in; the texts of a block
// must not overprint each other either, save the pairs that kExempt lists.
struct Block {
  const char* screen;
  const char* name;
  std::function<Texts(const Texts&)> select;
  Region region;
};

// Pairs whose fixed places and sizes stand so close that they meet with any face at that size:
// on displays narrower than `below_width`, in the given screen; an empty text stands for any.
struct Exempt {
  const char* screen;
  const char* first;
  const char* second;
  int below_width;
  const char* reason;
};

const std::vector<Exempt> kExempt = {
    {"hiscore", "", "", 900, "rows stand 17 apart for their 22-pixel font: caps and descenders of next rows meet"},
    {"hiscore", "Hit [Tab] for settings", "Redefine Controls", 900, "31 apart for the 38-pixel first line"},
    {"hiscore", "Redefine Controls", "Audio Options", 900, "the hint's lines stand 20 apart for a 28-pixel font"},
    {"hiscore", "Audio Options", "and Hi-Def gaming!", 900, "the hint's lines stand 20 apart for a 28-pixel font"},
    {"about", "About", "A Game by Brosvane", 900, "the 76-pixel heading's baseline falls 77 below y 50, past y 115"},
    {"options", "Small (Bit blurry)", "Draw all Frames", 900, "label top and caption centre stand 26 apart at 22 pixels"},
    {"screenshot", "Saving Screenshot", "Sometimes, this takes a while!", 900,
     "centres 60 apart for fonts of 115 and 86 pixels"},
    {"comments", "", "", 900, "comment rows step 14 for a 22-pixel font, each newer bar over the older one"},
    {"closing", "", "", 900, "the feedback lines stand 40 apart for their 48-pixel font"},
};

bool Exempted(const std::string& screen, const DrawRecord& a, const DrawRecord& b, int width) {
  const auto fits = [](const char* pattern, const std::string& text) { return *pattern == 0 || text == pattern; };
  for (const Exempt& e : kExempt) {
    if (screen != e.screen || width >= e.below_width) continue;
    if ((fits(e.first, a.text) && fits(e.second, b.text)) || (fits(e.first, b.text) && fits(e.second, a.text)))
      return true;
  }
  return false;
}

const std::vector<std::string> kHintLines = {"Hit [Tab] for settings", "Redefine Controls", "Audio Options",
                                             "and Hi-Def gaming!"};

Texts All(const Texts& t) { return t; }

const std::vector<Block> kBlocks = {
    {"hiscore", "tab titles and heading", [](const Texts& t) { return Only(t, {"1.Hiscore", "3.About", "Hiscores"}); },
     Region::TabPanel},
    {"hiscore", "rows", [](const Texts& t) { return Between(t, "3.About", "Hiscores"); }, Region::HiscorePanel},
    {"hiscore", "hint", [](const Texts& t) { return Only(t, kHintLines); }, Region::Canvas},
    {"hiscore", "left of the panel", [](const Texts& t) { return Between(t, "and Hi-Def gaming!", ""); },
     Region::Canvas},
    {"about", "heading and credits", [](const Texts& t) { return Between(t, "3.About", "Hit [Tab] for settings"); },
     Region::TabPanel},
    {"mouse prompt", "prompt", [](const Texts& t) { return Between(t, "and Hi-Def gaming!", ""); }, Region::Canvas},
    {"options", "overlay", [](const Texts& t) { return FromLast(t, "Graphics"); }, Region::Overlay},
    {"game", "HUD", All, Region::Canvas},
    {"game over", "banner", All, Region::Canvas},
    {"target reached", "banner", All, Region::Canvas},
    {"name prompt", "prompt", All, Region::Canvas},
    {"pause", "menu", [](const Texts& t) { return Only(t, {"Continue", "Quit"}); }, Region::PausePanel},
    {"screenshot", "messages", [](const Texts& t) { return Only(t, {"Saving Screenshot", "Sometimes, this takes a while!"}); },
     Region::Canvas},
    {"comments", "stack", All, Region::CanvasWidth},
    {"closing", "thanks and feedback lines", All, Region::Canvas},
};

// Two comments posted over the game; their stack is a block of its own.
const std::vector<std::string> kCommentTexts = {"Can't set to fullscreen in this resolution.", "Saved Screenshot"};

class ScreenLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<plat::DisplayMode> modes;
    for (const DisplaySize& s : kSizes) modes.push_back({s.w, s.h, 32, 60});
    plat::SetDisplayModesForTesting(modes);
  }
  void TearDown() override {
    plat::SetDisplayModesForTesting({});
    plat::SetSleepHook(nullptr);
    plat::FlushKeys();
    MouseInput = 0;
  }

  static void ResetFrontEnd() {
    FrontTab = SlideIn = PanelX = 0;
    PanelWidth = 335;
    ClickLock = StartDown = StartLock = EscapeLock = QuitFront = 0;
    OptionScreen = 0;
    optin = -300;
  }

  // Runs the title screen until `frames` frames, calling step(frame) at each present.
  void RunFrontEnd(long frames, const std::function<void(long)>& step) {
    ResetFrontEnd();
    const long before = harness_.frames();
    harness_.OnFrame([&](long present) {
      const long frame = present - before;
      step(frame);
      if (frame >= frames) QuitFront = 1;
    });
    RunTitleScreen(MMillisecs());
    harness_.OnFrame(nullptr);
    plat::FlushKeys();
  }

  void CaptureTitleScreens(Screens& s) {
    Highscores.clear();
    for (int i = 0; i < 30; ++i) {
      auto r = std::make_shared<Scores>();
      r->Name = i == 0 ? "Kestrel of the High Moor" : "Player " + std::to_string(i + 1);
      r->Score = 99999999 - 1234567LL * i;
      r->Timestamp = 1000000 - i;
      Highscores.push_back(r);
    }
    // One run: the panel has slid in from frame 32; each change shows from the frame after it.
    RunFrontEnd(47, [&](long frame) {
      const Texts texts = UprightTexts(plat::FrameDrawLog());
      plat::InjectKey(kKey3, frame == 33);
      if (frame == 33) Keep(s, "hiscore", texts);
      if (frame == 34) {
        Keep(s, "about", texts);
        MouseInput = 1;
      }
      if (frame == 35) {
        Keep(s, "mouse prompt", texts);
        MouseInput = 0;
        plat::InjectKey(kTab, true);
        plat::InjectKey(kTab, false);
      }
      if (frame == 47) {
        Keep(s, "options", texts);
        s.overlay["options"] = RegionBox(Region::Overlay);
      }
    });
    ResetFrontEnd();
  }

  // A game: the HUD with an eight-digit score, both banners at rest, the pause screen and the name
  // prompt, with a stack of comments over the game.
  void CaptureGameScreens(Screens& s) {
    long frame = 0, pause_frames = 0, prompt_frames = 0;
    int run = 0;  // 0 waiting, 1 game over banner, 2 target reached banner
    plat::SetSleepHook([](int) {
      plat::InjectKey(kEscape, false);
      plat::InjectKey(kEnter, false);
      plat::InjectKey(kSpace, false);
    });
    harness_.OnFrame([&](long) {
      const auto log = plat::FrameDrawLog();
      if (InGame == 0) {
        if (++prompt_frames == 3) Keep(s, "name prompt", UprightTexts(log));
        plat::InjectKey(kEnter, prompt_frames >= 3);
        return;
      }
      if (InGame == 2) {
        if (++pause_frames == 3) Keep(s, "pause", UprightTexts(log));
        plat::InjectKey(kEscape, pause_frames == 4);
        return;
      }
      ++frame;
      if (frame == 1) {
        score = 12345678;
        AddComment(kCommentTexts[0], 1);
        AddComment(kCommentTexts[1], 1);
      }
      if (frame == 3) Keep(s, "game", UprightTexts(log));
      if (frame == 4) Keep(s, "comments", Only(UprightTexts(log), kCommentTexts));
      if (frame == 5) plat::InjectKey(kEscape, true);
      // Back from the pause: run the head into the fence on its left.
      if (frame > 5 && run == 0 && pause_frames > 0) {
        px = 1, pd = 0;
        plat::InjectKey(kLeft, true);
        run = 1;
        frame = 100;
      }
      if (frame == 160 && run == 1) {
        Keep(s, "game over", Only(UprightTexts(log), {"Game Over"}));
        plat::InjectKey(kLeft, false);
      }
    });
    PlayWithHooks();

    // The other banner: a target already met when the run ends.
    frame = 0;
    harness_.OnFrame([&](long) {
      const auto log = plat::FrameDrawLog();
      if (InGame == 0) {
        plat::InjectKey(kEnter, true);
        return;
      }
      if (InGame == 2) {  // down to "Quit" and choose it
        plat::InjectKey(40, ++pause_frames % 4 == 1);
        plat::InjectKey(kSpace, pause_frames % 4 == 3);
        return;
      }
      ++frame;
      if (frame == 1) {
        target = 0;
        px = 1, pd = 0;
        plat::InjectKey(kLeft, true);
      }
      if (frame == 60) Keep(s, "target reached", Only(UprightTexts(log), {"Target Reached"}));
      if (frame == 61) {
        plat::InjectKey(kLeft, false);
        plat::InjectKey(kEscape, true);
      }
    });
    plat::SetSleepHook([](int) {
      plat::InjectKey(kEscape, false);
      plat::InjectKey(kEnter, false);
    });
    PlayWithHooks();
  }

  // One game from its start under the hooks set up before, which are then removed.
  void PlayWithHooks() {
    InGame = 1;
    GameStart = plat::Millisecs();
    PlayGame();
    harness_.OnFrame(nullptr);
    plat::SetSleepHook(nullptr);
    plat::FlushKeys();
  }

  void CaptureScreenshotMessages(Screens& s) {
    harness_.OnFrame([&](long) { Keep(s, "screenshot", UprightTexts(plat::FrameDrawLog())); });
    CLS3d(1);
    SaveScreenshot();
    harness_.OnFrame(nullptr);
  }

  void CaptureClosingScreen(Screens& s) {
    harness_.OnFrame([&](long) {
      Keep(s, "closing", UprightTexts(plat::FrameDrawLog()));
      plat::InjectKey(kSpace, true);  // held through the release wait, it then ends the press wait
    });
    EXPECT_THROW(Finish(), ProcessEnded);
    harness_.OnFrame(nullptr);
    plat::FlushKeys();
  }

  // The comments posted during the game stay on over its later screens; they are checked as a
  // block of their own.
  static void SetCommentsApart(Screens& s) {
    for (auto& [screen, texts] : s.texts)
      if (screen != "comments") texts = Without(texts, kCommentTexts);
  }

  void CheckScreens(const Screens& s, const DisplaySize& size) {
    const std::string at = " at " + std::to_string(size.w) + "x" + std::to_string(size.h);
    for (const auto& [screen, texts] : s.texts) {
      EXPECT_FALSE(texts.empty()) << screen << at << " drew no text";
      if (screen == "comments") continue;
      for (const DrawRecord& r : texts)
        EXPECT_TRUE(Inside(LineBox(r), RegionBox(Region::Canvas))) << screen << at << ": " << Describe(r);
    }
    for (const Block& block : kBlocks) {
      const auto found = s.texts.find(block.screen);
      ASSERT_NE(found, s.texts.end()) << block.screen;
      const Texts texts = block.select(found->second);
      const std::string where = std::string(block.screen) + " " + block.name + at;
      EXPECT_FALSE(texts.empty()) << where;
      const auto overlay = s.overlay.find(block.screen);
      const Box region = block.region == Region::Overlay && overlay != s.overlay.end() ? overlay->second
                                                                                        : RegionBox(block.region);
      for (const DrawRecord& r : texts) EXPECT_TRUE(Inside(LineBox(r), region)) << where << ": " << Describe(r);
      for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
          const DrawRecord &a = texts[i], &b = texts[j];
          if (Exempted(block.screen, a, b, size.w)) continue;
          EXPECT_FALSE(Overprint(InkBand(a, s.ink.at({a.font, a.text})), InkBand(b, s.ink.at({b.font, b.text}))))
              << where << ": " << Describe(a) << " meets " << Describe(b);
        }
      }
    }
  }

  Harness harness_;
};

TEST_F(ScreenLayoutTest, EveryScreenFitsAndKeepsItsLinesApartAtEveryDisplaySize) {
  for (const DisplaySize& size : kSizes) {
    GameFolder folder;
    GameFolder::WriteFile(folder.files() + "Setup.ini", "[Graphics]\r\nWidth=" + std::to_string(size.w) +
                                                           "\r\nHeight=" + std::to_string(size.h) + "\r\n");
    StartUp();
    ASSERT_EQ(MyScrw, size.w);
    Screens screens;
    CaptureTitleScreens(screens);
    CaptureGameScreens(screens);
    CaptureScreenshotMessages(screens);
    CaptureClosingScreen(screens);
    SetCommentsApart(screens);
    CheckScreens(screens, size);
  }
}

}  // namespace
}  // namespace cv
