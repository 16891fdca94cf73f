// Long runs through the real loops on the manual clock: many Applies in a row, and a hundred games
// (title screen, games to game over, name prompts, pause screens, screenshots and Applies with
// changing settings; some twelve minutes of game clock) played as four runs of twenty-five, each
// its own process from the start to the real quit, so that they take four cores rather than one.
// What a run loads must not pile up, and each run checks that of itself. The heap is read once a present is over and a few bare frames have passed
// since the last Apply: read sooner, it still holds the memory the driver took for the heavy
// frames of the Apply's engine test, some 13 MB more or less from one Apply to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/closing_screen.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/startup.h"
#include "frontend/front_end_state.h"
#include "frontend/title_screen.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "audio/sound_effects.h"
#include "options/options_overlay.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;
using test::Harness;

constexpr int kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32, kF11 = 122;
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr int kApplyX = 24, kApplyY = 284;  // inside "Apply" on the fully shown panel

// Bare frames after an Apply before the heap is read.
constexpr int kRestFrames = 5;

// The channels the engine can still stop: those its channel table and its music channel name.
int ChannelsNamed() {
  std::set<int> named(Channel.begin(), Channel.end());
  named.insert(MusicChannel);
  named.erase(0);
  return static_cast<int>(named.size());
}

// What a run holds at one moment.
struct Holdings {
  int64_t heap = 0;
  int sources = 0;
  int sounds = 0;
  int channels = 0;  // held by the audio layer
  int named = 0;     // of those, at most this many can the engine still reach
};

Holdings Now() {
  return {plat::BytesInUse(), plat::LiveAudioSources(), plat::HeldSounds(), plat::HeldChannels(), ChannelsNamed()};
}

std::string Describe(const Holdings& h) {
  return "heap " + std::to_string(h.heap) + " B, " + std::to_string(h.sources) + " audio sources, " +
         std::to_string(h.sounds) + " sounds, " + std::to_string(h.channels) + " channels (" +
         std::to_string(h.named) + " named by the engine)";
}

// The window pixel whose canvas position truncates to c.
int WindowPixel(int c, int canvas, int window) {
  for (int px = c * window / canvas - 2; px <= c * window / canvas + 3; ++px) {
    if (static_cast<int>(static_cast<float>(px) * static_cast<float>(canvas) / static_cast<float>(window)) == c) {
      return px;
    }
  }
  return c * window / canvas;
}

void PointAt(int cx, int cy) {
  plat::InjectMouseMove(WindowPixel(cx, VScrw, MyScrw), WindowPixel(cy, VScrh, MyScrh));
}

void Tap(int vk) {
  plat::InjectKey(vk, true);
  plat::InjectKey(vk, false);
}

void Click() {
  plat::InjectMouseButton(1, true);
  plat::InjectMouseButton(1, false);
}

// Drives "Apply" through real frames: Tab, the slide in, the pointer onto the box, the click.
// Step() runs once per presented frame and reports when the click has been made.
class ApplyDriver {
 public:
  void Begin() { step_ = 1; }
  bool Busy() const { return step_ != 0; }
  int applies() const { return applies_; }
  void Step() {
    if (step_ == 0) return;
    if (step_ == 1 && OptionScreen == 0) Tap(kTab);
    if (step_ == 1) step_ = 2;
    if (step_ == 2 && optin == 20) {
      PointAt(kApplyX, kApplyY);
      step_ = 3;
      return;
    }
    if (step_ == 3 && mx == kApplyX && my == kApplyY) {
      Click();
      ++applies_;
      step_ = 0;
    }
  }

 private:
  int step_ = 0;
  int applies_ = 0;
};

// The settings each Apply opens with: volumes, window or full screen, and the next listed size.
void ChangeSettings(int n) {
  Options[OptMaster] = (n * 37) % 101;
  Options[OptSound] = (n * 53 + 11) % 101;
  Options[OptMusic] = (n * 71 + 5) % 101;
  Options[OptFullscreen] = n % 3 == 0 ? 1 : 0;
  if (MostResses > 0) {
    Options[OptResolution] = Options[OptResolution] % MostResses + 1;
    Options[OptWidth] = ResolutionW[static_cast<size_t>(Options[OptResolution])];
    Options[OptHeight] = ResolutionH[static_cast<size_t>(Options[OptResolution])];
  }
}

// Fifty Applies on a bare screen: after the first, the audio sources and the sounds held stay
// where they were (a reload that kept what it replaced grows them by a whole set each time), and
// after a warm-up of five the heap stops growing. The heap is read a few bare frames after each
// Apply and taken as the peak of five Applies in a row, since even there the driver's own buffers
// differ by some megabytes from one Apply to the next.
TEST(Reload, FiftyAppliesHoldNoMoreThanOne) {
  constexpr int kApplies = 50;
  constexpr int kWarmUp = 5;
  constexpr int kWindow = 5;
  constexpr int64_t kGrowthPerApply = 256 * 1024;
  GameFolder folder;
  Harness harness;
  StartUp();
  plat::FlushKeys();
  ApplyDriver apply;
  harness.OnFrame([&](long) { apply.Step(); });
  std::vector<Holdings> after;  // after[n - 1]: after the nth Apply
  bool read_now = false;
  harness.AfterFrame([&](long) {
    if (read_now) after.push_back(Now());
    read_now = false;
  });

  for (int round = 1; round <= kApplies; ++round) {
    ChangeSettings(round);
    Options[OptESS] = 0;
    apply.Begin();
    // The Apply acts in the frame after its click; the reading comes kRestFrames frames on.
    for (int frame = 0, rest = 0; rest < kRestFrames; ++frame) {
      ASSERT_LT(frame, 200) << "Apply " << round << " never clicked";
      if (!apply.Busy()) ++rest;
      read_now = rest == kRestFrames;
      CLS3d(1);
      fps(60, 1, 1);
    }
    ASSERT_EQ(after.size(), static_cast<size_t>(round)) << "no reading after Apply " << round;
  }
  harness.OnFrame(nullptr);
  harness.AfterFrame(nullptr);

  auto peak_heap = [&](int first_apply) {
    int64_t peak = 0;
    for (int n = first_apply; n < first_apply + kWindow; ++n) {
      peak = std::max(peak, after[static_cast<size_t>(n - 1)].heap);
    }
    return peak;
  };
  const int64_t warm = peak_heap(kWarmUp + 1);
  const int64_t last = peak_heap(kApplies - kWindow + 1);
  constexpr int kApart = kApplies - kWindow - kWarmUp;
  std::cout << "after 1 Apply: " << Describe(after.front()) << "\nafter 50 Applies: " << Describe(after.back())
            << "\npeak heap over Applies 6-10: " << warm << " B, over Applies 46-50: " << last << " B\n";
  EXPECT_EQ(apply.applies(), kApplies);
  EXPECT_LE(after.back().sources, after.front().sources);
  EXPECT_EQ(after.back().sounds, after.front().sounds);
  EXPECT_EQ(after.back().channels, after.front().channels);
  EXPECT_LT(last - warm, kGrowthPerApply * kApart)
      << "the heap grows by " << (last - warm) / kApart << " B an Apply";
}

// A simple autopilot: keeps the head off fences (and walls where it can) until its move budget is
// spent, then heads straight for the nearest fence.
class Autopilot {
 public:
  void NewGame(int budget) {
    budget_ = budget;
    moves_ = 0;
    final_ = 0;
    still_ = 0;
    last_x_ = px;
    last_y_ = py;
  }
  int moves() const { return moves_; }
  int StuckFor() const { return still_; }
  void Steer() {
    still_ = (px != last_x_ || py != last_y_) ? 0 : still_ + 1;
    if (px != last_x_ || py != last_y_) ++moves_;
    last_x_ = px;
    last_y_ = py;
    // Spent, it picks the way with the least room once and holds it.
    if (moves_ < budget_) final_ = 0;
    if (moves_ >= budget_ && (final_ == 0 || pd == 0)) final_ = Choose(false);
    const int want = moves_ < budget_ ? Choose(true) : final_;
    for (const Dir& d : kDirs) plat::InjectKey(d.key, d.pd == want);
  }
  static void Release() {
    for (const Dir& d : kDirs) plat::InjectKey(d.key, false);
  }

 private:
  struct Dir {
    int pd, dx, dy, key;
  };
  static constexpr std::array<Dir, 4> kDirs = {
      {{1, 1, 0, kRight}, {2, 0, 1, kDown}, {3, -1, 0, kLeft}, {4, 0, -1, kUp}}};

  static int Cell(int x, int y) {
    if (x < 0 || y < 0 || x >= kBoardSize || y >= kBoardSize) return CellFence;
    return Grid[static_cast<size_t>(CellIndex(x, y))];
  }
  // Free cells straight ahead, a wall costing more than open ground.
  static int Room(const Dir& d) {
    int room = 0;
    for (int step = 1; step < kBoardSize; ++step) {
      const int cell = Cell(px + d.dx * step, py + d.dy * step);
      if (cell == CellFence) break;
      room += cell == CellWall ? 0 : 2;
    }
    return room;
  }
  // Alive, the free direction with the most room ahead (keeping on counts a little extra, so
  // the head runs long straights); spent, the one with the least, to meet a fence soon.
  int Choose(bool alive) const {
    int best = 0, best_score = -1;
    for (const Dir& d : kDirs) {
      // Steering refuses a turn into a wall, and a fence ends the run.
      const int next = Cell(px + d.dx, py + d.dy);
      if (next == CellFence || next == CellWall) continue;
      const int room = Room(d) + (d.pd == pd ? 3 : 0);
      const int score = alive ? room : 1000 - room;
      if (score > best_score) {
        best = d.pd;
        best_score = score;
      }
    }
    return best;
  }

  int budget_ = 0;
  int moves_ = 0;
  int final_ = 0;
  int still_ = 0;
  int last_x_ = 0, last_y_ = 0;
};

// The games each run plays: 25, or KU_SOAK_GAMES (from 12 on: the tenth game is the warm reading,
// and twelve games hold the twelve readings at rest the heap's comparison needs), which the
// sanitizer builds set lower to fit their slower frames into CI's time.
constexpr int kGamesPerRun = 25;
int SoakGames() {
  const char* text = std::getenv("KU_SOAK_GAMES");
  if (text == nullptr || *text == '\0') return kGamesPerRun;
  char* end = nullptr;
  const long games = std::strtol(text, &end, 10);
  if (*end != '\0' || games < 12 || games > 1000) {
    ADD_FAILURE() << "KU_SOAK_GAMES=" << text << " is no count of games from 12 to 1000; playing " << kGamesPerRun;
    return kGamesPerRun;
  }
  return static_cast<int>(games);
}

// What a game is given, by its number in the hundred (from 0): the pause screens, screenshots and
// Applies fall on different games of each run, and every run's autopilot plays other budgets.
bool PausesIn(int game) { return game % 5 == 1; }
bool ShotIn(int game) { return game % 7 == 3; }
bool AppliesIn(int game) { return game % 4 == 2; }
int MovesOf(int game) { return 3 + (game * 7) % 12; }
// An Apply on the title screen before every second game: a run of 25 games thus has the twelve
// readings at rest after such Applies that the heap's comparison needs.
bool AppliesBefore(int game) { return game % 2 == 0; }

class SoakTest : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::SetSleepHook(nullptr);
    Autopilot::Release();
    for (const int vk : {kEscape, kEnter, kSpace, kTab, kF11}) plat::InjectKey(vk, false);
    OptionScreen = 0;
    optin = -300;
  }
  // Plays the run of games from first_game (a number in the hundred) and checks it.
  void PlayRun(int first_game);
  GameFolder folder_;
  Harness harness_;
};

TEST_F(SoakTest, Games1To25WithPausesShotsAndAppliesStaySteady) { PlayRun(0); }
TEST_F(SoakTest, Games26To50WithPausesShotsAndAppliesStaySteady) { PlayRun(25); }
TEST_F(SoakTest, Games51To75WithPausesShotsAndAppliesStaySteady) { PlayRun(50); }
TEST_F(SoakTest, Games76To100WithPausesShotsAndAppliesStaySteady) { PlayRun(75); }

void SoakTest::PlayRun(int first_game) {
  const int kGames = SoakGames();
  const long kFrameLimit = 2000L * kGames;
  constexpr long kGameFrameLimit = 5000;
  constexpr size_t kNewestKept = 50;  // the hiscore panel keeps at least this many newest of a table
  FrontTab = SlideIn = PanelX = 0;
  ClickLock = StartDown = StartLock = EscapeLock = QuitFront = 0;
  const int32_t start_mark = StartUp();
  plat::FlushKeys();
  const int32_t clock_at_start = plat::Millisecs();

  enum class Phase { Title, Game, Quitting };
  Phase phase = Phase::Title;
  ApplyDriver apply;
  Autopilot pilot;
  int games = 0, pauses = 0, shots = 0, pause_frames = 0;
  long title_frames = 0, total = 0, game_frames = 0;
  // A game's end is its new record; the count of Highscores cannot tell, since the hiscore panel
  // prunes old records beyond the newest of a table once there are enough of them.
  const Scores* last_record = High.get();
  std::vector<ScoreRef> finished;
  std::vector<Holdings> after_game;
  // Read at the title screen, kRestFrames frames after each Apply made there, with its count.
  std::vector<std::pair<int, Holdings>> at_rest;
  int rest_frames = 0;
  bool read_game = false, read_rest = false;
  bool quitting_game = false;
  bool paused_this_game = false, shot_this_game = false, applied_this_game = false;

  // Keys that end a waiting screen (the pause screen, the name prompt, the closing screen) are
  // let go while it waits, as a hand would; the closing screen then takes Space.
  long quit_sleeps = 0;
  plat::SetSleepHook([&](int) {
    for (const int vk : {kEscape, kEnter, kSpace, kF11}) plat::InjectKey(vk, false);
    if (phase == Phase::Quitting && ++quit_sleeps > 200) plat::InjectKey(kSpace, true);
  });

  harness_.OnFrame([&](long) {
    ++total;
    if (total > kFrameLimit) {
      ADD_FAILURE() << "the run did not end in " << kFrameLimit << " frames";
      throw test::ProcessEnded{-1};
    }
    apply.Step();
    if (phase == Phase::Quitting) return;

    if (phase == Phase::Title) {
      ++title_frames;
      const bool applies_here = AppliesBefore(first_game + games) && games < kGames;  // none before the quit
      if (title_frames == 2 && applies_here) {
        ChangeSettings(apply.applies());
        apply.Begin();
        rest_frames = 0;
      }
      if (title_frames > 4 && !apply.Busy() && OptionScreen == 0 && optin == -300) {
        if (applies_here && rest_frames < kRestFrames) {
          read_rest = ++rest_frames == kRestFrames;
          return;
        }
        if (games == kGames) {
          phase = Phase::Quitting;
          plat::InjectKey(kEscape, true);
          return;
        }
        plat::InjectKey(kEnter, true);
      }
      if (InGame == 1) {
        phase = Phase::Game;
        pilot.NewGame(MovesOf(first_game + games));
        paused_this_game = shot_this_game = applied_this_game = false;
        pause_frames = 0;
        game_frames = 0;
        quitting_game = false;
      }
      return;
    }

    // In a game: its frames, the pause screen's, and the name prompt's after it.
    if (High && High.get() != last_record) {  // the game's record is in: back on the title screen
      last_record = High.get();
      finished.push_back(High);
      ++games;
      Autopilot::Release();
      phase = Phase::Title;
      title_frames = 0;
      read_game = true;
      return;
    }
    if (InGame == 2) {  // the pause screen takes a choice once every key is up
      Autopilot::Release();
      ++pause_frames;
      if (quitting_game) plat::InjectKey(kDown, pause_frames == 2);  // down to "Quit"
      if (pause_frames >= 4) plat::InjectKey(kSpace, true);
      return;
    }
    if (InGame == 0) {  // the name prompt
      Autopilot::Release();
      plat::InjectKey(kEnter, true);
      return;
    }
    if (++game_frames > kGameFrameLimit) {
      ADD_FAILURE() << "game " << first_game + games + 1 << " did not end in " << kGameFrameLimit << " frames";
      throw test::ProcessEnded{-1};
    }
    pilot.Steer();
    // A head walled in where it stands cannot be steered out, and a game the autopilot cannot
    // end in time would stall the run: such a game is quit from the pause screen.
    if ((pilot.StuckFor() > 600 || game_frames > 3000) && !quitting_game) {
      quitting_game = true;
      pause_frames = 0;
      plat::InjectKey(kEscape, true);
      return;
    }
    if (!paused_this_game && PausesIn(first_game + games) && pilot.moves() >= 6) {
      paused_this_game = true;
      ++pauses;
      plat::InjectKey(kEscape, true);
    }
    if (!shot_this_game && ShotIn(first_game + games) && pilot.moves() >= 4) {
      shot_this_game = true;
      ++shots;
      Tap(kF11);
    }
    if (!applied_this_game && AppliesIn(first_game + games) && pilot.moves() >= 5) {
      applied_this_game = true;
      ChangeSettings(apply.applies());
      apply.Begin();
    }
  });

  harness_.AfterFrame([&](long) {
    if (read_game) {
      after_game.push_back(Now());
      if (games % 10 == 0) std::cout << "game " << first_game + games << ": " << total << " frames, " << Describe(after_game.back()) << std::endl;
    }
    if (read_rest) at_rest.emplace_back(apply.applies(), Now());
    read_game = read_rest = false;
  });

  // The closing screen ends the process; here that unwinds to this point.
  std::array<int, 100> options_at_quit{};
  std::array<int, 101> keys_at_quit{};
  try {
    RunTitleScreen(start_mark);
    Finish();
  } catch (const test::ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  options_at_quit = Options;
  keys_at_quit = KeyV;
  harness_.OnFrame(nullptr);
  harness_.AfterFrame(nullptr);
  plat::SetSleepHook(nullptr);

  const double minutes = static_cast<uint32_t>(plat::Millisecs() - clock_at_start) / 60000.0;
  std::cout << games << " games, " << apply.applies() << " Applies, " << pauses << " pause screens, " << shots
            << " screenshots in " << total << " frames, " << minutes << " minutes on the clock\n";
  ASSERT_EQ(games, kGames);
  int applies_due = 0;
  for (int g = first_game; g < first_game + kGames; ++g) {
    applies_due += AppliesBefore(g) ? 1 : 0;  // on the title screen
    applies_due += AppliesIn(g) ? 1 : 0;
  }
  EXPECT_EQ(apply.applies(), applies_due);
  EXPECT_GE(pauses, kGames / 10);
  EXPECT_GE(shots, kGames / 10);

  // Flat after warm-up: the run's tenth game against its last. A channel the layer holds and the engine
  // no longer names is one nothing will stop: OpenAL's sources pass on to new channels, so only
  // the channels show it.
  ASSERT_EQ(after_game.size(), static_cast<size_t>(kGames));
  const Holdings& warm = after_game[9];
  const Holdings& last = after_game.back();
  std::cout << "after game " << first_game + 10 << ": " << Describe(warm) << "\nafter game " << first_game + kGames
            << ": " << Describe(last) << "\n";
  EXPECT_LE(last.sounds, warm.sounds);
  for (size_t g = 0; g < after_game.size(); ++g) {
    EXPECT_LE(after_game[g].channels, after_game[g].named) << "after game " << g + 1;
  }
  // The heap at rest: the lowest of five readings after the third to seventh Applies on the title
  // screen (the first ones still fill the driver's and the allocator's pools) against the lowest of
  // the last five, at most 256 KB an Apply apart. Even at rest a reading holds some 20 MB of the
  // driver's more after some runs of games than after others; what is kept for good raises the
  // lowest.
  // Two windows of five apart from the first two take twelve Applies on the title screen, one
  // every second game: a shorter run (a sanitizer build's) leaves the heap to the full runs.
  constexpr size_t kWindow = 5;
  if (at_rest.size() >= 2 + 2 * kWindow) {
    auto lowest_at_rest = [&](size_t first) {
      int64_t lowest = at_rest[first].second.heap;
      for (size_t k = first + 1; k < first + kWindow; ++k) lowest = std::min(lowest, at_rest[k].second.heap);
      return lowest;
    };
    const size_t last_window = at_rest.size() - kWindow;
    const int64_t rest_warm = lowest_at_rest(2), rest_last = lowest_at_rest(last_window);
    const int applies_apart = at_rest[last_window].first - at_rest[2].first;
    std::cout << "lowest heap at rest after Applies " << at_rest[2].first << "-" << at_rest[2 + kWindow - 1].first
              << ": " << rest_warm << " B, after Applies " << at_rest[last_window].first << "-"
              << at_rest.back().first << ": " << rest_last << " B\n";
    EXPECT_LT(rest_last - rest_warm, int64_t{256} * 1024 * applies_apart)
        << "the heap grows by " << (rest_last - rest_warm) / applies_apart << " B an Apply";
  } else {
    std::cout << "the heap at rest is not compared: " << at_rest.size() << " readings at rest, "
              << 2 + 2 * kWindow << " needed\n";
  }

  // The score file holds every record the run kept, and every finished game that the panel may
  // not prune (the newest of its table) is among them.
  const ScoreList kept = Highscores;
  Highscores.clear();
  plat::ChangeDir(folder_.game());
  LoadScores();
  ASSERT_EQ(Highscores.size(), kept.size());
  auto same = [](const Scores& a, const Scores& b) {
    return a.Score == b.Score && a.Timestamp == b.Timestamp && a.Name == b.Name && a.Best == b.Best &&
           a.Badges == b.Badges && a.Level == b.Level && a.GameMode == b.GameMode && a.GameFlags == b.GameFlags;
  };
  auto read = Highscores.begin();
  for (const ScoreRef& record : kept) EXPECT_TRUE(same(**read++, *record)) << "a record changed in the file";
  ASSERT_EQ(finished.size(), static_cast<size_t>(kGames));
  for (size_t k = finished.size() - std::min(kNewestKept, finished.size()); k < finished.size(); ++k) {
    const bool stored = std::any_of(Highscores.begin(), Highscores.end(),
                                    [&](const ScoreRef& r) { return same(*r, *finished[k]); });
    EXPECT_TRUE(stored) << "game " << first_game + k + 1 << " is missing from the score file";
  }

  // The settings file reads back as it was written at the quit.
  const std::vector<std::string> written = GameFolder::ReadLines(folder_.files() + "Setup.ini");
  Options.fill(0);
  KeyV.fill(0);
  plat::ChangeDir(folder_.files());
  LoadIni();
  for (const int slot : {OptFullscreen, OptWidth, OptHeight, OptESS, OptMaster, OptSound, OptMusic, OptAudioDriver}) {
    EXPECT_EQ(Options[static_cast<size_t>(slot)], options_at_quit[static_cast<size_t>(slot)]) << "slot " << slot;
  }
  EXPECT_EQ(KeyV, keys_at_quit);
  EXPECT_EQ(SettingsFileLines(), written);
}

}  // namespace
}  // namespace cv
