// The settings file: what each line does, the automatic driver choice, and the file written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/settings_file.h"
#include "engine/written_files.h"
#include "engine/utilities.h"
#include "platform/files.h"
#include "support/copies.h"
#include "support/file_faults.h"
#include "support/harness.h"
#include "support/saves.h"

namespace cv {
namespace {

using test::GameFolder;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options.fill(0);
    Options[OptWidth] = 800;
    Options[OptHeight] = 600;
    Options[OptMaster] = Options[OptSound] = Options[OptMusic] = 50;
    SetDefaultBindings();
    AuxDrivers = {"OpenAL Default", "OpenAL Null Output"};
    ForgetSettingsFileSeen();
    plat::ChangeDir(folder_.files());
    OpenDebugLog("Debug.txt");
  }
  void TearDown() override { CloseDebugLog(); }

  // Writes the settings file, reads it with LoadIni and returns LoadIni's result.
  int Load(const std::string& bytes) {
    GameFolder::WriteFile(folder_.files() + kSettingsFileName, bytes);
    return LoadIni();
  }
  std::vector<std::string> Log() {
    CloseDebugLog();
    auto lines = GameFolder::ReadLines(folder_.files() + "Debug.txt");
    OpenDebugLog("Debug2.txt");
    return lines;
  }

  GameFolder folder_{false};
};

TEST_F(SettingsFileTest, FullscreenOnlyForTrueOrOn) {
  struct Case {
    const char* line;
    int fullscreen;
  } cases[] = {{"fullscreen=on", 1}, {"FULLSCREEN = True", 1}, {"Fullscreen = False", 0}, {"Fullscreen = yes", 0}};
  for (const Case& c : cases) {
    Options[OptFullscreen] = 0;
    Load(std::string(c.line) + "\r\n");
    EXPECT_EQ(Options[OptFullscreen], c.fullscreen) << c.line;
  }
}

TEST_F(SettingsFileTest, NumbersAndEngineAndSlowSystem) {
  EXPECT_EQ(Load("Width=-1024\r\nHeight=abc\r\nMaster=150\r\nSound = 7\r\nMUSIC=3\r\nGfxEngine = dx7\r\nESS=0\r\n"), 0);
  EXPECT_EQ(Options[OptWidth], 1024);
  EXPECT_EQ(Options[OptHeight], 0);
  EXPECT_EQ(Options[OptMaster], 150);
  EXPECT_EQ(Options[OptSound], 7);
  EXPECT_EQ(Options[OptMusic], 3);
  EXPECT_EQ(Options[OptGfxEngine], 2);
  EXPECT_EQ(Options[OptESS], 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"\tReading Setup File", "\tDirectX 7 Mode",
                                             "\tAssuming Emergency Slow System values."}));
}

TEST_F(SettingsFileTest, HugeAndMostNegativeNumbersSaturate) {
  Load("Width=-2147483648\nHeight=99999999999999\n");
  EXPECT_EQ(Options[OptWidth], 2147483647);
  EXPECT_EQ(Options[OptHeight], 2147483647);
}

TEST_F(SettingsFileTest, KeyLines) {
  KeyV.fill(0);
  Load("Key=0,38\nKey=-3,5\nKey=5\nKey=100,5\nKey=99,7\nA=B=C\n");
  EXPECT_EQ(KeyV[0], 38);
  EXPECT_EQ(KeyV[3], 5);
  EXPECT_EQ(KeyV[5], 5);
  EXPECT_EQ(KeyV[99], 7);
  EXPECT_EQ(KeyV[100], 0);
}

TEST_F(SettingsFileTest, LineEndsOfEveryKindAndEmptyFile) {
  Load("Width=640\nHeight=480");
  EXPECT_EQ(Options[OptWidth], 640);
  EXPECT_EQ(Options[OptHeight], 480);
  EXPECT_EQ(Load(""), 0);
  EXPECT_EQ(Load("Width=1\r\nHeight=2\r\n"), 0);
  EXPECT_EQ(Options[OptHeight], 2);
}

TEST_F(SettingsFileTest, MissingFileLeavesDefaultsAndLogsNothing) {
  EXPECT_EQ(LoadIni(), 0);
  EXPECT_EQ(Options[OptWidth], 800);
  EXPECT_TRUE(Log().empty());
}

TEST_F(SettingsFileTest, AudioDriverByExactNameLastMatchWins) {
  AuxDrivers = {"OpenAL A", "Direct B", "OpenAL A"};
  EXPECT_EQ(Load("AudioDriver = OpenAL A\r\n"), 1);
  EXPECT_EQ(Options[OptAudioDriver], 2);
  Options[OptAudioDriver] = 0;
  EXPECT_EQ(Load("AUDIODRIVER=openal a\r\n"), 1);
  EXPECT_EQ(Options[OptAudioDriver], 0);
}

// A start that does not list the player's driver (its sound server was away) runs on the first
// one, and writes the player's choice back as it was; only a choice in the overlay replaces it.
TEST_F(SettingsFileTest, ADriverThisRunDoesNotListStaysThePlayersChoice) {
  AuxDrivers = {"OpenAL Default"};
  EXPECT_EQ(Load("AudioDriver = OpenAL Null Output\r\nMaster = 40\r\n"), 1);
  EXPECT_EQ(Options[OptAudioDriver], 0);
  const auto driver_line = [this] {
    for (const std::string& line : GameFolder::ReadLines(folder_.files() + kSettingsFileName)) {
      if (line.starts_with("AudioDriver = ")) return line;
    }
    return std::string("none");
  };
  plat::ChangeDir(folder_.game());
  Options[OptMaster] = 30;
  SaveIni();
  EXPECT_EQ(driver_line(), "AudioDriver = OpenAL Null Output");
  SaveIni();
  EXPECT_EQ(driver_line(), "AudioDriver = OpenAL Null Output");

  AuxDrivers = {"OpenAL Default", "OpenAL Other"};
  Options[OptAudioDriver] = 1;
  SaveIni();
  EXPECT_EQ(driver_line(), "AudioDriver = OpenAL Other");

  // A file read later that names no driver takes the run's own choice, not the name the earlier
  // file gave.
  AuxDrivers = {"OpenAL Default"};
  plat::ChangeDir(folder_.files());
  EXPECT_EQ(Load("AudioDriver = OpenAL Null Output\r\n"), 1);
  EXPECT_EQ(Load("Master = 40\r\n"), 0);
  plat::ChangeDir(folder_.game());
  SaveIni();
  EXPECT_EQ(driver_line(), "AudioDriver = OpenAL Default");

  // A listed driver named anywhere in the file is the one in force and the one written back,
  // whatever unlisted name another line gives.
  AuxDrivers = {"OpenAL Default", "OpenAL Other"};
  for (const char* file : {"AudioDriver = OpenAL Other\r\nAudioDriver = Gone\r\n",
                           "AudioDriver = Gone\r\nAudioDriver = OpenAL Other\r\n"}) {
    plat::ChangeDir(folder_.files());
    EXPECT_EQ(Load(file), 1);
    EXPECT_EQ(Options[OptAudioDriver], 1) << file;
    plat::ChangeDir(folder_.game());
    SaveIni();
    EXPECT_EQ(driver_line(), "AudioDriver = OpenAL Other") << file;
  }
}

TEST_F(SettingsFileTest, AutomaticDriverChoice) {
  struct Case {
    std::vector<std::string> drivers;
    int chosen;
  } cases[] = {
      {{"OpenAL x", "FreeAudio", "DirectSound"}, 2},
      {{"FreeAudio", "OpenAL x"}, 0},
      {{"Other", "OpenAL x"}, 1},
      {{"Other", "Null"}, 0},
      {{"openal", "free", "direct"}, 2},
      {{"OPEN", "FRE"}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    AuxDrivers = c.drivers;
    Options[OptAudioDriver] = 0;
    PickAudioDriver(0);
    EXPECT_EQ(Options[OptAudioDriver], c.chosen) << (c.drivers.empty() ? "(none)" : c.drivers[0]);
  }
  // A driver line in the file skips the choice, even when it named nothing known.
  AuxDrivers = {"Other", "DirectSound"};
  Options[OptAudioDriver] = 0;
  PickAudioDriver(1);
  EXPECT_EQ(Options[OptAudioDriver], 0);
  const auto log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Setting Audio Driver");
  EXPECT_EQ(log[1], "Set Audio Driver");
}

TEST_F(SettingsFileTest, DriverIndexPastTheListIsNeverRead) {
  AuxDrivers = {"OpenAL only"};
  Options[OptAudioDriver] = 5;
  PickAudioDriver(1);
  const auto lines = SettingsFileLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "AudioDriver = "), lines.end());
}

TEST_F(SettingsFileTest, DefaultFileContents) {
  plat::ChangeDir(folder_.game());
  SaveIni();
  EXPECT_EQ(plat::CurrentDir(), folder_.game());
  EXPECT_EQ(GameFolder::ReadFile(folder_.files() + kSettingsFileName),
            "[Graphics]\r\nFullscreen = False\r\nGFX Engine = OpenGL\r\nWidth=800\r\nHeight=600\r\n\r\n"
            "[Audio]\r\nMaster = 50\r\nSound = 50\r\nMusic = 50\r\nAudioDriver = OpenAL Default\r\n"
            "; AudioDriver = OpenAL Default\r\n; AudioDriver = OpenAL Null Output\r\n\r\n[Controls]\r\n"
            "Key=0,38\r\nKey=3,37\r\nKey=5,39\r\nKey=8,40\r\nKey=10,90\r\nKey=11,88\r\nKey=12,67\r\nKey=13,86\r\n");
}

TEST_F(SettingsFileTest, SlowSystemAndOddValues) {
  Options[OptESS] = 1;
  Options[OptFullscreen] = 1;
  Options[OptGfxEngine] = 7;
  const auto lines = SettingsFileLines();
  EXPECT_EQ(lines[1], "Fullscreen = True");
  EXPECT_EQ(lines[2], "Width=800");
  EXPECT_EQ(lines[4], "ESS=1 ; This is a slow system, and things must run a wee bit slower for it.  Awww..");
}

TEST_F(SettingsFileTest, RoundTrip) {
  Options[OptFullscreen] = 1;
  Options[OptWidth] = 1920;
  Options[OptHeight] = 1080;
  Options[OptESS] = 1;
  Options[OptMaster] = 12;
  Options[OptSound] = 0;
  Options[OptMusic] = 100;
  Options[OptAudioDriver] = 1;
  KeyV[42] = 301;
  KeyV[3] = 0;
  const auto before_options = Options;
  const auto before_keys = KeyV;
  plat::ChangeDir(folder_.game());
  SaveIni();

  Options.fill(0);
  KeyV.fill(0);
  plat::ChangeDir(folder_.files());
  EXPECT_EQ(LoadIni(), 1);
  EXPECT_EQ(Options, before_options);
  EXPECT_EQ(KeyV, before_keys);
}

TEST_F(SettingsFileTest, FailedWriteKeepsTheOldFileAndSaysSo) {
  comments.clear();
  GameFolder::WriteFile(folder_.files() + kSettingsFileName, "Width=1\r\n");
  plat::ChangeDir(folder_.game());
  {
    const test::WritesFailPast full(128);  // a full disk makes the write fail, for root too
    SaveIni();
  }
  EXPECT_EQ(GameFolder::ReadFile(folder_.files() + kSettingsFileName), "Width=1\r\n");
  EXPECT_EQ(plat::CurrentDir(), folder_.game());
  // The log cannot be written on that disk either: the comment says it.
  ASSERT_FALSE(comments.empty());
  EXPECT_EQ(comments.back()->txt, "Could not save Setup.ini: your settings could not be kept anywhere");
  comments.clear();
}

// Two copies of the game share the file: each save writes what its own run changed over what the
// file holds by then, so the other copy's changes saved meanwhile survive.
TEST_F(SettingsFileTest, SaveWritesThisRunsChangesOverWhatAnotherCopySaved) {
  Load("Width=1024\r\nMaster = 40\r\nKey=0,38\r\nKey=5,39\r\n");
  Options[OptMaster] = 20;
  KeyV[3] = 81;
  KeyV[5] = 0;
  // The other copy changes the width, the volume this run changed too, a key and the driver, and
  // binds a key this run never touched.
  GameFolder::WriteFile(folder_.files() + kSettingsFileName,
                        "Width=1280\r\nMaster = 70\r\nSound = 10\r\nAudioDriver = OpenAL Null Output\r\n"
                        "Key=0,87\r\nKey=3,37\r\nKey=5,39\r\nKey=42,300\r\n");
  const auto options_before = Options;
  const auto keys_before = KeyV;
  plat::ChangeDir(folder_.game());
  SaveIni();
  EXPECT_EQ(Options, options_before);  // the run's own tables stay as they were
  EXPECT_EQ(KeyV, keys_before);
  std::vector<std::string> lines = GameFolder::ReadLines(folder_.files() + kSettingsFileName);
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char* line : {"Width=1280", "Master = 20", "Sound = 10", "AudioDriver = OpenAL Null Output",
                           "Key=0,87", "Key=3,81", "Key=42,300", "Key=10,90"}) {
    EXPECT_TRUE(has(line)) << line;
  }
  EXPECT_FALSE(has("Key=5,39"));  // this run unbound it

  // A later save counts only what changed since this run last wrote: the other copy's new volume
  // stays, and so does this run's unchanged binding of index 3.
  GameFolder::WriteFile(folder_.files() + kSettingsFileName, "Master = 90\r\nKey=3,81\r\n");
  Options[OptMusic] = 5;
  SaveIni();
  lines = GameFolder::ReadLines(folder_.files() + kSettingsFileName);
  for (const char* line : {"Master = 90", "Music = 5", "Width=800", "Key=3,81", "Key=0,38"}) {
    EXPECT_TRUE(has(line)) << line;
  }
  // A key unbound reads back as its default binding, yet stays unbound: this run unbound it.
  EXPECT_FALSE(has("Key=5,39"));
}

TEST_F(SettingsFileTest, CopiesSavingAtOnceKeepEveryChange) {
  Load("");
  plat::ChangeDir(folder_.game());
  SaveIni();
  constexpr int kCopies = 6;
  const std::string problem = test::RunCopiesTogether(
      kCopies,
      [this](int) {
        plat::ChangeDir(folder_.files());
        LoadIni();
        plat::ChangeDir(folder_.game());
      },
      [](int k) {
        KeyV[static_cast<size_t>(40 + k)] = 65 + k;
        SaveIni();
      });
  ASSERT_EQ(problem, "");
  const std::vector<std::string> lines = GameFolder::ReadLines(folder_.files() + kSettingsFileName);
  for (int k = 0; k < kCopies; ++k) {
    const std::string line = "Key=" + std::to_string(40 + k) + "," + std::to_string(65 + k);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

// The log lines that a step writes, in a log of its own.
std::vector<std::string> LogOf(const std::string& folder, const std::function<void()>& step) {
  CloseDebugLog();
  OpenDebugLog(folder + "step.txt");
  step();
  CloseDebugLog();
  std::vector<std::string> lines = GameFolder::ReadLines(folder + "step.txt");
  std::remove((folder + "step.txt").c_str());
  return lines;
}

// Another copy holds the lock on the settings file longer than any save once waited (2 s) and
// saves its own change: this save waits for it, says so, and keeps that change beside its own.
TEST_F(SettingsFileTest, SaveWaitsForACopyThatHoldsTheLock) {
  Load("");
  plat::ChangeDir(folder_.game());
  SaveIni();
  comments.clear();
  CloseDebugLog();
  const std::string path = folder_.files() + kSettingsFileName;
  test::CopyHoldingLock other(path + ".lock", [this, path] {
    plat::ChangeDir(folder_.files());
    LoadIni();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    KeyV[41] = 66;
    if (!test::WriteLinesAtomically(path, SettingsFileLines())) throw 1;
  });
  ASSERT_EQ(other.problem(), "");
  KeyV[40] = 65;  // this copy's change, made after the other copy started
  const std::vector<std::string> log = LogOf(folder_.root(), [&other] {
    other.Go();
    SaveIni();
  });
  EXPECT_EQ(other.Wait(), "");
  const std::vector<std::string> lines = GameFolder::ReadLines(path);
  for (const char* line : {"Key=40,65", "Key=41,66"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_EQ(test::SaveWaitNotShown(log, "Setup.ini"), "");
  comments.clear();
}

// A settings file kept as a link into another folder stays a link; a settings folder that takes
// no new file (no lock file, no temporary file) still gets the file, rewritten in place, and the
// log says where it went.
TEST_F(SettingsFileTest, SavesGoThroughALinkAndInPlaceWhereNoNewFileCanBeMade) {
  const std::string synced = folder_.root() + "synced/";
  std::filesystem::create_directory(synced);
  GameFolder::WriteFile(synced + kSettingsFileName, "Master = 40\r\n");
  std::filesystem::create_symlink(synced + kSettingsFileName, folder_.files() + kSettingsFileName);
  LoadIni();
  Options[OptMusic] = 5;
  plat::ChangeDir(folder_.game());
  SaveIni();
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.files() + kSettingsFileName));
  std::vector<std::string> lines = GameFolder::ReadLines(synced + kSettingsFileName);
  for (const char* line : {"Master = 40", "Music = 5"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }

  // The same folder with a plain file and no lock file yet, made immutable after the start.
  std::filesystem::remove(folder_.files() + kSettingsFileName);
  std::filesystem::remove(folder_.files() + kSettingsFileName + ".lock");
  std::filesystem::rename(synced + kSettingsFileName, folder_.files() + kSettingsFileName);
  Options[OptSound] = 7;
  const std::vector<std::string> log = LogOf(folder_.root(), [this] {
    const test::ImmutableFolder frozen(folder_.files());
    ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
    SaveIni();
  });
  lines = GameFolder::ReadLines(folder_.files() + kSettingsFileName);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sound = 7"), lines.end());
  EXPECT_EQ(log, std::vector<std::string>{"\tSetup.ini saved in place at " + folder_.files() +
                                            "Setup.ini: its folder takes no new file"});
  EXPECT_EQ(plat::KindOf(folder_.files() + kSettingsFileName + ".lock"), plat::FileKind::kNothing);
}

// An install that cannot be written sends the settings to the player's folder, which is made only
// under a home folder that is there: a HOME naming none gets nothing made, and one line on
// standard error says why.
TEST_F(SettingsFileTest, NoPlayerFolderIsMadeUnderAHomeThatIsNotThere) {
  const std::string home = folder_.root() + "no-such-home";
  const char* old_home = std::getenv("HOME");
  const std::string kept_home = old_home != nullptr ? old_home : "";
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const std::string kept_data = old_data != nullptr ? old_data : "";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  const std::string said = folder_.root() + "stderr.txt";
  std::fflush(stderr);
  const int saved_stderr = dup(2);
  const int to_file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(to_file, 2);
  close(to_file);
  {
    const test::ImmutableFolder frozen(folder_.files());
    ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
    ChooseWrittenFolder();
  }
  std::fflush(stderr);
  dup2(saved_stderr, 2);
  close(saved_stderr);
  if (old_home != nullptr) setenv("HOME", kept_home.c_str(), 1);
  else unsetenv("HOME");
  if (old_data != nullptr) setenv("XDG_DATA_HOME", kept_data.c_str(), 1);
  EXPECT_EQ(plat::KindOf(home), plat::FileKind::kNothing);
  EXPECT_EQ(SettingsFilePath(kSettingsFileName), kSettingsFileName);
  EXPECT_EQ(GameFolder::ReadLines(said),
            std::vector<std::string>{"Kestrow Up: cannot make a folder for settings and scores at " + home +
                                     "/.local/share/Brosvane/Kestrow Up/ (" + home +
                                     ": No such file or directory); they will not be kept\n"});
  ChooseWrittenFolder();  // the install takes the writes again
}

}  // namespace
}  // namespace cv
