// The pause screen, driven frame by frame through the frame service as a running game would meet it.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "engine/frame_service.h"
#include "engine/game_identity.h"
#include "engine/pause_screen.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/random.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawRecord;
using test::GameFolder;
using test::Harness;

constexpr int kEscape = 27, kUp = 38, kDown = 40, kSpace = 32, kZ = 90;

class PauseScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartUp();
    InGame = 1;
    plat::FlushKeys();
  }

  // Opens the pause screen with Escape on a drawn frame; script(frame) sets the keys of each pause
  // frame (from the end of that frame on). Returns what the frame service returned.
  int Pause(std::function<void(long)> script) {
    plat::InjectKey(kEscape, true);
    // Escape is let go whenever a loop waits: before the first pause frame, and after the frame that
    // ended the pause with it.
    plat::SetSleepHook([](int) { plat::InjectKey(kEscape, false); });
    long frame = 0;
    harness_.OnFrame([&](long) {
      if (InGame != 2) return;  // the game's own frame, after the pause
      last_log_ = plat::FrameDrawLog();
      script(++frame);
    });
    const int result = fps(60, 1, 0);
    frames_ = frame;
    harness_.OnFrame(nullptr);
    plat::SetSleepHook(nullptr);
    return result;
  }
  const DrawRecord* Row(const std::string& text) { return test::FindText(last_log_, text); }

  Harness harness_;
  GameFolder folder_;
  std::vector<DrawRecord> last_log_;
  long frames_ = 0;
};

TEST_F(PauseScreenTest, DownThenSpaceQuits) {
  const int32_t game_start = GameStart = MMillisecs();
  const int result = Pause([](long frame) {
    plat::InjectKey(kDown, frame == 2);
    plat::InjectKey(kSpace, frame == 4);
  });
  EXPECT_EQ(result, 99);
  EXPECT_EQ(InGame, 1);
  EXPECT_GT(GameStart, game_start);  // the pause does not count as playing time
  // The frame of the choice is drawn too: "Quit" selected, yellow and indented.
  ASSERT_NE(Row("Quit"), nullptr);
  EXPECT_EQ(Row("Quit")->b, 0);
  EXPECT_EQ(Row("Quit")->x, 128 + 20 + 10);
  EXPECT_EQ(Row("Quit")->y, 480);
  EXPECT_EQ(Row("Continue")->x, 138);
  EXPECT_EQ(Row("Continue")->b, 255);
  EXPECT_EQ(fps(60, 1, 0), 0);
}

TEST_F(PauseScreenTest, HeldChooseDoesNothingUntilReleasedAndPressedAgain) {
  plat::InjectKey(kZ, true);  // button 1 of player 1, held as the pause opens
  const int result = Pause([](long frame) {
    plat::InjectKey(kZ, frame < 3 || frame == 5);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(frames_, 6);
}

TEST_F(PauseScreenTest, UpFromContinueSelectsQuitAndDownWrapsAfterABlankFrame) {
  std::vector<std::pair<bool, bool>> highlighted;  // continue, quit
  Pause([&](long frame) {
    if (frame > 1) {
      highlighted.emplace_back(Row("Continue")->b == 0, Row("Quit")->b == 0);
    }
    plat::InjectKey(kUp, frame == 1);
    plat::InjectKey(kDown, frame == 3);
    plat::InjectKey(kEscape, frame == 6);
  });
  ASSERT_GE(highlighted.size(), 4u);
  EXPECT_EQ(highlighted[0], std::make_pair(false, true));   // Up: "Quit"
  EXPECT_EQ(highlighted[2], std::make_pair(false, false));  // Down on "Quit": none this frame
  EXPECT_EQ(highlighted[3], std::make_pair(true, false));   // then "Continue"
}

TEST_F(PauseScreenTest, EscapeAnswersBySelection) {
  EXPECT_EQ(Pause([](long frame) { plat::InjectKey(kEscape, frame == 2); }), 1);
  EXPECT_EQ(Pause([](long frame) {
              plat::InjectKey(kUp, frame == 1);
              plat::InjectKey(kEscape, frame == 3);
            }),
            99);
}

TEST_F(PauseScreenTest, TitleScatterKeepsItsPlacesEveryFrame) {
  std::vector<std::vector<DrawRecord>> scatters;
  Pause([&](long frame) {
    std::vector<DrawRecord> titles;
    for (const auto& r : last_log_) {
      if (r.kind == plat::DrawKind::Text && r.text == GameName) titles.push_back(r);
    }
    scatters.push_back(titles);
    plat::InjectKey(kEscape, frame == 3);
  });
  ASSERT_EQ(scatters.size(), 3u);
  ASSERT_EQ(scatters[0].size(), 180u);
  for (size_t k = 0; k < 180; ++k) {
    EXPECT_EQ(scatters[0][k].x, scatters[1][k].x);
    EXPECT_EQ(scatters[0][k].r, scatters[2][k].r);
    EXPECT_FLOAT_EQ(scatters[0][k].alpha, 0.4f);
  }
  EXPECT_NEAR(scatters[1][0].rotation - scatters[0][0].rotation, 0.1f, 1e-4);
}

TEST(SfwTest, RemovesTheTwelveCharacters) {
  EXPECT_EQ(SFW("Kestrow Up (Screenshot_14 Dec 2024_09:05:33)"), "Kestrow Up (Screenshot_14 Dec 2024_090533)");
  EXPECT_EQ(SFW("#',`.\\/:|*?\"a_ [b]"), "a_ [b]");
}

}  // namespace
}  // namespace cv
