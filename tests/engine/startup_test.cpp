// Start-up and the display-mode change, run for real in a program folder of the test's own.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "audio/sound_effects.h"
#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/game_identity.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "engine/game_run.h"
#include "game/game_state.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "scores/badges.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "support/harness.h"
#include "support/privileges.h"

namespace cv {
namespace {

using test::GameFolder;
using test::Harness;

// Runs StartUp, and in some tests ChangeRes after it, against a real program folder and a harness
// that stands in for the machine, then judges the result by the engine's global tables, the lines
// of Debug.txt and the state of the display. Settings, display modes, drawing cost and missing
// files have to be in place before StartUp, which reads or measures them as it runs. ChangeRes
// takes its size from Options, so a test writes there first. The last test needs a user without
// write permission and therefore runs StartUp in a child process, judged by its exit code and by
// the files it leaves.
class StartUpTest : public ::testing::Test {
 protected:
  // The mode list lives in the platform layer and outlasts the fixture, so it is emptied on both
  // sides of a test to keep one test's modes out of the next.
  void SetUp() override { plat::SetDisplayModesForTesting({}); }
  void TearDown() override { plat::SetDisplayModesForTesting({}); }

  void WriteSettings(const std::string& text) { GameFolder::WriteFile(folder_.files() + "Setup.ini", text); }
  // The file is read anew at each call, so lines logged later, as by ChangeRes, are found too,
  // while the log is still open.
  std::vector<std::string> Log() { return GameFolder::ReadLines(folder_.files() + "Debug.txt"); }
  // The whole line has to match, leading tab included: "\tSFX(2)" is not found in "\tSFX(20)". The
  // search covers the log from its start, not just the latest step.
  bool Logged(const std::string& line) {
    const auto log = Log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  Harness harness_;
  GameFolder folder_;
};

TEST_F(StartUpTest, TitleGameFolderCreditsAndTables) {
  StartUp();
  EXPECT_EQ(GameName, "#" + std::to_string(GameWeek) + " : Kestrow Up");
  EXPECT_EQ(plat::CurrentDir(), folder_.game());
  // The count is one more than the last filled index: Credit[32] has text and Credit[33] is empty.
  EXPECT_EQ(credits, 33);
  EXPECT_EQ(Credit[1], "A Game by Brosvane");
  EXPECT_EQ(Credit[4], "-=-=--=-=-=-=-=-=-=-=-");
  EXPECT_EQ(Credit[4].size(), 22u);
  EXPECT_EQ(Credit[12], Credit[4]);
  EXPECT_EQ(Credit[21].rfind("Font : ", 0), 0u);
  EXPECT_FALSE(Credit[32].empty());
  EXPECT_TRUE(Credit[33].empty());
  EXPECT_EQ(KeyV[SlotUp], 38);
  EXPECT_EQ(KeyV[SlotButton4], 86);
  EXPECT_EQ(GameBadges, 16);
  EXPECT_EQ(InGame, 0);
  // The palette is swept straight to its targets: ink 24 is bright yellow.
  EXPECT_EQ(CPal[72], 255);
  // An ink takes three entries in the order red, green, blue, so ink 24 starts at 24 * 3 = 72, and
  // 255, 255, 0 is its yellow.
  EXPECT_EQ(CPal[73], 255);
  EXPECT_EQ(CPal[74], 0);
  EXPECT_EQ(FirstRun, 1);
  EXPECT_EQ(plat::KindOf(kCrashMarkerName), plat::FileKind::kNothing);
}

TEST_F(StartUpTest, DebugLogWithoutSettingsFile) {
  StartUp();
  const auto log = Log();
  // The order matters as much as the text. With no settings file, no "\tReading Setup File" line
  // comes between "Loading" and the audio driver, and the size asked for is the default 800x600.
  const std::vector<std::string> head = {"Brosvane's Corvassa Engine",
                                         std::string(28, '-'),
                                         "Week #" + std::to_string(GameWeek),
                                         std::string(28, '-'),
                                         GameName,
                                         std::string(28, '-'),
                                         "",
                                         "Loading",
                                         "Setting Audio Driver",
                                         "Set Audio Driver",
                                         "",
                                         "\tRequested Resolution : 800x600",
                                         "\tSetup Loaded",
                                         "",
                                         "Grabbing Previous Scores",
                                         "",
                                         "",
                                         "-=-=-=-=-=-=-=-=-=-=-=-=-=-",
                                         "Applying Graphical Settings",
                                         "\tUsing OpenGL Driver",
                                         "\tResolution : 800x600,0",
                                         "",
                                         "Loading : Common Objects",
                                         "",
                                         "Switching to Default Folder",
                                         "",
                                         "\tDefault Fonts",
                                         "\tDefault Icons",
                                         "\tLogos",
                                         "\tBadgeGet",
                                         "",
                                         "Switching to Game Folder",
                                         "",
                                         "Loading Sound effects"};
  // This has to stop the test on a short log, because the next line forms an iterator head.size()
  // lines in, which must not pass the end. Lines after the head are checked singly.
  ASSERT_GE(log.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(log.back(), "Finished Loading");
  EXPECT_TRUE(Logged("\tSFX(2)"));
  EXPECT_TRUE(Logged("\tSFX(98)"));
  EXPECT_TRUE(Logged("\tSFX(99)"));
  EXPECT_TRUE(Logged("Sounds loaded"));
  EXPECT_TRUE(Logged("Starting Engine Test"));
}

TEST_F(StartUpTest, EngineTestSizesTheBudgets) {
  StartUp();
  // The harness's machine holds 54 frames a second up to 1500 sprites and not at 2000.
  EXPECT_EQ(DrawMax[1], 1349);
  EXPECT_EQ(DrawMax[2], 500);
  EXPECT_EQ(DrawMax[3], 500);
  EXPECT_EQ(UseFPS, 60);
  EXPECT_EQ(Options[OptESS], 0);
  EXPECT_EQ(DebugMode, 0);
  EXPECT_TRUE(Logged("Aiming for 60,2"));
  EXPECT_TRUE(Logged("\tMain sprites : 1349"));
}

TEST_F(StartUpTest, SlowMachineFallsBackToThirtyFrames) {
  // The cost is set first because the engine test runs inside StartUp.
  harness_.SetQuadCost(8);
  StartUp();
  EXPECT_EQ(DrawMax[1], 1000);
  EXPECT_EQ(UseFPS, 30);
  EXPECT_EQ(Options[OptESS], 1);
  // The log keeps the measured 0 while DrawMax[1] holds the fallback's 1000. On the faster machine
  // of the test above, both are 1349.
  EXPECT_TRUE(Logged("\tMain sprites : 0"));
  EXPECT_TRUE(Logged("Settings Overwritten, Set to Default Lower Limits at 30fps."));
}

TEST_F(StartUpTest, ModeListAndCanvas) {
  // Four of these eight modes stay, in the order given and numbered from 1. 1024x768 comes in
  // three variants of depth and rate but is entered once; 1280x1024 and 1360x768 are left out;
  // 1680x1050 counts although it has 24 bits.
  plat::SetDisplayModesForTesting({{1024, 768, 16, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {1280, 1024, 32, 60},
                                   {1366, 768, 32, 60}, {1360, 768, 32, 60}, {1920, 1080, 32, 60}, {1680, 1050, 24, 60}});
  WriteSettings("Width=1024\r\nHeight=768\r\nGFX Engine = DX9\r\n");
  StartUp();
  EXPECT_EQ(MostResses, 4);
  EXPECT_EQ(ResolutionW[1], 1024);
  EXPECT_EQ(ResolutionW[2], 1366);
  EXPECT_EQ(ResolutionW[3], 1920);
  EXPECT_EQ(ResolutionW[4], 1680);
  EXPECT_EQ(Options[OptResolution], 1);
  // The file asks for DX9, yet start-up ends on index 0, the engine a save writes as OpenGL.
  EXPECT_EQ(Options[OptGfxEngine], 0);
  EXPECT_EQ(MyScrw, 1024);
  EXPECT_EQ(VScrw, 1280);
  EXPECT_EQ(VScrh, 960);
  EXPECT_EQ(Options[OptWidescreen], 0);
  EXPECT_EQ(plat::DisplayWidth(), 1024);

  // The canvas follows the shape of the display, not its size: 1366x768 and 1920x1080 are both
  // about 16:9 and get 1600x900, while 1680 / 1050 = 1.6 gets 1440x900. The last case goes back to
  // 4:3, which shows that the widescreen flag is cleared again. A null line stands for no
  // widescreen.
  struct Case {
    int w, h, vw, vh;
    const char* line;
  } cases[] = {{1366, 768, 1600, 900, "\tWidescreen mode!"},
               {1920, 1080, 1600, 900, "\tWidescreen mode!"},
               {1680, 1050, 1440, 900, "\tWidescreen mode B (10:16)!"},
               {1024, 768, 1280, 960, nullptr}};
  for (const Case& c : cases) {
    Options[OptWidth] = c.w;
    Options[OptHeight] = c.h;
    ChangeRes();
    EXPECT_EQ(VScrw, c.vw) << c.w;
    EXPECT_EQ(VScrh, c.vh) << c.w;
    EXPECT_EQ(Options[OptWidescreen], c.line != nullptr ? 1 : 0);
    EXPECT_EQ(plat::VirtualWidth(), c.vw);
    if (c.line != nullptr) { EXPECT_TRUE(Logged(c.line)); }
  }
  EXPECT_TRUE(Logged("\tChanged Graphics Mode ingame."));
}

TEST_F(StartUpTest, UnlistedSizeOpensThePreviousOrTheStartSize) {
  plat::SetDisplayModesForTesting({{1024, 768, 32, 60}, {1280, 1024, 32, 60}});
  // The display offers 1280x1024, but the engine's own list leaves that shape out, so it counts as
  // unlisted. The size really opened is written back to Options, and resolution index 0 means no
  // entry of the list.
  WriteSettings("Width=1280\r\nHeight=1024\r\n");
  StartUp();
  EXPECT_EQ(MyScrw, 800);
  EXPECT_EQ(MyScrh, 600);
  EXPECT_EQ(Options[OptWidth], 800);
  EXPECT_EQ(Options[OptResolution], 0);

  // A listed size is opened first, so that the previous size, 1024x768, differs from the start
  // size, 800x600. The height stays 768 for the next request, making it 1281x768.
  Options[OptWidth] = 1024;
  Options[OptHeight] = 768;
  ChangeRes();
  Options[OptWidth] = 1281;
  ChangeRes();
  EXPECT_EQ(MyScrw, 1024);
  EXPECT_EQ(Options[OptWidth], 1024);
}

TEST_F(StartUpTest, FullScreenDepthsAndTheWindowFallback) {
  plat::SetDisplayModesForTesting({{1024, 768, 24, 60}, {800, 600, 16, 60}});
  WriteSettings("Fullscreen = True\r\nWidth=1024\r\nHeight=768\r\n");
  StartUp();
  EXPECT_TRUE(Logged("\tResolution : 1024x768,24"));
  EXPECT_TRUE(comments.empty());

  // Only 8 bits are left for this size, and full screen does not take that depth, so a window
  // opens, logged as depth 0.
  plat::SetDisplayModesForTesting({{1024, 768, 8, 60}});
  ChangeRes();
  EXPECT_TRUE(Logged("\tResolution : 1024x768,0"));
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.front()->txt, "Can't set to fullscreen in this resolution.");
  // The player's wish for full screen stays in the table although a window opened, so a save would
  // still write it as True.
  EXPECT_EQ(Options[OptFullscreen], 1);
}

TEST_F(StartUpTest, FontSizesFollowTheDisplayWidth) {
  struct Case {
    int width;
    int slot1, slot2, grid5;
  } cases[] = {{800, 28, 22, 48}, {900, 24, 16, 40}, {600, 28, 22, 48}, {599, 36, 32, 60}, {1600, 24, 16, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(FontSlotSize(1, c.width), c.slot1) << c.width;
    EXPECT_EQ(FontSlotSize(2, c.width), c.slot2) << c.width;
    EXPECT_EQ(FontGridSize(5, c.width), c.grid5) << c.width;
  }
  EXPECT_EQ(FontSlotSize(5, 800), 115);
  EXPECT_EQ(FontSlotSize(10, 500), 112);
  EXPECT_EQ(FontGridSize(8, 500), 144);

  StartUp();
  EXPECT_EQ(MainFont, "SVBasicManual");
  for (int slot = 1; slot <= 13; ++slot) EXPECT_NE(Font[static_cast<size_t>(slot)], 0) << slot;
  EXPECT_NE(Fontb[28], 0);
  EXPECT_EQ(Fontb[9], 0);
  EXPECT_NE(CommonIconsF, 0);
  EXPECT_NE(logo, 0);
  EXPECT_NE(VrelLogo, 0);
  EXPECT_NE(BadgeIcons, 0);
  EXPECT_NE(BadgeGet, 0);
  EXPECT_NE(sfx[2], 0);
  EXPECT_EQ(sfx[1], 0);

  // The results fit an index of (first - 1) * 10 + second: 3 and 8 give 28, and 2 and -1 give 10,
  // with the -1 taken as 0. First arguments 0 and 4 land in the first ten entries, and 9 ends at
  // entry 0, as Fontb[9] holds no font.
  UseFont(0, 9);
  EXPECT_EQ(plat::GetFont(), Fontb[0]);
  UseFont(4, 5);
  EXPECT_EQ(plat::GetFont(), Fontb[5]);
  UseFont(3, 8);
  EXPECT_EQ(plat::GetFont(), Fontb[28]);
  UseFont(2, -1);
  EXPECT_EQ(plat::GetFont(), Fontb[10]);
}

TEST_F(StartUpTest, JingleFrameOnlyOnTheFirstLoad) {
  long first_present = -1;
  harness_.OnFrame([&](long frame) {
    if (first_present < 0) first_present = frame;
  });
  const long before = plat::PresentCount();
  StartUp();
  EXPECT_EQ(first_present, 1);
  EXPECT_NE(Channel[kJingleChannel], 0);

  // "Apply": no jingle frame, and the old handles are released for new ones.
  const int old_icons = CommonIconsF;
  // Cleared by hand, so that a channel set after ChangeRes could only mean the jingle had been
  // played again.
  Channel[kJingleChannel] = 0;
  ChangeRes();
  EXPECT_EQ(Channel[kJingleChannel], 0);
  EXPECT_FALSE(plat::ImageExists(old_icons));
  EXPECT_TRUE(plat::ImageExists(CommonIconsF));
  EXPECT_GT(plat::PresentCount(), before);
}

TEST_F(StartUpTest, ScoresAreReadAtTheFirstModeOnlyAndSurviveARestart) {
  StartUp();
  EXPECT_EQ(MyName, "Player");
  auto record = std::make_shared<Scores>();
  record->Name = "Ada";
  record->Score = 4200;
  record->Timestamp = 65150656496;
  Highscores.push_back(record);
  RegName = "ada";
  RegPass = "secret";
  SaveScores();

  // A game finished since then, not yet saved: "Apply" must not drop it.
  auto unsaved = std::make_shared<Scores>();
  unsaved->Name = "Bea";
  unsaved->Timestamp = 65150656500;
  // Bea is added after the save and so exists in memory alone; reading the file again during
  // ChangeRes would lose her.
  Highscores.push_front(unsaved);
  ChangeRes();
  EXPECT_EQ(Highscores.size(), 2u);

  // The next run reads the file back: records, credentials, and the newest record's name.
  ResetScoreState();
  StartUp();
  ASSERT_EQ(Highscores.size(), 1u);
  EXPECT_EQ(Highscores.front()->Score, 4200);
  EXPECT_EQ(RegName, "ada");
  EXPECT_EQ(RegPass, "secret");
  // The capital letter shows the source: the name is taken from the record "Ada", not from the
  // registered name "ada".
  EXPECT_EQ(MyName, "Ada");
}

TEST_F(StartUpTest, GapsInTheSoundEffects) {
  // Three numbers in a row are missing, yet loading goes on to 98. A missing file leaves its
  // handle at 0 and logs no line.
  for (const char* name : {"003.wav", "004.wav", "005.wav"}) plat::DeleteFile(folder_.game() + name);
  StartUp();
  EXPECT_NE(sfx[2], 0);
  EXPECT_EQ(sfx[3], 0);
  EXPECT_NE(sfx[98], 0);
  EXPECT_FALSE(Logged("\tSFX(3)"));
}

TEST_F(StartUpTest, MissingFoldersNeitherCreatedNorFatal) {
  std::filesystem::remove_all(folder_.game());
  StartUp();
  EXPECT_EQ(plat::KindOf(folder_.game()), plat::FileKind::kNothing);
  EXPECT_EQ(Log().back(), "Finished Loading");
}


// Root writes whatever the permission bits say, so the run goes into a child process that, as
// root, first becomes an ordinary user (65534, the customary "nobody"), as a player of an install
// under /opt would be.
TEST_F(StartUpTest, AnUnwritableFilesFolderSendsTheRunsFilesToThePlayersFolder) {
  namespace fs = std::filesystem;
  const std::string home = folder_.root() + "home/";
  const std::string player = home + "Brosvane/Kestrow Up/";
  fs::create_directories(player);
  // 7 differs from the default volume of 50, so finding it in the saved file at the end proves
  // that this file was read as well as written.
  GameFolder::WriteFile(player + "Setup.ini", "Master = 7\r\n");
  const bool root = geteuid() == 0;
  constexpr uid_t kPlayer = 65534;
  // The iterator below visits what is inside the root folder but not the root itself, which the
  // other user must also be able to pass through.
  fs::permissions(folder_.root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(folder_.root())) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::others_read | fs::perms::others_exec
                                                       : fs::perms::others_read,
                    fs::perm_options::add);
    if (root && entry.path().string().rfind(home, 0) == 0) {
      ASSERT_EQ(chown(entry.path().c_str(), kPlayer, kPlayer), 0);
    }
  }
  // The loop's prefix test uses home with its closing slash, which the folder's own entry lacks,
  // so the folder itself is handed over here.
  if (root) {
    ASSERT_EQ(chown(home.c_str(), kPlayer, kPlayer), 0);
  }
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // Taking write permission from a folder stops new files being made in it, which is what the log,
  // the settings and the scores would need.
  fs::permissions(folder_.files(), write, fs::perm_options::remove);
  fs::permissions(folder_.game(), write, fs::perm_options::remove);

  // Taken before the fork, since getpid in the child would give the child's own number.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    // The order is fixed: once setuid has given up root, the process may no longer change its
    // groups. Exit code 3 marks a failure here.
    if (root && (setgroups(0, nullptr) != 0 || setgid(kPlayer) != 0 || setuid(kPlayer) != 0)) _exit(3);
    test::EndWithParent(parent);
    // 2 stands if StartUp or a save throws, 1 means the icons did not load, and 0 is success.
    int code = 2;
    try {
      StartUp();
      SaveIni();
      SaveScores();
      // The shipped assets still come from the program's folder.
      code = CommonIcons != 0 ? 0 : 1;
    } catch (...) {
    }
    // _exit leaves at once, so the child runs neither the fixture's destructors nor the rest of
    // the test program.
    _exit(code);
  }
  // A failed fork gives -1, which waitpid would take as a wait for any child.
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Given back before the checks that can end the test early, since deleting a folder's contents
  // needs write permission on it.
  fs::permissions(folder_.files(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(folder_.game(), fs::perms::owner_write, fs::perm_options::add);
  // The exit code has meaning only after a normal exit, so that is tested first; a child killed by
  // a signal fails here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  for (const std::string& name : {folder_.files() + "Debug.txt", folder_.files() + "Setup.ini",
                                  folder_.game() + kScoreFileName}) {
    EXPECT_EQ(plat::KindOf(name), plat::FileKind::kNothing) << name;
  }
  const auto log = GameFolder::ReadLines(player + "Debug.txt");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Brosvane's Corvassa Engine");
  EXPECT_EQ(log.back(), "Finished Loading");
  // The settings were read from the player's folder and written back there.
  const auto settings = GameFolder::ReadLines(player + "Setup.ini");
  EXPECT_NE(std::find(settings.begin(), settings.end(), "Master = 7"), settings.end());
  EXPECT_EQ(plat::KindOf(player + GameFolderName() + kScoreFileName), plat::FileKind::kFile);
}

}  // namespace
}  // namespace cv
