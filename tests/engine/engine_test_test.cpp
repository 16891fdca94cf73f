// The engine test's decisions, from the frame rate the machine holds at each sprite count: which
// count is kept, the share of it that becomes the main budget, and when it falls back to slow-system
// mode. The rate is set exactly at every frame, so each case is a machine of a known speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;
using test::Harness;

// The rate a machine holds while it draws a pass of that many sprites (0: the opening slide).
using Machine = std::function<int(int sprites)>;

class EngineTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetDisplayModesForTesting({});
    StartUp();  // opens the display and loads the images the engine test draws
    harness_.SetQuadCost(0);
  }
  void TearDown() override {
    plat::SetDisplayModesForTesting({});
    Options[OptESS] = 0;
    UseFPS = 60;
  }

  // Each frame of the engine test is made to last 1000 / rate whole milliseconds (a rate of rate to
  // rate + 2) with the frame service's running average put at the rate first, so the average comes
  // out at exactly the machine's rate whether or not the frame is presented. The test's frames are
  // 30 of the opening slide after its pause of 250 ms, then passes of 10 frames at 500, 1000, ...
  // sprites; a frame starts at its first wait in the frame limiter.
  void Run(const Machine& machine, int aim) {
    int frame = 0;
    bool waiting_for_frame = false;
    int32_t seen_last_frame = 0;
    plat::SetSleepHook([&](int ms) {
      if (ms == 250) {
        frame = 0;
        waiting_for_frame = true;
        return;
      }
      if (!waiting_for_frame && LastFrame == seen_last_frame) return;
      waiting_for_frame = false;
      seen_last_frame = LastFrame;
      ++frame;
      const int sprites = frame <= 30 ? 0 : 500 * ((frame - 31) / 10 + 1);
      const int rate = machine(sprites);
      frameavg = rate;
      plat::AdvanceClock(1000 / rate - (MMillisecs() - LastFrame));
    });
    // Sprites at scale 0 cover no pixels and the log is off, so a pass of 20000 costs little more
    // than its draw calls; the decisions never look at what was drawn.
    plat::EnableDrawLog(false);
    AimFor(aim, 0);
    plat::EnableDrawLog(true);
    plat::SetSleepHook(nullptr);
  }

  Harness harness_;
  GameFolder folder_;
};

TEST_F(EngineTestTest, TheBudgetsFollowTheRateHeldAtEachCount) {
  struct Case {
    const char* name;
    bool slow_at_start;
    Machine machine;
    int main_sprites, use_fps, slow_mode;
  } cases[] = {
      {"a rate that never drops", false, [](int) { return 60; }, 17999, 60, 0},
      {"exactly 54 at 1000", false, [](int n) { return n < 1000 ? 60 : 54; }, 1000, 30, 1},
      {"53 at 1000", false, [](int n) { return n < 1000 ? 60 : 53; }, 1000, 30, 1},
      {"54 at 1500", false, [](int n) { return n < 1500 ? 60 : n == 1500 ? 54 : 40; }, 1349, 60, 0},
      {"the pass of 500 never counts", false,
       [](int n) { return n == 500 ? 10 : n <= 1500 ? 60 : 40; }, 1349, 60, 0},
      {"slow mode at start aims for 30", true, [](int n) { return n < 2500 ? 30 : 24; }, 2249, 30,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options[OptESS] = c.slow_at_start ? 1 : 0;
    Run(c.machine, 60);
    EXPECT_EQ(DrawMax[1], c.main_sprites);
    EXPECT_EQ(DrawMax[2], 500);
    EXPECT_EQ(DrawMax[3], 500);
    EXPECT_EQ(UseFPS, c.use_fps);
    EXPECT_EQ(Options[OptESS], c.slow_mode);
  }
}

TEST_F(EngineTestTest, TheBudgetBeforeTheFallbackIsLogged) {
  struct Case {
    int rate_at_1000;
    const char* line;
  } cases[] = {{54, "\tMain sprites : 899"}, {53, "\tMain sprites : 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate_at_1000);
    Options[OptESS] = 0;
    const std::string log = folder_.files() + "Debug.txt";
    Run([&](int n) { return n < 1000 ? 60 : c.rate_at_1000; }, 60);
    const auto lines = GameFolder::ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Settings Overwritten, Set to Default Lower Limits at 30fps."),
              lines.end());
  }
}

}  // namespace
}  // namespace cv
