// Settings a save could not write into the settings file: a quit while another copy holds the
// lock, a file the player may not read. Only this run's changes are kept beside the file, so that
// bringing them in later undoes nothing another copy saved meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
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
#include "support/privileges.h"
#include "support/harness.h"
#include "support/saves.h"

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
    test::ForgetQuitAskedDuringSaveWait();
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
    test::ForgetQuitAskedDuringSaveWait();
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
  KU_SKIP_UNLESS_ROOT("a child run as another user (nobody) and a file that stays root's");
  const std::string old_bytes = "[Audio]\r\nMaster = 40\r\n[Controls]\r\nKey=0,81\r\n";
  GameFolder::WriteFile(Path(), old_bytes);
  ASSERT_EQ(chmod(Path().c_str(), 0600), 0);
  for (const std::string& folder : {folder_.root(), folder_.files(), folder_.game()}) {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  }
  // 0 when the run as the player went well; what else it ends with says what did not.
  const auto as_player = [&](const std::function<int()>& run) {
    return test::RunAsNobody(folder_.files() + "Debug.txt", run);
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

// The settings a file's line can only switch on (full screen, the slow-system mode) come back
// switched off from a kept file: a run that switched them off and could not save has them off at
// the next start, and its save writes them so.
TEST_F(KeptSettings, KeptSettingsThatAreOffComeBackOff) {
  const struct {
    const char* name;
    int slot;
    const char* line_on;
  } cases[] = {{"full screen", OptFullscreen, "Fullscreen = True"},
               {"the slow-system mode", OptESS, "ESS=1 ; This is a slow system, and things must run a wee bit slower for it.  Awww.."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : KeptFiles()) fs::remove(name);
    GameFolder::WriteFile(Path(), std::string(c.line_on) + "\r\n");
    NewRun();
    ASSERT_EQ(Options[static_cast<size_t>(c.slot)], 1);
    Options[static_cast<size_t>(c.slot)] = 0;
    {
      test::CopyHoldingLock other(Path() + ".lock", [] {});
      ASSERT_EQ(other.problem(), "");
      plat::InjectCloseRequest();
      SaveIni();
      other.Go();
      EXPECT_EQ(other.Wait(), "");
    }
    ASSERT_EQ(KeptFiles().size(), 1u);
    NewRun();
    EXPECT_EQ(Options[static_cast<size_t>(c.slot)], 0) << "the kept setting was not read back";
    SaveIni();
    EXPECT_FALSE(Has(GameFolder::ReadLines(Path()), c.line_on));
    EXPECT_TRUE(KeptFiles().empty());
  }
}

// With no settings file, what another copy kept after this run started is brought in by this
// run's save (over the defaults, beside this run's own change), not ignored and removed.
TEST_F(KeptSettings, KeptSettingsComeInWhenThereIsNoFile) {
  NewRun();
  Options[OptSound] = 30;
  const std::string kept = folder_.files() + "Setup.ini.99-abcdef.kept";
  GameFolder::WriteFile(kept, "Music = 20\r\n");
  ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
  SaveIni();
  const std::vector<std::string> saved = GameFolder::ReadLines(Path());
  EXPECT_TRUE(Has(saved, "Music = 20"));
  EXPECT_TRUE(Has(saved, "Sound = 30"));
  EXPECT_TRUE(Has(saved, "Master = 50"));
  EXPECT_TRUE(KeptFiles().empty());
}

// A settings file read only in part (past the readers' bound, or a read that fails part-way:
// strace makes the save's second read of it fail) is left as it is and this run's change kept.
TEST_F(KeptSettings, AFileReadOnlyInPartIsLeftAsItIsAndTheChangeKept) {
  const struct {
    const char* name;
    size_t filler;
    bool failing_read;
    std::string logged;
  } cases[] = {
      {"larger than the readers' bound", plat::TextReader::kDefaultMaxBytes, false,
       "\tCould not read " + Path() + " whole (it is larger than 64 MiB): it is left as it is"},
      {"a read failing part-way", 100000, true, "\tCould not read " + Path() + " (Input/output error): it is left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : KeptFiles()) fs::remove(name);
    const std::string bytes = "Master = 40\r\n; " + std::string(c.filler, '-') + "\r\nKey=0,81\r\n";
    GameFolder::WriteFile(Path(), bytes);
    NewRun();
    Options[OptSound] = 30;
    OpenDebugLog(folder_.files() + "Debug.txt");
    {
      std::optional<test::InjectedFaults> faults;
      if (c.failing_read) {
        faults.emplace(std::vector<std::string>{"-P", Path(), "-e", "inject=read:error=EIO:when=2"});
        ASSERT_EQ(faults->problem(), "");
      }
      SaveIni();
    }
    CloseDebugLog();
    EXPECT_TRUE(GameFolder::ReadFile(Path()) == bytes) << "the file was replaced";
    EXPECT_TRUE(Has(GameFolder::ReadLines(folder_.files() + "Debug.txt"), c.logged));
    ASSERT_EQ(KeptFiles().size(), 1u);
    EXPECT_EQ(GameFolder::ReadLines(KeptFiles()[0]), std::vector<std::string>{"Sound = 30"});
  }
}

// A settings file that cannot be replaced, in a folder that takes no new file: this run's change
// goes into the player's own folder, the log and the comment say where, and the next run, with the
// file free again, has it and saves it.
TEST_F(KeptSettings, AChangeThatCannotBeKeptBesideTheFileGoesToThePlayersFolder) {
  KU_SKIP_UNLESS_ROOT("an immutable file (chattr +i)");
  GameFolder::WriteFile(Path(), "Master = 40\r\n");
  NewRun();
  Options[OptSound] = 30;
  OpenDebugLog(folder_.root() + "Debug.txt");
  comments.clear();
  {
    const test::ImmutableFile frozen_file(Path());
    const test::ImmutableFolder frozen_folder(folder_.files());
    ASSERT_TRUE(frozen_file.made() && frozen_folder.made());
    SaveIni();
  }
  CloseDebugLog();
  EXPECT_EQ(GameFolder::ReadFile(Path()), "Master = 40\r\n");
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(folder_.player())) kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u);
  const std::vector<std::string> log = GameFolder::ReadLines(folder_.root() + "Debug.txt");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "\tCould not save Setup.ini at " + Path() + " (Operation not permitted): it is left as it was",
                     "\tWhat this save of Setup.ini holds is kept in " + kept[0] + " until a save can bring it in"}));
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.front()->txt, "Could not save Setup.ini: your settings are kept in " + folder_.player());
  NewRun();
  EXPECT_EQ(Options[OptSound], 30);
  SaveIni();
  EXPECT_TRUE(Has(GameFolder::ReadLines(Path()), "Sound = 30"));
  EXPECT_FALSE(fs::exists(kept[0]));
}

}  // namespace
}  // namespace cv
