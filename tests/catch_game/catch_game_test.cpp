// The catch game, a second game on the engine, through the real program: its title, a game of its
// own with a pause, a screenshot, the options overlay and a catch made with the mouse, drawn with
// its own picture and font and heard with its own sound, its record on the hiscore tab and in its
// own folder's score file, and the way out. This program links the engine and the catch game only:
// a link that needed anything of Kestrow Up's would fail here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catch_game.h"
#include "engine/display_mode.h"
#include "engine/frame_service.h"
#include "engine/game_identity.h"
#include "engine/game_module.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "frontend/title_screen.h"
#include "options/options_overlay.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "support/harness.h"

namespace {

// The catch game is the game in use before any folder is laid out, as a program's main makes it.
[[maybe_unused]] const bool kInUse = (cv::UseGame(catch_game::CatchGame()), true);

}  // namespace

namespace cv {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;
using test::Harness;
using test::ProcessEnded;

constexpr int kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32, kZ = 90, kF11 = 122;
// Far more frames than the whole run takes: a phase that never ends fails instead of hanging.
constexpr long kMaxFrames = 4000;

// The game's folder as its build laid it out (ku_add_game in tests/catch_game/CMakeLists.txt),
// by its list, and the engine's Files/Common/ from the shipped list: no 027/ at all.
void LayOutCatchGame(const GameFolder& folder) {
  test::CopyBuiltAssets(std::getenv("KU_ASSET_DIR"), folder.common(), "Common/");
  std::ifstream list(KU_CATCH_FILE_LIST);
  int copied = 0;
  for (std::string name; std::getline(list, name);) {
    if (name.empty()) continue;
    const fs::path target = fs::path(folder.game()) / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(KU_CATCH_FILES) / name, target, fs::copy_options::overwrite_existing);
    ++copied;
  }
  ASSERT_GT(copied, 0) << "no list of the catch game's files at " << KU_CATCH_FILE_LIST;
}

enum class Phase { kTitle, kStarting, kPlaying, kPaused, kPrompt, kBackOnTitle, kQuitting };

TEST(CatchGameTest, PlaysThroughTheRealLoopsAndKeepsItsOwnFolder) {
  EXPECT_EQ(GameFolderName(), "031/");
  Harness harness;
  GameFolder folder(false);
  LayOutCatchGame(folder);

  Phase phase = Phase::kTitle;
  long game_frames = 0, pause_frames = 0, loads_at_title = -1;
  bool saw_prompt_text = false, saw_caught = false, saw_overlay = false, saw_pause = false;
  bool saw_record = false, saw_own_sheet = false, saw_own_font = false;
  std::string name;  // the name the prompt offers, which Enter takes
  std::vector<std::string> title_texts;
  harness.OnFrame([&](long frame) {
    if (frame > kMaxFrames) {
      ADD_FAILURE() << "stuck in phase " << static_cast<int>(phase);
      throw ProcessEnded{99};
    }
    const auto log = plat::FrameDrawLog();
    switch (phase) {
      case Phase::kTitle:
        if (DisplayModeChanging() || test::FindText(log, "Press Start (Z) To Begin") == nullptr) break;
        saw_prompt_text = true;
        loads_at_title = catch_game::state.loads;
        for (const auto& r : test::TextsIn(log)) title_texts.push_back(r.text);
        plat::InjectKey(kZ, true);
        phase = Phase::kStarting;
        break;
      case Phase::kStarting:
        if (InGame != 1) break;
        plat::InjectKey(kZ, false);
        phase = Phase::kPlaying;
        [[fallthrough]];
      case Phase::kPlaying:
        if (InGame == 2) {
          phase = Phase::kPaused;
          plat::InjectKey(kEscape, false);
          break;
        }
        if (InGame == 0) {
          phase = Phase::kPrompt;
          break;
        }
        ++game_frames;
        if (const auto* caught = test::FindText(log, "Caught 1")) {
          saw_caught = true;
          saw_own_font = saw_own_font || (caught->font != 0 && caught->font == catch_game::state.font);
        }
        saw_own_sheet = saw_own_sheet || std::any_of(log.begin(), log.end(), [](const auto& r) {
                          return r.kind == plat::DrawKind::Image && r.image != 0 &&
                                 r.image == catch_game::state.sheet;
                        });
        // The second pebble falls at a fifth of the width: a click there sends the basket under it.
        if (game_frames == 25) {
          plat::MoveVirtualMouse(static_cast<float>(VScrw / 5), static_cast<float>(VScrh / 2));
          test::TapMouse(1);
        }
        if (game_frames == 2) test::TapKey(kF11);
        if (game_frames == 4) test::TapKey(kTab);
        if (game_frames == 7) saw_overlay = test::FindText(log, "Apply") != nullptr;
        if (game_frames == 8) test::TapKey(kTab);
        if (game_frames == 10) plat::InjectKey(kEscape, true);
        break;
      case Phase::kPaused:
        // Continue is the row chosen when the pause screen opens.
        saw_pause = saw_pause || test::FindText(log, "Continue") != nullptr;
        if (++pause_frames == 3) test::TapKey(kSpace);
        if (InGame == 1) phase = Phase::kPlaying;
        break;
      case Phase::kPrompt:
        if (test::FindText(log, "Enter Your Name") == nullptr) {
          if (!name.empty() && test::FindText(log, "Press Start (Z) To Begin") != nullptr) {
            phase = Phase::kBackOnTitle;
          }
          break;
        }
        name = MyName;
        test::TapKey(kEnter);
        break;
      case Phase::kBackOnTitle:
        saw_record = test::FindText(log, name) != nullptr &&
                     test::FindText(log, "000000000020") != nullptr;
        plat::InjectKey(kEscape, true);
        phase = Phase::kQuitting;
        break;
      case Phase::kQuitting:
        break;
    }
  });
  // The closing screen waits for the keys to be let go, then for a new key.
  int sleeps = 0;
  plat::SetSleepHook([&](int ms) {
    // The pause screen, too, waits for Escape to be let go before its first frame.
    if (InGame == 2) plat::InjectKey(kEscape, false);
    if (phase != Phase::kQuitting) return;
    if (ms == 16 && ++sleeps == 3) plat::InjectKey(kEscape, false);
    if (sleeps >= 3 && ms == 1) plat::InjectKey(kSpace, true);
  });
  EXPECT_THROW(RunProgram(catch_game::CatchGame()), ProcessEnded);
  plat::SetSleepHook(nullptr);
  plat::InjectKey(kSpace, false);
  plat::FlushKeys();

  // Its identity, everywhere the engine shows or files it.
  EXPECT_EQ(GameName, "#31 : Pebble Catch");
  const auto log = GameFolder::ReadLines(folder.files() + "Debug.txt");
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[2], "Week #31");
  EXPECT_EQ(log[4], "#31 : Pebble Catch");
  EXPECT_NE(std::find(log.begin(), log.end(), "\tSFX(98)"), log.end()) << "the engine's own sounds";
  EXPECT_NE(std::find(log.begin(), log.end(), "\tSFX(1)"), log.end()) << "its own sound";
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("not loaded") != std::string::npos; }),
            0);
  EXPECT_EQ(std::find(log.begin(), log.end(), "\tSFX(2)"), log.end());
  EXPECT_EQ(log.back(), "Play again, soon!!");
  EXPECT_TRUE(saw_prompt_text);
  EXPECT_EQ(loads_at_title, 1) << "the game's load runs once a display mode opens";

  // Its game: a caught pebble, one more sent to by the mouse, the pause screen, the overlay, a
  // screenshot named for it, its own picture and font.
  EXPECT_TRUE(saw_caught);
  EXPECT_TRUE(saw_own_sheet);
  EXPECT_TRUE(saw_own_font);
  EXPECT_EQ(catch_game::state.clicks, 1);
  EXPECT_TRUE(saw_pause);
  EXPECT_TRUE(saw_overlay);
  EXPECT_EQ(catch_game::state.caught, 2);
  EXPECT_EQ(catch_game::state.missed, catch_game::kMisses);
  int shots = 0;
  for (const auto& entry : fs::directory_iterator(folder.files())) {
    shots += entry.path().filename().string().rfind("Pebble Catch (Screenshot_", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(shots, 1);

  // Its record: on the hiscore tab, then in its own folder's score file.
  EXPECT_TRUE(saw_record);
  EXPECT_FALSE(fs::exists(folder.files() + "027"));
  ASSERT_TRUE(fs::exists(folder.game() + kScoreFileName));
  Highscores.clear();
  plat::ChangeDir(folder.game());
  LoadScores();
  plat::ChangeDir(folder.root());
  ASSERT_EQ(Highscores.size(), 1u);
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(Highscores.front()->Name, name);
  EXPECT_EQ(Highscores.front()->Score, 20);
  EXPECT_EQ(GameFolder::ReadLines(folder.files() + "Setup.ini").front(), "[Graphics]");
}

// The program ku_add_game made for the catch game, as a player starts it: copied beside a Files/
// of its own, it starts with every file it needs, and its main installed the stop signals, so a
// logout's SIGTERM saves the settings on the way out instead of killing it.
TEST(CatchGameProgramTest, StartsBesideItsFilesAndSavesOnAStopSignal) {
  GameFolder folder(false);
  LayOutCatchGame(folder);
  const std::string program = folder.root() + "pebble_catch";
  fs::copy_file(KU_CATCH_PROGRAM, program);
  fs::permissions(program, fs::perms::owner_all);
  const std::string log_path = folder.files() + "Debug.txt";

  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until its log says it has loaded; ctest's time limit ends a start that never does.
  int status = 0;
  bool ended = false;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    const auto log = GameFolder::ReadLines(log_path);
    if (std::find(log.begin(), log.end(), "Finished Loading") != log.end()) break;
    usleep(20000);
  }
  ASSERT_FALSE(ended) << "the program ended before it had loaded, status " << status;
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const auto log = GameFolder::ReadLines(log_path);
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[4], "#31 : Pebble Catch");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.find("Missing Folder") != std::string::npos ||
                                   line.find("not loaded") != std::string::npos;
                          }),
            0);
  EXPECT_NE(std::find(log.begin(), log.end(), "\tSFX(1)"), log.end());
  EXPECT_EQ(log.back(), "Play again, soon!!");
  EXPECT_TRUE(fs::exists(folder.files() + "Setup.ini")) << "the stop signal's way out saves the settings";
}

}  // namespace
}  // namespace cv
