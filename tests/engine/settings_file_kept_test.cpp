// Settings a save could not write into the settings file: a quit while another copy holds the
// lock, a file the player may not read. Only this run's changes are kept beside the file, so that
// bringing them in later undoes nothing another copy saved meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/kept_saves.h"
#include "engine/save_wait_screen.h"
#include "engine/settings_file.h"
#include "platform/files.h"
#include "platform/input.h"
#include "support/file_faults.h"
#include "support/harness.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;

class KeptSettings : public ::testing::Test {
 protected:
  void SetUp() override { NewRun(); }
  void TearDown() override {
    CloseDebugLog();
    ForgetSettingsFileSeen();
    ForgetQuitAskedDuringSaveWait();
    ForgetOwnKeptSaves();
    comments.clear();
  }
  // Start-up's tables, then its read of the file; the game folder is current afterwards.
  void NewRun() {
    Options.fill(0);
    Options[OptWidth] = 800;
    Options[OptHeight] = 600;
    Options[OptMaster] = Options[OptSound] = Options[OptMusic] = 50;
    SetDefaultBindings();
    AuxDrivers = {"Plain Test Driver"};
    ForgetSettingsFileSeen();
    ForgetQuitAskedDuringSaveWait();
    ForgetOwnKeptSaves();
    ASSERT_TRUE(plat::ChangeDir(folder_.files()));
    ChooseAudioDriver(LoadIni());
    ASSERT_TRUE(plat::ChangeDir(folder_.game()));
  }
  std::string Path() const { return folder_.files() + kSettingsFileName; }
  std::vector<std::string> KeptFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.files())) {
      if (entry.path().filename().string().ends_with(".kept")) names.push_back(entry.path().string());
    }
    return names;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  GameFolder folder_{false};
};

// Another copy holds the lock and saves its own change meanwhile; this run's quit during the wait
// keeps only its own changes (a volume and an unbound key). The next run has both copies' changes
// in force, and its save writes them all and removes the kept file.
TEST_F(KeptSettings, AQuitDuringTheWaitKeepsOnlyThisRunsChanges) {
  GameFolder::WriteFile(Path(), "Master = 40\r\nKey=0,81\r\n");
  NewRun();
  Options[OptMusic] = 20;
  KeyV[3] = 0;
  {
    test::CopyHoldingLock other(Path() + ".lock", [this] {
      GameFolder::WriteFile(Path(), "Master = 70\r\nKey=0,81\r\n");
    });
    ASSERT_EQ(other.problem(), "");
    plat::InjectCloseRequest();
    SaveIni();
    other.Go();
    EXPECT_EQ(other.Wait(), "");
  }
  EXPECT_EQ(GameFolder::ReadFile(Path()), "Master = 70\r\nKey=0,81\r\n");
  ASSERT_EQ(KeptFiles().size(), 1u);
  EXPECT_EQ(GameFolder::ReadLines(KeptFiles()[0]), (std::vector<std::string>{"Music = 20", "Key=3,0"}));

  NewRun();
  EXPECT_EQ(Options[OptMaster], 70);
  EXPECT_EQ(Options[OptMusic], 20);
  EXPECT_EQ(KeyV[0], 81);
  EXPECT_EQ(KeyV[3], 0);
  SaveIni();
  const std::vector<std::string> saved = GameFolder::ReadLines(Path());
  EXPECT_TRUE(Has(saved, "Master = 70"));
  EXPECT_TRUE(Has(saved, "Music = 20"));
  EXPECT_TRUE(Has(saved, "Key=0,81"));
  EXPECT_FALSE(std::any_of(saved.begin(), saved.end(), [](const std::string& l) { return l.starts_with("Key=3,"); }));
  EXPECT_TRUE(KeptFiles().empty());
}

// A settings file of root's with mode 0600, and a run as another user (uid 65534, in a child):
// its save leaves the file as it is, says so, and keeps its change in a file of its own. Root's
// next run leaves that kept file alone (it is another user's); once the file is the player's
// again, the player's next run has the file's settings and that change, and saves them together.
TEST_F(KeptSettings, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string old_bytes = "[Audio]\r\nMaster = 40\r\n[Controls]\r\nKey=0,81\r\n";
  GameFolder::WriteFile(Path(), old_bytes);
  ASSERT_EQ(chmod(Path().c_str(), 0600), 0);
  for (const std::string& folder : {folder_.root(), folder_.files(), folder_.game()}) {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  }
  // 0 when the run as the player went well; what else it ends with says what did not.
  const auto as_player = [&](const std::function<int()>& run) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
      OpenDebugLog(folder_.files() + "Debug.txt");
      const int code = run();
      CloseDebugLog();
      _exit(code);
    }
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  ASSERT_EQ(as_player([&] {
              if (access(Path().c_str(), R_OK) == 0) return 11;  // the user must really be locked out
              NewRun();
              Options[OptSound] = 30;
              SaveIni();
              return comments.empty() ? 12 : 0;
            }),
            0)
      << "11: the file could be read; 12: no comment said it could not be saved";
  EXPECT_EQ(GameFolder::ReadFile(Path()), old_bytes);
  const std::vector<std::string> log = GameFolder::ReadLines(folder_.files() + "Debug.txt");
  EXPECT_TRUE(Has(log, "\tCould not read " + Path() + " (Permission denied): it is left as it is"));
  ASSERT_EQ(KeptFiles().size(), 1u);
  const std::string kept = KeptFiles()[0];
  const std::string kept_bytes = GameFolder::ReadFile(kept);

  NewRun();
  EXPECT_EQ(Options[OptMaster], 40);
  EXPECT_EQ(Options[OptSound], 50) << "another user's kept file was read";
  SaveIni();
  EXPECT_EQ(GameFolder::ReadFile(kept), kept_bytes) << "another user's kept file was changed or removed";

  ASSERT_EQ(chown(Path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(as_player([&] {
              NewRun();
              if (Options[OptSound] != 30) return 13;
              SaveIni();
              return 0;
            }),
            0)
      << "13: the player's own kept change was not in force";
  const std::vector<std::string> saved = GameFolder::ReadLines(Path());
  EXPECT_TRUE(Has(saved, "Master = 40"));
  EXPECT_TRUE(Has(saved, "Sound = 30"));
  EXPECT_TRUE(Has(saved, "Key=0,81"));
  EXPECT_TRUE(KeptFiles().empty());
}

}  // namespace
}  // namespace cv
