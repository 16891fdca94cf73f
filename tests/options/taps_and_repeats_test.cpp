// Taps shorter than a frame, held keys and clicks on the real title screen with its overlay:
// every press acts once, whether it lasted one poll or many, on the tabs of the 800-wide
// display's panel, the overlay's Tab toggle and choices, its start gate and its key grid.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "frontend/front_end_fixture.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "options/options_overlay.h"
#include "platform/input.h"
#include "scores/score_record.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawRecord;
using test::TapKey;
using test::TapMouse;

constexpr int kTab = 9, kEscape = 27, kKey1 = 49, kKey3 = 51, kKeyQ = 81, kKeyZ = 90;

// The pointer at a point of the canvas, as the frame service will sample it.
void PointAt(int cx, int cy) { plat::MoveVirtualMouse(static_cast<float>(cx), static_cast<float>(cy)); }

// Each case drives the title screen for a number of frames: input(frame) runs at the present of
// that frame and reaches the next one; it returns a failure text, or "" while all is well. The
// overlay opens on a Tab tap at frame 5 and is fully shown from frame 15 on.
struct Case {
  const char* what;
  long frames;
  std::function<std::string(long frame)> input;
};

class TapsAndRepeatsTest : public test::FrontEndTest {
 protected:
  void TearDown() override {
    test::FrontEndTest::TearDown();
    plat::FlushKeys();
    OptionScreen = 0;
    optin = -300;
  }
};

std::string Expect(bool ok, const std::string& failure) { return ok ? "" : failure; }

TEST_F(TapsAndRepeatsTest, EveryPressActsOnceHoweverShort) {
  ASSERT_EQ(MyScrw, 800);  // the default display: the wide panel of 415
  const size_t records = Highscores.size();
  int toggles = 0;
  const std::vector<Case> cases = {
      {"a tap of 3, then of 1, switches the tab each time", 12,
       [](long f) -> std::string {
         if (f == 5) TapKey(kKey3);
         if (f == 6) return Expect(FrontTab == TabAbout, "3 missed");
         if (f == 8) TapKey(kKey1);
         if (f == 9) return Expect(FrontTab == TabHiscore, "1 missed");
         return "";
       }},
      // Points inside the 415-wide panel's hiscore and about strips that the 335-wide panel's
      // strips do not cover.
      {"click taps take the strips of the 415-wide panel", 50,
       [](long f) -> std::string {
         if (f == 40) {
           if (PanelWidth != 415 || PanelX != 860) return "not the 415-wide panel in place";
           PointAt(1140, 30);
           TapMouse(1);
         }
         // The pointer moved in the same instant: the click is taken with the next sample of it.
         if (f == 41) return Expect(FrontTab == TabHiscore, "the click took the old position");
         if (f == 42) return Expect(FrontTab == TabAbout, "the about strip missed the click");
         if (f == 44) {
           PointAt(900, 30);
           TapMouse(1);
         }
         if (f == 46) return Expect(FrontTab == TabHiscore, "the hiscore strip missed the click");
         return "";
       }},
      {"a tap of Escape quits the title screen", 20,
       [](long f) -> std::string {
         if (f == 5) TapKey(kEscape);
         if (f == 6) return "the title screen went on after Escape";
         return "";
       }},
      {"Tab taps open and close the overlay", 40,
       [](long f) -> std::string {
         if (f == 5 || f == 20) TapKey(kTab);
         if (f == 5) return Expect(optin == -300, "opened early");
         if (f == 6) return Expect(optin == -268, "the tap did not open it");
         if (f == 15) return Expect(optin == 20, "not fully shown");
         if (f == 21) return Expect(optin == -12, "the second tap did not close it");
         return "";
       }},
      {"the open overlay blocks the start button", 40,
       [](long f) -> std::string {
         if (f == 5) TapKey(kTab);
         if (f == 20) TapKey(kKeyZ);
         if (f == 22) plat::InjectKey(kKeyZ, true);  // and held
         if (f > 20 && InGame != 0) return "a game started under the overlay";
         return "";
       }},
      {"thirty click taps on a choice all act", 80,
       [&toggles](long f) -> std::string {
         if (f == 5) TapKey(kTab);
         // One click every other frame; each acts in the frame after the one that read it.
         if (f >= 16 && f < 76 && f % 2 == 0) {
           if (Options[OptFullscreen] != toggles % 2) {
             return "click " + std::to_string(toggles) + " did nothing";
           }
           PointAt(30, 66);  // "Windowed", with the pointer moved in the same instant
           TapMouse(1);
           ++toggles;
         }
         if (f == 79) return Expect(toggles == 30 && Options[OptFullscreen] == 0, "clicks lost");
         return "";
       }},
      {"a tap over a key button binds it", 30,
       [](long f) -> std::string {
         if (f == 5) {
           TapKey(kTab);
           PointAt(324, 54);  // player 1's up button
         }
         if (f == 20) TapKey(kKeyQ);
         if (f == 21) return Expect(KeyV[SlotUp] == kKeyQ, "the tap bound nothing");
         return "";
       }},
      {"a Tab held until the panel is shown is not bound", 30,
       [](long f) -> std::string {
         if (f == 4) PointAt(324, 54);
         if (f == 5) plat::InjectKey(kTab, true);
         if (f == 25) plat::InjectKey(kTab, false);
         if (f == 24) {
           if (optin != 20) return "not fully shown";
           return Expect(KeyV[SlotUp] == 38, "Tab became a binding");
         }
         return "";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetLoopState();
    SetDefaultBindings();
    Options[OptFullscreen] = 0;
    OptionScreen = 0;
    optin = -300;
    PointAt(100, 900);
    plat::FlushKeys();
    std::string failure;
    const long ran = Run(c.frames, [&](long frame, const std::vector<DrawRecord>&) {
      if (failure.empty()) failure = c.input(frame);
    });
    EXPECT_EQ(failure, "");
    if (std::string(c.what).find("Escape") != std::string::npos) {
      EXPECT_EQ(ran, 5);
    } else {
      EXPECT_EQ(ran, c.frames);
    }
    plat::InjectKey(kKeyZ, false);
  }
  EXPECT_EQ(Highscores.size(), records);
}

}  // namespace
}  // namespace cv
