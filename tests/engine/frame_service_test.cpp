// The frame service: the limiter and the smoothed rate, the hot keys, the pointer, the mouse state,
// slow-system frames, comments and pop-ups, and the way out through the closing screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/save_wait_screen.h"
#include "engine/utilities.h"
#include "engine/way_out.h"
#include "engine/game_run.h"
#include "game/game_state.h"
#include "options/options_overlay.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/png_io.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "support/file_faults.h"
#include "support/harness.h"
#include "support/saves.h"

namespace cv {
namespace {

using plat::DrawKind;
using plat::DrawRecord;
using test::GameFolder;
using test::Harness;
using test::ProcessEnded;

constexpr int kTab = 9, kEscape = 27, kF4 = 115, kF11 = 122, kF12 = 123, kLeftAlt = 164;

class FrameServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenTheDisplay();
    plat::SetAutoMidHandle(true);
    plat::RgbaImage sheet;
    sheet.width = sheet.height = 128;
    sheet.pixels.assign(128 * 128 * 4, 255);
    CommonIconsF = plat::CreateImageFromPixels(sheet, 16, 16, 64, plat::kImageMasked);
    Options.fill(0);
    Options[OptWidth] = 640;
    Options[OptHeight] = 480;
    DrawMax.fill(0);
    DrawCount.fill(0);
    SkipDraw = 0;
    DebugMode = 0;
    InGame = 0;
    OptionScreen = 0;
    optin = -300;
    frameavg = FramesPerSec = 0;
    comments.clear();
    scoreget.clear();
    plat::FlushKeys();
    plat::ChangeDir(folder_.game());
    LastFrame = MMillisecs();
    harness_.OnFrame([this](long) { last_log_ = plat::FrameDrawLog(); });
  }

  // Also after a closing screen, which closes it.
  void OpenTheDisplay() {
    ASSERT_TRUE(plat::OpenDisplay(640, 480, 0, 60));
    VScrw = 1280;
    VScrh = 960;
    MyScrw = 640;
    MyScrh = 480;
    plat::SetVirtualResolution(VScrw, VScrh);
  }

  std::vector<DrawRecord> Texts() { return test::TextsIn(last_log_); }
  std::vector<DrawRecord> Rects() {
    std::vector<DrawRecord> rects;
    for (const auto& r : last_log_) {
      if (r.kind == DrawKind::Rect) rects.push_back(r);
    }
    return rects;
  }
  // A frame of the given length: the screen's work, then fps.
  int Frame(int work_ms, int show_pointer = 0) {
    plat::AdvanceClock(work_ms);
    return fps(60, 1, show_pointer);
  }

  Harness harness_;
  GameFolder folder_;
  std::vector<DrawRecord> last_log_;
};

TEST_F(FrameServiceTest, LimiterWaitsForFifteenMillisecondsAndSleepsAtLeastOnce) {
  const int32_t start = LastFrame;
  Frame(3);
  EXPECT_EQ(Frametook, 15);
  EXPECT_EQ(LastFrame - start, 15);
  Frame(40);
  EXPECT_EQ(Frametook, 41);
}

TEST_F(FrameServiceTest, SmoothedRate) {
  std::vector<int> rates;
  for (int i = 0; i < 12; ++i) {
    Frame(15);
    rates.push_back(FramesPerSec);
  }
  EXPECT_EQ(rates, (std::vector<int>{20, 34, 43, 49, 53, 56, 58, 59, 60, 60, 60, 60}));
  for (int i = 0; i < 30; ++i) Frame(0);
  EXPECT_EQ(FramesPerSec, 64);
  EXPECT_EQ(frameavg, 64);
  Frame(5000);
  EXPECT_EQ(FramesPerSec, 42);
}

TEST_F(FrameServiceTest, TabTogglesTheOverlayAndSavesEachTime) {
  const std::string settings = folder_.files() + kSettingsFileName;
  plat::InjectKey(kTab, true);
  Frame(0);
  EXPECT_EQ(OptionScreen, 1);
  EXPECT_EQ(optin, -268);
  ASSERT_EQ(plat::KindOf(settings), plat::FileKind::kFile);
  plat::DeleteFile(settings);
  plat::InjectKey(kTab, false);
  plat::InjectKey(kTab, true);
  Frame(0);
  EXPECT_EQ(OptionScreen, 0);
  EXPECT_EQ(plat::KindOf(settings), plat::FileKind::kFile);
  EXPECT_EQ(plat::CurrentDir(), folder_.game());
}

TEST_F(FrameServiceTest, DebugOverlayOnF12) {
  DrawMax[1] = 899;
  Frame(0);
  EXPECT_EQ(test::FindText(last_log_, "Hit F12 to remove this"), nullptr);
  plat::InjectKey(kF12, true);
  Frame(0);
  EXPECT_EQ(DebugMode, 1);
  const DrawRecord* hint = test::FindText(last_log_, "Hit F12 to remove this");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->x, 2);
  EXPECT_EQ(hint->y, 150);
  EXPECT_FLOAT_EQ(hint->sx, 1.5f);
  EXPECT_NE(test::FindText(last_log_, "Drawn Images : 0/899"), nullptr);
  EXPECT_NE(test::FindText(last_log_, "Drawn Particles : 0/0"), nullptr);
}

// The collection figure is read from the allocator only while the overlay shows it, and then it
// is the heap given back between two collection steps.
TEST_F(FrameServiceTest, CollectionFigureReadsTheHeapOnlyWhileShown) {
  const int64_t readings = plat::HeapReadings();
  for (int i = 0; i < 40; ++i) {
    Options[OptESS] = i < 20 ? 0 : 1;
    Frame(0);
  }
  EXPECT_EQ(plat::HeapReadings(), readings) << "the heap was read with the overlay off";
  Options[OptESS] = 0;

  plat::InjectKey(kF12, true);
  Frame(0);
  plat::InjectKey(kF12, false);
  ASSERT_EQ(DebugMode, 1);
  // A block far larger than the driver's swings from frame to frame, held over one step and
  // given back before the next.
  constexpr size_t kBlock = size_t{512} << 20;
  static void* volatile block;  // seen from outside, so the compiler keeps the allocation
  block = std::malloc(kBlock);
  ASSERT_NE(block, nullptr);
  Frame(0);
  Frame(0);
  std::free(block);
  Frame(0);
  Frame(0);
  std::string shown;
  for (const auto& r : Texts()) {
    if (r.text.rfind("Collection : ", 0) == 0 && r.y == 40) shown = r.text;
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_GE(std::atoll(shown.substr(13).c_str()), static_cast<int64_t>(kBlock) * 7 / 8) << shown;
  EXPECT_GT(plat::HeapReadings(), readings);
}

TEST_F(FrameServiceTest, PointerOnlyWhenAskedOrWithTheOverlay) {
  plat::InjectMouseMove(320, 240);
  auto pointer = [this]() -> const DrawRecord* {
    for (const auto& r : last_log_) {
      if (r.kind == DrawKind::Image && r.image == CommonIconsF && r.cell == 63) return &r;
    }
    return nullptr;
  };
  Frame(0, 0);
  EXPECT_EQ(pointer(), nullptr);
  Frame(0, 1);
  ASSERT_NE(pointer(), nullptr);
  EXPECT_FLOAT_EQ(pointer()->x, 640 + 12);
  EXPECT_FLOAT_EQ(pointer()->y, 480 + 12);
  EXPECT_FLOAT_EQ(pointer()->sx, 1.5f);
  OptionScreen = 1;
  Frame(0, 0);
  EXPECT_NE(pointer(), nullptr);
}

TEST_F(FrameServiceTest, MouseStateOfTheFrame) {
  plat::InjectMouseMove(100, 50);
  Frame(0);
  EXPECT_EQ(mx, 200);
  EXPECT_EQ(my, 100);
  plat::InjectMouseMove(101, 51);
  plat::InjectMouseButton(1, true);
  plat::InjectMouseButton(1, false);
  Frame(0);
  EXPECT_EQ(wx, 200);
  EXPECT_EQ(wy, 100);
  EXPECT_EQ(mx, 202);
  // The press is read once, at the frame's end with the pointer, for every reader of the next
  // frame: the overlay, which runs first, leaves it there.
  EXPECT_EQ(mh1, 1);
  EXPECT_EQ(mh2, 0);
  Frame(0);
  EXPECT_EQ(mh1, 0);
}

TEST_F(FrameServiceTest, EscapeOpensThePauseOnlyDuringAGame) {
  plat::InjectKey(kEscape, true);
  EXPECT_EQ(Frame(0), 0);
  InGame = 2;
  EXPECT_EQ(Frame(0), 0);
  InGame = 1;
  GameStart = 1000;
  // Escape is let go while the pause waits for it, and pressed again on the pause's first frame.
  plat::SetSleepHook([](int) { plat::InjectKey(kEscape, false); });
  harness_.OnFrame([](long) {
    if (InGame == 2) plat::InjectKey(kEscape, true);
  });
  EXPECT_EQ(Frame(0), 1);
  EXPECT_EQ(InGame, 1);
  EXPECT_EQ(Frame(0), 0);
}

TEST_F(FrameServiceTest, EscapeTappedAfterADrawnFramesLookStillPausesInSlowSystemMode) {
  Options[OptESS] = 1;
  InGame = 1;
  GameStart = 1000;
  // The tap comes at the drawn frame's present, after its look for Escape; the next frame is
  // skipped. The pause then ends on Escape held on its first drawn frame, let go while it waits.
  bool tapped = false, paused = false;
  plat::SetSleepHook([&](int) {
    if (paused) plat::InjectKey(kEscape, false);
  });
  harness_.OnFrame([&](long) {
    if (InGame == 1 && !tapped) {
      tapped = true;
      test::TapKey(kEscape);
    }
    if (InGame == 2) {
      paused = true;
      plat::InjectKey(kEscape, true);
    }
  });
  std::vector<int> results;
  for (int i = 0; i < 4; ++i) results.push_back(Frame(0));
  EXPECT_TRUE(paused);
  EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 0})) << "the pause opens on the next drawn frame";
  EXPECT_EQ(InGame, 1);
}

TEST_F(FrameServiceTest, SlowSystemPresentsEverySecondFrame) {
  Options[OptESS] = 1;
  const long before = plat::PresentCount();
  for (int i = 0; i < 6; ++i) Frame(0);
  EXPECT_EQ(plat::PresentCount() - before, 3);
  EXPECT_EQ(SkipDraw, 0);
  Options[OptESS] = 0;
  for (int i = 0; i < 4; ++i) Frame(0);
  EXPECT_EQ(plat::PresentCount() - before, 7);
}

TEST_F(FrameServiceTest, ScreenshotWaitsForADrawnFrameAndLandsInTheSettingsFolder) {
  Options[OptESS] = 1;
  SkipDraw = 1;
  plat::InjectKey(kF11, true);
  Frame(0);
  EXPECT_TRUE(comments.empty());
  Frame(0);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.front()->txt, "Saved Screenshot");
  EXPECT_EQ(plat::CurrentDir(), folder_.game());
  int pngs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.files())) {
    const std::string name = entry.path().filename().string();
    if (name.find("Kestrow Up (Screenshot_") == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      ++pngs;
      EXPECT_EQ(name.find(':'), std::string::npos);
      plat::RgbaImage shot;
      ASSERT_TRUE(plat::LoadPng(entry.path().string(), shot));
      EXPECT_EQ(shot.width, 640);
      EXPECT_EQ(shot.height, 480);
    }
  }
  EXPECT_EQ(pngs, 1);
}

TEST_F(FrameServiceTest, CommentsRowsColoursAndLifetime) {
  AddComment("first", 1);
  AddComment("second", 1);
  Frame(0);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].y, 944);
  EXPECT_EQ(texts[1].y, 930);
  EXPECT_EQ(texts[0].r, 0);  // black on yellow while young
  auto rects = Rects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].r, 255);
  EXPECT_EQ(rects[0].b, 0);
  EXPECT_FLOAT_EQ(rects[0].alpha, 0.7f);
  EXPECT_EQ(rects[0].w, plat::TextWidth("first"));

  for (int i = 0; i < 59; ++i) Frame(0);
  EXPECT_EQ(Texts()[0].r, 255);  // tick 60: white on black
  EXPECT_EQ(Rects()[0].r, 0);
  for (int i = 0; i < 120; ++i) Frame(0);
  EXPECT_TRUE(comments.empty());
  EXPECT_EQ(Texts().size(), 2u);  // drawn on their last frame, then gone
  Frame(0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(FrameServiceTest, PopUpsRiseFadeAndAddToTheScore) {
  score = 0;
  Gimme(50, 100, 200, 255, 255, 0);
  EXPECT_EQ(score, 50);
  Frame(0);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "50");
  EXPECT_EQ(texts[0].x, 100 - plat::TextWidth("50") / 2);
  EXPECT_NEAR(texts[0].alpha, 119.0f / 120.0f, 1e-5);
  EXPECT_EQ(texts[0].b, 0);
  for (int i = 0; i < 119; ++i) Frame(0);
  EXPECT_TRUE(scoreget.empty());
  EXPECT_EQ(Texts()[0].alpha, 0);
  Gimme(-20, 0, 0, 1, 2, 3);
  EXPECT_EQ(score, 30);
  Frame(0);
  EXPECT_EQ(Texts()[0].text, "-20");
}

TEST_F(FrameServiceTest, AltF4AndCloseRequestEndThroughTheClosingScreen) {
  plat::InjectKey(kF4, true);
  Frame(0);
  plat::InjectKey(kLeftAlt, true);
  int passes = 0;
  plat::SetSleepHook([&](int) { ++passes; });
  try {
    Frame(0);
    FAIL() << "Alt+F4 did not end the program";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  // Alt+F4 stays held: the release wait gives up after 120 passes and the press wait ends at once.
  EXPECT_GE(passes, 120);
  EXPECT_EQ(plat::KindOf(folder_.files() + kSettingsFileName), plat::FileKind::kFile);
}

TEST_F(FrameServiceTest, AltF4TappedAcrossAFrameEndStillEnds) {
  // A tapped chord's Alt can come in one frame and its F4 in the next.
  plat::InjectKey(kLeftAlt, true);
  plat::InjectKey(kLeftAlt, false);
  Frame(0);
  plat::InjectKey(kF4, true);
  plat::InjectKey(kF4, false);
  // The closing screen then waits for a new press: a close request a second later.
  int slept = 0;
  plat::SetSleepHook([&](int ms) {
    slept += ms;
    if (slept >= 1000) plat::InjectCloseRequest();
  });
  EXPECT_THROW(Frame(0), ProcessEnded);
  EXPECT_GE(slept, 1000) << "the closing screen did not wait for a new press";
}

TEST_F(FrameServiceTest, CloseRequestEndsAfterASecondRequest) {
  plat::InjectCloseRequest();
  int sleeps = 0;
  plat::SetSleepHook([&](int ms) {
    if (ms == 16) ++sleeps;
    if (sleeps == 1 && ms == 1) plat::InjectCloseRequest();
  });
  EXPECT_THROW(Frame(0), ProcessEnded);
  EXPECT_EQ(sleeps, 1);
}

TEST_F(FrameServiceTest, ClosingScreenEndsOnAPressMadeAfterItOpens) {
  constexpr int kSpace = 32, kNever = -1, kCloseAtMs = 3000;
  struct Case {
    const char* what;
    bool chord_held;  // Alt+F4 stays down from before the screen until release_ms
    int release_ms;   // on the sleep clock from the screen's present
    int tap_ms;       // then a tap of tap_vk (or a click of button 1 for vk 0)
    int tap_vk;
    int ends_at_ms;   // the sleep clock when the process ends: the next pass after the tap
  } cases[] = {
      // The chord's tap still holds while Space is tapped: Space is a new press all the same.
      {"Space tapped 150 ms after the chord was", false, kNever, 150, kSpace, 160},
      {"F4 tapped again 150 ms after the chord", false, kNever, 150, kF4, 160},
      {"a click 150 ms after the chord", false, kNever, 150, 0, 160},
      {"Space tapped while the chord is still held", true, kNever, 150, kSpace, 160},
      // A held chord ends nothing until it is let go and pressed again.
      {"the held chord let go and F4 tapped again", true, 500, 800, kF4, 800},
      {"a tapped chord and no further key", false, kNever, kNever, 0, kCloseAtMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!plat::DisplayOpen()) OpenTheDisplay();
    plat::FlushKeys();
    plat::InjectKey(kLeftAlt, true);
    plat::InjectKey(kF4, true);
    if (!c.chord_held) {
      plat::InjectKey(kF4, false);
      plat::InjectKey(kLeftAlt, false);
    }
    bool opened = false;
    harness_.OnFrame([&](long) {
      if (test::FindText(plat::FrameDrawLog(), "Thanks for Playing") != nullptr) opened = true;
    });
    int slept = 0;
    plat::SetSleepHook([&](int ms) {
      if (!opened) return;
      const int before = slept;
      slept += ms;
      const auto reached = [&](int at) { return at != kNever && before < at && slept >= at; };
      if (reached(c.release_ms)) {
        plat::InjectKey(kF4, false);
        plat::InjectKey(kLeftAlt, false);
      }
      if (reached(c.tap_ms)) c.tap_vk == 0 ? test::TapMouse(1) : test::TapKey(c.tap_vk);
      if (reached(kCloseAtMs)) plat::InjectCloseRequest();
    });
    EXPECT_THROW(Frame(0), ProcessEnded);
    EXPECT_TRUE(opened);
    EXPECT_GE(slept, c.ends_at_ms);
    EXPECT_LT(slept, c.ends_at_ms + 20);
    plat::SetSleepHook(nullptr);
  }
}

// The scores are saved on the way out, after the last frame of any screen: the closing screen is
// the only place left to show that they did not land and where they went.
TEST_F(FrameServiceTest, TheClosingScreenSaysWhereTheScoresWentWhenTheirSaveDidNotLand) {
  // A folder where the score file should be: the save leaves it alone and keeps the game beside it.
  std::filesystem::create_directory(folder_.game() + "nuscores.dat");
  auto game = std::make_shared<Scores>();
  game->Name = "Kes";
  game->Score = 120;
  Highscores.push_back(game);
  bool told = false;
  harness_.OnFrame([&](long) {
    const auto& log = plat::FrameDrawLog();
    if (test::FindText(log, "Thanks for Playing") == nullptr) return;
    told = test::FindText(log, "Could not save nuscores.dat: your scores are kept beside it") != nullptr;
    plat::InjectCloseRequest();  // ends the closing screen's wait
  });
  plat::InjectCloseRequest();
  EXPECT_THROW(Frame(0), ProcessEnded);
  EXPECT_TRUE(told) << "the closing screen does not say that the scores were kept beside their file";
  Highscores.clear();
}

// A close request while a Tab save waits for another copy's lock ends the wait, and the frame it
// came in is the program's last: at the title, and at the name prompt after a game, whose record
// is made under the name typed so far. The way out's own saves then wait no more (the player has
// asked already): the wait's screen shows once, for the Tab save alone.
TEST_F(FrameServiceTest, AQuitWhileATabSaveWaitsEndsThatFrameAndNoLaterSaveWaits) {
  constexpr int kEnter = 13;
  // The wait's own frame: its comment over the background, without the pointer a screen draws.
  const auto wait_frame = [] {
    const auto& log = plat::FrameDrawLog();
    const bool pointer = std::any_of(log.begin(), log.end(), [](const DrawRecord& r) {
      return r.kind == DrawKind::Image && r.image == CommonIconsF && r.cell == 63;
    });
    return !pointer && test::FindText(log, kSaveWaitComment) != nullptr;
  };
  for (const bool at_name_prompt : {false, true}) {
    SCOPED_TRACE(at_name_prompt ? "at the name prompt" : "at the title");
    if (!plat::DisplayOpen()) OpenTheDisplay();
    plat::FlushKeys();
    comments.clear();
    MyName = "Kes";
    std::string recorded = "none";
    SetGameLeft(at_name_prompt ? GameLeft::kEnded : GameLeft::kNone, [&] { recorded = MyName; });

    test::CopyHoldingLock other(folder_.files() + kSettingsFileName + ".lock", [] {});
    ASSERT_EQ(other.problem(), "");
    int waits = 0, frame = 0, presents_after_wait = 0;
    bool went_on = false;
    harness_.OnFrame([&](long) {
      if (test::FindText(plat::FrameDrawLog(), "Thanks for Playing") != nullptr) return;
      if (wait_frame()) {
        // The player closes the window while the save waits (a later wait is let go the same way,
        // or the run would wait for good).
        ++waits;
        plat::InjectCloseRequest();
        return;
      }
      if (waits > 0) {
        // The frame whose save waited is presented once more; another frame means the loop went on.
        if (++presents_after_wait > 1) {
          went_on = true;
          test::TapKey(kEnter);  // so that a prompt that went on ends
        }
        return;
      }
      if (++frame == 1) plat::InjectChar('Q');
      if (frame == 2) test::TapKey(kTab);
    });
    bool ended = false;
    try {
      if (at_name_prompt) {
        GetPlayerName();
      } else {
        for (int i = 0; i < 3; ++i) Frame(0, 1);
      }
    } catch (const ProcessEnded& end) {
      ended = true;
      EXPECT_EQ(end.code, 0);
    }
    other.Go();
    EXPECT_EQ(other.Wait(), "");
    EXPECT_TRUE(ended) << "the program did not end";
    EXPECT_FALSE(went_on) << "the frame loop went on after the quit";
    EXPECT_EQ(waits, 1) << "a save after the quit waited for the lock again";
    EXPECT_EQ(recorded, at_name_prompt ? "KesQ" : "none");
    SetGameLeft(GameLeft::kNone);
    test::ForgetQuitAskedDuringSaveWait();
  }
}

}  // namespace
}  // namespace cv
