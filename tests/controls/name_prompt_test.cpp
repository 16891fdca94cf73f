// The name prompt after a game, run for real after start-up and driven frame by frame: typing,
// what ends it, what it ignores from before, where it draws the name, and the reseed at its end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/frame_service.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "engine/way_out.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/random.h"
#include "scores/scores_service.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawRecord;
using test::GameFolder;
using test::Harness;

constexpr int kBackspace = 8, kEnter = 13, kEscape = 27;
constexpr long kMaxFrames = 400;

struct Frame {
  std::vector<DrawRecord> texts;
  int32_t clock_at_present = 0;  // also the clock when the next frame draws
};

class NamePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartUp();
    InGame = 0;  // as the game leaves it
  }
  void TearDown() override {
    ForgetWayOutAsked();
    plat::SetSleepHook(nullptr);
    plat::InjectMouseButton(1, false);
    plat::FlushKeys();
  }

  // Runs the prompt; input(n) runs at the present of frame n and sets the input for frame n + 1.
  void RunPrompt(const std::function<void(long frame)>& input) {
    frames_.clear();
    harness_.OnFrame([&](long) {
      frames_.push_back({test::TextsIn(plat::FrameDrawLog()), MMillisecs()});
      const long n = static_cast<long>(frames_.size());
      if (n >= kMaxFrames) {
        ADD_FAILURE() << "the prompt did not end";
        HitKey(kEnter);
      }
      input(n);
    });
    EXPECT_EQ(GetPlayerName(), 0);
    harness_.OnFrame(nullptr);
  }

  static void HitKey(int vk) {
    plat::InjectKey(vk, true);
    plat::InjectKey(vk, false);
  }
  static void Type(const std::string& text) {
    for (const char c : text) plat::InjectChar(static_cast<unsigned char>(c));
  }

  // The heading of frame n (from 1) and the name line drawn right after it.
  const DrawRecord& Heading(size_t n) const { return frames_.at(n - 1).texts.at(HeadingIndex(n)); }
  const DrawRecord& NameLine(size_t n) const {
    return frames_.at(n - 1).texts.at(HeadingIndex(n) + 1);
  }
  std::string ShownName(size_t n) const {
    const std::string& line = NameLine(n).text;
    return line.empty() ? line : line.substr(0, line.size() - 1);  // less the cursor
  }

  Harness harness_;
  GameFolder folder_;
  std::vector<Frame> frames_;

 private:
  size_t HeadingIndex(size_t n) const {
    const auto& texts = frames_.at(n - 1).texts;
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      if (texts[i].text == "Enter Your Name") return i;
    }
    ADD_FAILURE() << "frame " << n << " has no heading";
    return texts.size();
  }
};

TEST_F(NamePromptTest, TypingEditsTheNameFrameByFrame) {
  ASSERT_EQ(MyName, "Player");  // a first run: no score file
  RunPrompt([](long frame) {
    switch (frame) {
      case 1: Type("XY"); break;  // typed within one frame
      case 3: Type("|"); break;   // kept out of the name: it separates score record fields
      case 4: Type("Z"); HitKey(kBackspace); break;
      case 5: HitKey(kBackspace); HitKey(kBackspace); break;
      case 6: HitKey(kEnter); break;
      default: break;
    }
  });
  const std::vector<std::string> expected = {"Player",   "PlayerX",  "PlayerXY", "PlayerXY",
                                             "PlayerXY", "PlayerX",  "PlayerX"};
  ASSERT_EQ(frames_.size(), expected.size());
  for (size_t n = 1; n <= frames_.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ShownName(n), expected[n - 1]);
    const DrawRecord& heading = Heading(n);
    EXPECT_EQ(heading.font, Font[6]);
    EXPECT_EQ(NameLine(n).font, Font[5]);
    for (const DrawRecord* r : {&heading, &NameLine(n)}) {
      EXPECT_EQ(r->r, 0);
      EXPECT_EQ(r->g, 255);
      EXPECT_EQ(r->b, 0);
      EXPECT_EQ(r->alpha, 1.0f);
    }
    // Centred on (640, 380) of the 1280 by 960 canvas.
    EXPECT_NEAR(heading.x + heading.w / 2, VScrw / 2, 1);
    EXPECT_NEAR(heading.y + heading.h / 2, VScrh / 2 - 100, 1);
  }
  EXPECT_EQ(MyName, "PlayerX");
}

TEST_F(NamePromptTest, EnterAClickOrEscapeEndsItKeepingTheEditsAndWaitsForTheRelease) {
  struct Case {
    const char* input;
    std::function<void(bool down)> set;
  } cases[] = {
      {"Enter", [](bool down) { plat::InjectKey(kEnter, down); }},
      {"left click", [](bool down) { plat::InjectMouseButton(1, down); }},
      {"Escape", [](bool down) { plat::InjectKey(kEscape, down); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MyName = "Ann";
    bool ended = false;
    int release_sleeps = 0;
    int32_t end_clock = 0;
    plat::SetSleepHook([&](int ms) {
      if (ended && ms == 1 && ++release_sleeps == 5) c.set(false);
    });
    RunPrompt([&](long frame) {
      if (frame == 1) Type("a");
      if (frame == 2) c.set(true);  // and held
      if (frame == 3) {
        ended = true;
        end_clock = MMillisecs();
      }
    });
    plat::SetSleepHook(nullptr);
    EXPECT_EQ(frames_.size(), 3u);
    EXPECT_EQ(MyName, "Anna");
    if (std::string(c.input) == "left click") {
      // A click holds until a frame has seen it with the pointer sample after it: the wait can
      // outlast the release by that, a quarter of a second at most.
      EXPECT_GE(release_sleeps, 5);
      EXPECT_LE(release_sleeps, 250);
    } else {
      EXPECT_EQ(release_sleeps, 5);
    }
    EXPECT_EQ(InGame, 0);  // Escape opened no pause screen
    // The generator was reseeded from the clock at the end, before the release wait.
    const int32_t drawn = plat::Rand(0, 1000000000);
    plat::SeedRnd(end_clock);
    EXPECT_EQ(drawn, plat::Rand(0, 1000000000));
  }
}

// A stop signal (or the display's loss) while the prompt waits for Enter to be let go ends the
// wait: nobody may be there to let it go, and the way out must not wait for them.
TEST_F(NamePromptTest, AStopWhileEnterIsStillHeldEndsTheWaitForItsRelease) {
  for (const WayOut way : {WayOut::kStopSignal, WayOut::kDisplayLost}) {
    MyName = "Cy";
    bool ended = false;
    int held_sleeps = 0;
    plat::SetSleepHook([&](int ms) {
      if (!ended || ms != 1) return;
      ++held_sleeps;
      if (held_sleeps == 5) AskToQuit(way);
      // Never let go by a player: only after far more than the wait may take, so a prompt that
      // waits on fails here instead of hanging.
      if (held_sleeps == 10000) plat::InjectKey(kEnter, false);
    });
    RunPrompt([&](long frame) {
      if (frame == 1) plat::InjectKey(kEnter, true);
      if (frame == 2) ended = true;
    });
    plat::SetSleepHook(nullptr);
    EXPECT_EQ(held_sleeps, 5) << "the prompt waited for a release after the way out was asked";
    EXPECT_EQ(MyName, "Cy");
    plat::InjectKey(kEnter, false);
    ForgetWayOutAsked();
  }
}

TEST_F(NamePromptTest, WhatWasPressedOrTypedBeforeItIsIgnored) {
  MyName = "Bo";
  Type("qq");
  HitKey(kBackspace);
  HitKey(kEnter);
  plat::InjectKey(kEscape, true);
  plat::InjectMouseButton(1, true);  // still held when the game ends
  int held_sleeps = 0;
  bool presented_while_held = false;
  plat::SetSleepHook([&](int ms) {
    if (plat::MouseDown(1) && ms == 1 && ++held_sleeps == 3) plat::InjectMouseButton(1, false);
  });
  RunPrompt([&](long frame) {
    if (plat::MouseDown(1)) presented_while_held = true;
    if (frame == 2) HitKey(kEnter);
  });
  EXPECT_EQ(held_sleeps, 3);
  EXPECT_FALSE(presented_while_held);
  EXPECT_EQ(frames_.size(), 3u);
  EXPECT_EQ(ShownName(1), "Bo");
  EXPECT_EQ(MyName, "Bo");
}

TEST_F(NamePromptTest, TheNameIsCentredAloneAndTheCursorBlinksEvery300Ms) {
  const std::string names[] = {"Player", "", std::string(300, 'W')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    MyName = name;
    const int32_t start_clock = MMillisecs();
    RunPrompt([](long frame) {
      if (frame == 89) HitKey(kEnter);  // ends after frame 90: about a second and a half
    });
    ASSERT_EQ(frames_.size(), 90u);
    plat::SetFont(Font[5]);
    const int name_width = plat::TextWidth(name);
    int underscores = 0, spaces = 0;
    for (size_t n = 1; n <= frames_.size(); ++n) {
      SCOPED_TRACE(n);
      const DrawRecord& line = NameLine(n);
      const int32_t drawn_at = n == 1 ? start_clock : frames_[n - 2].clock_at_present;
      const std::string cursor = drawn_at % 600 < 300 ? "_" : " ";
      EXPECT_EQ(line.text, name + cursor);
      (cursor == "_" ? underscores : spaces)++;
      // Left-aligned where the name alone is centred: it may start left of the canvas.
      EXPECT_EQ(line.x, VScrw / 2 - name_width / 2);
      EXPECT_EQ(line.y, VScrh / 2 - static_cast<int>(line.h) / 2);
    }
    EXPECT_GT(underscores, 20);
    EXPECT_GT(spaces, 20);
    EXPECT_EQ(MyName, name);
  }
}

TEST_F(NamePromptTest, TapsRepeatsAndKeysHeldIntoItActAsAHandMeansThem) {
  using test::RepeatKey;
  using test::TapKey;
  using test::TapMouse;
  struct Case {
    const char* what;
    std::function<void()> before;       // input given during the game
    std::function<void(long)> input;    // at the present of each frame
    std::vector<std::string> names;     // the name shown in each frame, one per frame
  };
  const Case cases[] = {
      {"Backspace held erases at its press and each repeat, at most one a frame", [] {},
       [](long f) {
         if (f == 1) plat::InjectKey(kBackspace, true);
         if (f == 5) RepeatKey(kBackspace);
         if (f == 6) {
           RepeatKey(kBackspace);
           RepeatKey(kBackspace);
         }
         if (f == 7) plat::InjectKey(kBackspace, false);
         if (f == 8) TapKey(kEnter);
       },
       {"Abcdef", "Abcde", "Abcde", "Abcde", "Abcde", "Abcd", "Abc", "Abc", "Abc"}},
      {"Escape held from the game ends it only once let go and pressed again",
       [] { plat::InjectKey(kEscape, true); },
       [](long f) {
         if (f <= 3) RepeatKey(kEscape);
         if (f == 4) plat::InjectKey(kEscape, false);
         if (f == 6) TapKey(kEscape);
       },
       {"Abcdef", "Abcdef", "Abcdef", "Abcdef", "Abcdef", "Abcdef", "Abcdef"}},
      {"Enter and Backspace held from the game neither end it nor erase",
       [] {
         plat::InjectKey(kEnter, true);
         plat::InjectKey(kBackspace, true);
       },
       [](long f) {
         if (f <= 3) {
           RepeatKey(kEnter);
           RepeatKey(kBackspace);
         }
         if (f == 4) {
           plat::InjectKey(kEnter, false);
           plat::InjectKey(kBackspace, false);
         }
         if (f == 5) TapKey(kBackspace);
         if (f == 6) TapKey(kEnter);
       },
       {"Abcdef", "Abcdef", "Abcdef", "Abcdef", "Abcdef", "Abcde", "Abcde"}},
      {"a tap of Escape between two polls ends it", [] {},
       [](long f) {
         if (f == 2) TapKey(kEscape);
       },
       {"Abcdef", "Abcdef", "Abcdef"}},
      // Seen with the pointer sample that follows it: a frame later than a key.
      {"a click between two polls ends it", [] {},
       [](long f) {
         if (f == 2) TapMouse(1);
       },
       {"Abcdef", "Abcdef", "Abcdef", "Abcdef"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MyName = "Abcdef";
    plat::FlushKeys();
    c.before();
    RunPrompt(c.input);
    ASSERT_EQ(frames_.size(), c.names.size());
    for (size_t n = 1; n <= frames_.size(); ++n) EXPECT_EQ(ShownName(n), c.names[n - 1]) << n;
    EXPECT_EQ(MyName, c.names.back());
  }
}

}  // namespace
}  // namespace cv
